#include <gtest/gtest.h>

#include "platform/ui/button.h"
#include "platform/ui/combobox.h"
#include "platform/ui/edit.h"
#include "platform/ui/listctrl.h"
#include "ui_fixture.h"

namespace {

// A dialog whose OnInitDialog runs a test's set-up and records commands.
class Dlg : public CDialog {
 public:
  explicit Dlg(const ui::DialogTemplate* t) : CDialog(t) {}
  std::function<void(Dlg&)> init;
  std::vector<std::pair<UINT, UINT>> commands;  // (id, code) of WM_COMMAND from controls and menus
  CCommandBar m_commandBar;

 protected:
  BOOL OnInitDialog() override {
    // The base call comes first because it runs the data exchange that attaches member controls;
    // init then fills those controls.
    CDialog::OnInitDialog();
    if (init) init(*this);
    return TRUE;
  }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    // Recorded before the base class acts on it, so a command that ends the dialog, such as
    // IDCANCEL, is in the list too.
    commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
    return CDialog::OnCommand(wParam, lParam);
  }
};

using Menus = UiTest;

// Keys in "[ k ]" line up at the menu's right edge, whatever blanks the texts
// hold; a digit or letter chooses its item; the highlight stays on its line.
TEST_F(Menus, PopupKeysDigitsAndSeparators) {
  ui::MenuItemTemplate popup{CString(u"Menu"), 0, {}, false};
  popup.popup = {{CString(u"New Database           [ 1 ]"), 601, {}, false},
                 ui::MenuItemTemplate::Separator(),
                 {CString(u"Delete Database        [ 2 ] "), 602, {}, false},
                 {CString(u"About..."), 603, {}, false},
                 {CString(u"Undo  [ U ]"), 604, {}, false}};
  ui::Resources::Get().AddMenu(9002, {{popup, {CString(u"Exit"), IDCANCEL, {}, false}}});
  Dlg dlg(&tpl);
  dlg.init = [](Dlg& d) { d.m_commandBar.Create(&d), d.m_commandBar.InsertMenuBar(9002); };
  dev.Key(VK_F1).Then([&] {
    // Above the soft-key bar, first item highlighted.
    std::string screen = dev.Text();
    EXPECT_EQ(dev.Row(5), "│New Database      [ 1 ] │") << screen;
    EXPECT_EQ(dev.Row(6), "│────────────────────────│") << screen;
    EXPECT_EQ(dev.Row(7), "│Delete Database   [ 2 ] │") << screen;
    EXPECT_EQ(dev.Row(8), "│About...                │") << screen;
    EXPECT_EQ(dev.Row(9), "│Undo              [ U ] │") << screen;
    EXPECT_EQ(dev.Row(10), "└────────────────────────┘") << screen;  // just above the soft-key bar
    EXPECT_EQ(dev.CellAt(2, 5).bg, ui::kHighlightColor) << screen;
    for (int x = 1; x < 25; ++x) EXPECT_NE(dev.CellAt(x, 6).bg, ui::kHighlightColor) << "separator cell " << x;
  });
  dev.Key(VK_DOWN).Then([&] {
    for (int x = 1; x < 25; ++x) EXPECT_NE(dev.CellAt(x, 6).bg, ui::kHighlightColor) << "separator cell " << x;
    EXPECT_EQ(dev.CellAt(2, 7).bg, ui::kHighlightColor);
  });
  dev.Key(VK_RETURN);                       // skipped the separator: Delete
  dev.Key(VK_F1).Key('2');                  // digit with a trailing blank after "]"
  dev.Key(VK_F1).Key(VK_UP).Key(VK_UP).Key(VK_RIGHT);  // wraps to About, Right chooses
  dev.Key(VK_F1).Key('U');                  // a letter key
  dev.Key(VK_F1).Key(VK_BACK);              // closes, nothing chosen, dialog stays
  dev.Key(VK_F1).Key('9').Key(VK_LEFT);     // no such digit; Left closes
  dev.Key(VK_F2);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  std::vector<std::pair<UINT, UINT>> want = {{602, 0}, {602, 0}, {603, 0}, {604, 0}, {IDCANCEL, 0}};
  EXPECT_EQ(dlg.commands, want);
}

using MessageBoxes = UiTest;

TEST_F(MessageBoxes, KeysAnswerAndBoxesAreRecorded) {
  struct {
    // Without a default-button flag Enter takes the first button. F1 is the left button and F2 the
    // right. Back gives the declining answer, No in a Yes/No box, but OK where OK is the only
    // button.
    UINT type;
    UINT key;
    int result;
  } cases[] = {
      {MB_YESNO | MB_ICONQUESTION, VK_F1, IDYES},
      {MB_YESNO, VK_F2, IDNO},
      {MB_YESNO, VK_RETURN, IDYES},
      {MB_YESNO, VK_BACK, IDNO},
      {MB_YESNO, 'Y', IDYES},
      {MB_YESNO, 'N', IDNO},
      {MB_OK | MB_ICONHAND, VK_BACK, IDOK},
      {MB_OK, VK_RETURN, IDOK},
      {MB_OKCANCEL, VK_ESCAPE, IDCANCEL},
  };
  for (const auto& c : cases) {
    // The key has to be queued before the call, since AfxMessageBox returns only once the box is
    // answered.
    dev.Key(c.key);
    EXPECT_EQ(AfxMessageBox(CString(u"Sure?"), c.type), c.result) << c.type << " " << c.key;
  }
  // Every box is recorded, in the order shown, so entry 0 belongs to the first case. AfxMessageBox
  // was given no caption, and "Quorva" is what it used.
  ASSERT_EQ(dev.MessageBoxes().size(), std::size(cases));
  EXPECT_EQ(dev.MessageBoxes()[0].text, CString(u"Sure?"));
  EXPECT_EQ(dev.MessageBoxes()[0].caption, CString(u"Quorva"));
  EXPECT_EQ(dev.MessageBoxes()[0].type, MB_YESNO | MB_ICONQUESTION);
}

TEST_F(MessageBoxes, ScriptedAnswersAndScreen) {
  // Answers the next box without a key. The second box below is answered by a real key, so that
  // its screen can be read first.
  dev.Answer(IDNO);
  EXPECT_EQ(MessageBox(nullptr, CString(u"Delete?"), CString(u"Quorva"), MB_YESNO | MB_ICONQUESTION), IDNO);
  // Guards the callback: if it never ran, its expectations would be skipped and the test would
  // pass without having looked at the screen.
  bool seen = false;
  dev.Then([&] {
    seen = true;
    EXPECT_EQ(dev.Row(0), " Title");
    EXPECT_EQ(dev.Row(11), "F1 Yes                             No F2");
    EXPECT_NE(dev.Text().find("(?) Replace it?"), std::string::npos) << dev.Text();
  });
  dev.Key('Y');
  EXPECT_EQ(MessageBox(nullptr, CString(u"Replace it?"), CString(u"Title"), MB_YESNO | MB_ICONQUESTION), IDYES);
  EXPECT_TRUE(seen);
  EXPECT_EQ(dev.Pending(), 0u);
}

// A message taller than its box scrolls: Up and Down a line, Page Up and
// Page Down a page, Home and End; a bar on its right shows where it stands.
TEST_F(MessageBoxes, ALongMessageScrolls) {
  std::string text;
  // Numbered words tell which part of the text is in view. "w1 w2" can only match at the very
  // start, because no other place has "w1" followed by a blank and "w2".
  for (int i = 1; i <= 120; ++i) text += "w" + std::to_string(i) + (i < 120 ? " " : "");
  dev.Then([&] {
    EXPECT_TRUE(ScreenShows("w1 w2")) << dev.Text();
    EXPECT_FALSE(ScreenShows("w120")) << dev.Text();
    EXPECT_TRUE(ScreenShows("\xE2\x96\xB2")) << dev.Text();  // the bar's arrows
    EXPECT_TRUE(ScreenShows("\xE2\x96\xBC")) << dev.Text();
  });
  dev.Key(VK_DOWN).Then([&] { EXPECT_FALSE(ScreenShows("w1 w2")) << dev.Text(); });
  dev.Key(VK_END).Then([&] { EXPECT_TRUE(ScreenShows(" w120")) << dev.Text(); });
  dev.Key(VK_NEXT).Then([&] { EXPECT_TRUE(ScreenShows(" w120")) << dev.Text(); });  // no further
  dev.Key(VK_HOME).Then([&] { EXPECT_TRUE(ScreenShows("w1 w2")) << dev.Text(); });
  // A page down and a page up cancel out, so the first line is back in view.
  dev.Key(VK_NEXT).Key(VK_PRIOR).Then([&] { EXPECT_TRUE(ScreenShows("w1 w2")) << dev.Text(); });
  dev.Key(VK_RETURN);
  EXPECT_EQ(AfxMessageBox(CString::FromUtf8(text), MB_OK), IDOK);
  // A message that fits has no bar.
  dev.Then([&] { EXPECT_FALSE(ScreenShows("\xE2\x96\xB2")) << dev.Text(); }).Key(VK_RETURN);
  EXPECT_EQ(AfxMessageBox(CString(u"short"), MB_OK), IDOK);
}

// The questions that delete make No the default: Enter answers No there.
TEST_F(MessageBoxes, EnterAnswersNoWhereNoIsTheDefault) {
  struct {
    UINT key;
    // Compared with the plain Yes/No box, only Enter changes its answer. F1, F2, the letters and
    // Back keep theirs, so MB_DEFBUTTON2 moves the default and nothing else.
    int result;
  } cases[] = {{VK_RETURN, IDNO}, {'Y', IDYES}, {VK_F1, IDYES}, {'N', IDNO}, {VK_BACK, IDNO}, {VK_F2, IDNO}};
  for (const auto& c : cases) {
    dev.Key(c.key);
    EXPECT_EQ(AfxMessageBox(CString(u"Delete?"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2), c.result) << c.key;
  }
}

using Lists = UiTest;

// Shades odd rows the way the database list does, by reflected custom draw.
class ShadedList : public CListCtrl {
 public:
  // Every draw stage received, in order; the first must be CDDS_PREPAINT.
  std::vector<DWORD> stages;

 protected:
  BOOL OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* result) override {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    // lParam holds an NMHDR only for WM_NOTIFY, so the message is tested before hdr is read. FALSE
    // leaves all other notifications to go on to the parent.
    if (message != WM_NOTIFY || hdr->code != NM_CUSTOMDRAW) return FALSE;
    auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
    stages.push_back(cd->nmcd.dwDrawStage);
    // Each answer asks for the next level of detail. Without CDRF_NOTIFYITEMDRAW no row would be
    // reported, and only row 2 asks for its subitems, so only that row can get a red second
    // column.
    if (cd->nmcd.dwDrawStage == CDDS_PREPAINT)
      *result = CDRF_NOTIFYITEMDRAW;
    else if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
      // A selected row keeps its background, so the highlight stays visible. Of the others, odd
      // rows get the light blue and even rows white.
      if (!(cd->nmcd.uItemState & CDIS_SELECTED))
        cd->clrTextBk = (cd->nmcd.dwItemSpec % 2) ? RGB(206, 207, 255) : RGB(255, 255, 255);
      *result = CDRF_DODEFAULT | (cd->nmcd.dwItemSpec == 2 ? CDRF_NOTIFYSUBITEMDRAW : 0);
    } else if (cd->nmcd.dwDrawStage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM)) {
      if (cd->iSubItem == 1) cd->clrText = RGB(255, 0, 0);
      *result = CDRF_DODEFAULT;
    }
    // TRUE marks the custom draw as handled here; ListDlg fails the test if one still arrives at
    // the parent.
    return TRUE;
  }
};

class ListDlg : public Dlg {
 public:
  using Dlg::Dlg;
  ShadedList m_list;
  std::vector<WORD> keys;
  std::vector<int> clicks;

 protected:
  void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, 1000, m_list); }
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    // The base class goes first, and this is where the list gets its own notifications back. What
    // it handles ends here, so the lines below see only what the list declined, such as keys and
    // clicks.
    if (Dlg::OnNotify(wParam, lParam, result)) return TRUE;  // reflected or mapped
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (hdr->code == NM_CUSTOMDRAW) ADD_FAILURE() << "custom draw reached the parent";
    if (hdr->code == LVN_KEYDOWN) keys.push_back(reinterpret_cast<NMLVKEYDOWN*>(lParam)->wVKey);
    if (hdr->code == NM_CLICK) clicks.push_back(reinterpret_cast<NMITEMACTIVATE*>(lParam)->iItem);
    return FALSE;
  }
};

TEST_F(Lists, ReportViewPaintsCustomColoursAndMovesSelection) {
  tpl.items = {Item(ui::kListViewClass, 1000, 0, 0, 160, 64, LVS_REPORT | LVS_SINGLESEL)};
  ListDlg dlg(&tpl);
  dlg.init = [](Dlg& base) {
    auto& d = static_cast<ListDlg&>(base);
    d.m_list.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    d.m_list.InsertColumn(0, CString(u"Name"), LVCFMT_LEFT, 60);
    d.m_list.InsertColumn(1, CString(u"Path"), LVCFMT_LEFT, 300);
    // Each name goes in at index 0 and pushes the earlier ones down, so the rows end up as a, b,
    // c.
    for (const char16_t* name : {u"c", u"b", u"a"}) {
      d.m_list.InsertItem(0, CString(name));
      d.m_list.SetItemText(0, 1, CString(u"/x/") + CString(name));
    }
    d.m_list.SetFocus();
    d.m_list.SetItemState(0, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    d.m_list.SetSelectionMark(0);
  };
  dev.Then([&] {
    // A cell is 6 pixels wide, so a column of 60 pixels has 10 cells, the last one for the grid
    // line. Row 0 is the caption and row 1 the heading, which puts item n on screen row n + 2.
    EXPECT_EQ(dev.Row(1), "Name     │Path");
    EXPECT_EQ(dev.Row(2), "a        │/x/a");
    EXPECT_EQ(dev.CellAt(0, 2).bg, ui::kHighlightColor);       // selected row 0
    EXPECT_EQ(dev.CellAt(12, 2).fg, ui::kHighlightTextColor);  // full row
    EXPECT_EQ(dev.CellAt(0, 3).bg, RGB(206, 207, 255));
    EXPECT_EQ(dev.CellAt(0, 4).bg, RGB(255, 255, 255));
    EXPECT_EQ(dev.CellAt(12, 4).fg, RGB(255, 0, 0));  // subitem stage of row 2
    EXPECT_EQ(dev.CellAt(0, 4).fg, RGB(0, 0, 0));
  });
  // From item 0, three Downs stop at item 2, the last. The digit is reported as a key but moves
  // nothing. Row 0, no longer selected, shows its even-row white again.
  dev.Key(VK_DOWN).Key(VK_DOWN).Key(VK_DOWN).Key('2').Then([&] {
    EXPECT_EQ(dlg.m_list.GetSelectionMark(), 2);
    EXPECT_EQ(dlg.m_list.GetNextItem(-1, LVNI_SELECTED), 2);
    EXPECT_EQ(dlg.m_list.GetSelectedCount(), 1u);
    EXPECT_EQ(dev.CellAt(0, 2).bg, RGB(255, 255, 255));
  });
  // 24 pixels are 4 cells: the 'a' has moved out on the left, and 5 of the first column's 9 text
  // cells remain before the line.
  dev.Key(VK_RIGHT).Then([&] {
    EXPECT_EQ(dlg.m_list.GetScrollPos(), 24);
    EXPECT_EQ(dev.Row(2), "     │/x/a");
  });
  dev.Click(2, 3).Then([&] { EXPECT_EQ(dlg.m_list.GetSelectionMark(), 1); });
  dev.Key(VK_RETURN);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  // Enter is missing because the dialog takes it as OK and the list does not report it. The digit
  // and the Down that could not move are both there.
  std::vector<WORD> keys = {VK_DOWN, VK_DOWN, VK_DOWN, '2', VK_RIGHT};
  EXPECT_EQ(dlg.keys, keys);
  EXPECT_EQ(dlg.clicks, std::vector<int>{1});
  ASSERT_FALSE(dlg.m_list.stages.empty());
  EXPECT_EQ(dlg.m_list.stages.front(), CDDS_PREPAINT);
}

// A text wider than its column ends in "…" in the column's last text cell,
// the separator kept, whatever the alignment and however wide the characters.
TEST_F(Lists, ATextTooWideForItsColumnEndsInAnEllipsis) {
  tpl.items = {Item(ui::kListViewClass, 1000, 0, 0, 160, 64, LVS_REPORT | LVS_SINGLESEL)};
  ListDlg dlg(&tpl);
  dlg.init = [](Dlg& base) {
    auto& d = static_cast<ListDlg&>(base);
    d.m_list.SetExtendedStyle(LVS_EX_GRIDLINES);
    d.m_list.InsertColumn(0, CString(u"Name of the file"), LVCFMT_LEFT, 60);
    d.m_list.InsertColumn(1, CString(u"Size"), LVCFMT_RIGHT, 60);
    d.m_list.InsertItem(0, CString(u"fits"));
    d.m_list.SetItemText(0, 1, CString(u"12"));
    d.m_list.InsertItem(1, CString(u"2024-02-01 12:00"));
    d.m_list.SetItemText(1, 1, CString(u"1234567890123"));
    d.m_list.InsertItem(2, CString(u"\u65e5\u672c\u8a9e\u30c6\u30ad\u30b9\u30c8"));
  };
  dev.Then([&] {
    // 60 pixels give 10 cells, 9 of them for text. A cut text keeps 8 cells and the mark:
    // "12345678" and "…", even in the right-aligned column. In the last row four wide characters
    // fill those 8 cells.
    EXPECT_EQ(dev.Row(1), "Name of …│     Size│");
    EXPECT_EQ(dev.Row(2), "fits     │       12│");
    EXPECT_EQ(dev.Row(3), "2024-02-…│12345678…│");
    EXPECT_EQ(dev.Row(4), "\u65e5\u672c\u8a9e\u30c6…│         │");
  });
  dev.Key(VK_RETURN);
  dlg.DoModal();
}

// ScrollToColumn may leave blank space right of the last column, so that any
// column can start at the left edge.
TEST_F(Lists, ScrollToColumnPutsTheColumnAtTheLeftEdge) {
  CListCtrl list;
  ASSERT_TRUE(list.Create(WS_VISIBLE | LVS_REPORT, CString(), CRect(0, 0, 120, 80), nullptr, 1));
  for (int c = 0; c < 3; ++c) list.InsertColumn(c, CString(u"C"), LVCFMT_LEFT, 60);
  // Three columns of 60 make 180 pixels in a window of 120, so the furthest plain scroll is 180 -
  // 120 = 60.
  list.Scroll(CSize(500, 0));
  EXPECT_EQ(list.GetScrollPos(), 60) << "a plain scroll stops at the last full page";
  EXPECT_TRUE(list.ScrollToColumn(2));
  EXPECT_EQ(list.GetScrollPos(), 120);
  // A small step back from 120 gives 114. It is not pulled back to the plain limit of 60, so the
  // blank space stays reachable once ScrollToColumn has opened it.
  list.Scroll(CSize(-6, 0));
  EXPECT_EQ(list.GetScrollPos(), 114);
  // There is no column 3, so nothing is scrolled and the answer is FALSE.
  EXPECT_FALSE(list.ScrollToColumn(3));
  EXPECT_TRUE(list.ScrollToColumn(0));
  EXPECT_EQ(list.GetScrollPos(), 0);
}

TEST_F(Lists, EnsureVisibleScrollsAndDeleteKeepsMarkConsistent) {
  CListCtrl list;
  ASSERT_TRUE(list.Create(WS_VISIBLE | LVS_REPORT, CString(), CRect(0, 0, 120, 80), nullptr, 1));
  list.InsertColumn(0, CString(u"N"), LVCFMT_LEFT, 60);
  for (int i = 0; i < 10; ++i) list.InsertItem(i, CString(u"x"));
  // Of the 80 pixels the heading takes 20, which leaves three rows of 20. To show item 7 as the
  // last of three, the top item must be 7 - 2 = 5.
  EXPECT_EQ(list.GetCountPerPage(), 3);
  list.EnsureVisible(7, FALSE);
  EXPECT_EQ(list.GetTopIndex(), 5);
  // Deleting an item before the mark moves it from 4 to 3, so it still names the same item.
  // Deleting the marked item itself clears it to -1.
  list.SetSelectionMark(4);
  list.DeleteItem(1);
  EXPECT_EQ(list.GetSelectionMark(), 3);
  list.DeleteItem(3);
  EXPECT_EQ(list.GetSelectionMark(), -1);
  // An index past the end appends. Ten items less the two deleted leave eight, so the new one gets
  // index 8.
  EXPECT_EQ(list.InsertItem(99, CString(u"end")), 8);
}

// The stages a custom-drawing control asks for, in the order they come, and
// what it draws after a subitem lands on top of the list's own drawing.
TEST_F(Lists, SubitemPostPaintFollowsEachCellAndDrawsOverIt) {
  struct Marking : CListCtrl {
    std::vector<std::pair<DWORD, int>> seen;  // (stage, subitem) of item 1
    BOOL OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* result) override {
      auto* hdr = reinterpret_cast<NMHDR*>(lParam);
      if (message != WM_NOTIFY || hdr->code != NM_CUSTOMDRAW) return FALSE;
      auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
      DWORD stage = cd->nmcd.dwDrawStage;
      *result = CDRF_DODEFAULT;
      // The list's own first stage has to be answered before items are filtered, or no item would
      // be reported at all. After that only item 1 asks for more, so the other rows cannot add to
      // seen.
      if (stage == CDDS_PREPAINT) *result = CDRF_NOTIFYITEMDRAW;
      if (cd->nmcd.dwItemSpec != 1 || stage == CDDS_PREPAINT) return TRUE;
      // iSubItem is read only in subitem stages; -1 stands for the item as a whole.
      seen.emplace_back(stage, (stage & CDDS_SUBITEM) ? cd->iSubItem : -1);
      if (stage == CDDS_ITEMPREPAINT) *result = CDRF_NOTIFYSUBITEMDRAW;
      if (stage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM)) *result = CDRF_NOTIFYPOSTPAINT;
      if (stage == (CDDS_ITEMPOSTPAINT | CDDS_SUBITEM) && cd->iSubItem == 1) {
        CRect cell;
        // The rectangle the list computes on request must be the one passed with the notification,
        // so a control may draw with either.
        EXPECT_TRUE(GetSubItemRect(1, 1, LVIR_BOUNDS, cell));
        EXPECT_EQ(cell, cd->nmcd.rc);
        cd->nmcd.hdc->FillSolidRect(cell, RGB(1, 2, 3));
      }
      return TRUE;
    }
  } list;
  CWnd parent;
  ASSERT_TRUE(parent.Create(WS_POPUP | WS_VISIBLE, CString(), CRect(0, 20, 240, 100), nullptr, 0));
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CString(), CRect(0, 0, 240, 80), &parent, 1));
  desktop.PushTopLevel(&parent);
  list.InsertColumn(0, CString(u"A"), LVCFMT_LEFT, 30);
  list.InsertColumn(1, CString(u"B"), LVCFMT_LEFT, 30);
  for (int i = 0; i < 3; ++i) list.InsertItem(i, CString(u"x"));
  // The recorded stages must match exactly, so item 1 has to be painted once only; a second
  // painting would double the list below. Everything is therefore inserted before this refresh.
  desktop.Refresh(true);
  using P = std::pair<DWORD, int>;
  // Each cell's post-paint comes directly after that cell's own pre-paint, before the next cell
  // starts. No post-paint for the whole item appears, as the item stage asked only for subitems.
  EXPECT_EQ(list.seen, (std::vector<P>{{CDDS_ITEMPREPAINT, -1},
                                       {CDDS_ITEMPREPAINT | CDDS_SUBITEM, 0},
                                       {CDDS_ITEMPOSTPAINT | CDDS_SUBITEM, 0},
                                       {CDDS_ITEMPREPAINT | CDDS_SUBITEM, 1},
                                       {CDDS_ITEMPOSTPAINT | CDDS_SUBITEM, 1}}));
  // Columns of 30 pixels are 5 cells wide, so subitem 1 begins at cell 5. Cell 4 still belongs to
  // subitem 0 and must keep the window colour.
  EXPECT_EQ(dev.CellAt(5, 3).bg, RGB(1, 2, 3));  // item 1 is screen row 3 (caption, heading, item 0)
  EXPECT_EQ(dev.CellAt(4, 3).bg, ui::kWindowColor);
}

TEST_F(Lists, RectanglesHeaderOrderAndClicksFollowTheColumns) {
  CListCtrl list;
  ASSERT_TRUE(list.Create(WS_VISIBLE | LVS_REPORT, CString(), CRect(0, 0, 120, 100), nullptr, 1));
  list.InsertColumn(0, CString(u"A"), LVCFMT_LEFT, 30);
  list.InsertColumn(1, CString(u"B"), LVCFMT_LEFT, 60);
  list.InsertColumn(2, CString(u"C"), LVCFMT_LEFT, 90);
  for (int i = 0; i < 6; ++i) list.InsertItem(i, CString(u"x"));
  list.Scroll(CSize(12, 40));  // 12 pixels right, two items down
  CRect r;
  struct {
    int item, sub, code;
    // With two items scrolled away, item 3 is the second visible row: 20 for the heading + (3 - 2)
    // * 20 = 40. Sideways, everything shifts by 12: column 1 runs from 30 - 12 = 18 to 90 - 12 =
    // 78, and the whole item from -12 to 180 - 12 = 168.
    CRect want;
  } cases[] = {
      {3, 0, LVIR_BOUNDS, {-12, 40, 168, 60}},  // subitem 0: the whole item
      {3, 0, LVIR_LABEL, {-12, 40, 18, 60}},
      {3, 1, LVIR_BOUNDS, {18, 40, 78, 60}},
      {3, 2, LVIR_LABEL, {78, 40, 168, 60}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(list.GetSubItemRect(c.item, c.sub, c.code, r)) << c.sub << "/" << c.code;
    EXPECT_EQ(r, c.want) << c.sub << "/" << c.code;
  }
  EXPECT_TRUE(list.GetItemRect(2, &r, LVIR_LABEL));
  // Item 2 is now the top item, directly under the heading, at 20 to 40.
  EXPECT_EQ(r, CRect(-12, 20, 18, 40));
  EXPECT_FALSE(list.GetItemRect(2, &r, 1));  // no icons
  // Neither column 3 nor item 6 exists; both calls answer FALSE instead of giving an empty
  // rectangle.
  EXPECT_FALSE(list.GetSubItemRect(2, 3, LVIR_BOUNDS, r));
  EXPECT_FALSE(list.GetSubItemRect(6, 1, LVIR_BOUNDS, r));

  CHeaderCtrl* header = list.GetHeaderCtrl();
  EXPECT_EQ(header->GetItemCount(), 3);
  // The columns stand in the order they were inserted, so place and index agree. A place outside 0
  // to 2 gives -1.
  EXPECT_EQ(header->OrderToIndex(2), 2);
  EXPECT_EQ(header->OrderToIndex(3), -1);
  EXPECT_EQ(header->OrderToIndex(-1), -1);

  struct Clicks : CListCtrl {
    std::vector<std::pair<int, int>> hits;
    BOOL OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT*) override {
      auto* nm = reinterpret_cast<NMITEMACTIVATE*>(lParam);
      if (message == WM_NOTIFY && nm->hdr.code == NM_CLICK) hits.emplace_back(nm->iItem, nm->iSubItem);
      // FALSE only listens in and lets the notification go on its way.
      return FALSE;
    }
  } clicked;
  CWnd parent;
  ASSERT_TRUE(parent.Create(WS_VISIBLE, CString(), CRect(0, 0, 240, 100), nullptr, 0));
  ASSERT_TRUE(clicked.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CString(), CRect(0, 0, 240, 100), &parent, 1));
  clicked.InsertColumn(0, CString(u"A"), LVCFMT_LEFT, 30);
  clicked.InsertColumn(1, CString(u"B"), LVCFMT_LEFT, 60);
  for (int i = 0; i < 3; ++i) clicked.InsertItem(i, CString(u"x"));
  // The columns end at 30 and 90, the heading at 20 and the items at 80. So (3, 30) is item 0 in
  // column 0 and (40, 50) is item 1 in column 1. The other three points miss: 100 is past the
  // columns, 10 is in the heading and 90 is below the items.
  for (CPoint pt : {CPoint(3, 30), CPoint(40, 50), CPoint(100, 50), CPoint(40, 10), CPoint(40, 90)})
    clicked.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(pt.x, pt.y));
  // Beside the last column, on the heading and below the last item: no item.
  EXPECT_EQ(clicked.hits, (std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {-1, 0}, {-1, 0}, {-1, 0}}));
  // The three misses come after the click on item 1 and leave the mark where it was.
  EXPECT_EQ(clicked.GetSelectionMark(), 1);
}

// Focus and single selection move from item to item and follow inserts and
// deletes, without looking at the other items.
TEST_F(Lists, FocusAndSelectionAreTrackedThroughInsertsAndDeletes) {
  CListCtrl list;
  ASSERT_TRUE(list.Create(WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL, CString(), CRect(0, 0, 120, 100), nullptr, 1));
  list.InsertColumn(0, CString(u"A"), LVCFMT_LEFT, 30);
  for (int i = 0; i < 5; ++i) list.InsertItem(i, CString(u"x"));
  const UINT both = LVIS_FOCUSED | LVIS_SELECTED;
  list.SetItemState(1, both, both);
  // In a single-selection list, setting item 3 takes both states away from item 1 without a call
  // to clear them.
  list.SetItemState(3, both, both);
  EXPECT_EQ(list.GetItemState(1, both), 0u);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 3);
  // The search starts after the given index, so item 3 does not find itself; -1 starts before the
  // first item.
  EXPECT_EQ(list.GetNextItem(3, LVNI_FOCUSED), -1);
  EXPECT_EQ(list.GetSelectedCount(), 1u);
  // The selected item is number 3. An insert before it makes it 4, deleting item 2 makes it 3
  // again, and deleting item 3 removes it. Focus and selection then belong to no item and do not
  // pass to a neighbour.
  list.InsertItem(0, CString(u"new"));
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED | LVNI_FOCUSED), 4);
  list.DeleteItem(2);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 3);
  EXPECT_EQ(list.GetItemState(3, both), both);
  list.DeleteItem(3);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), -1);
  EXPECT_EQ(list.GetSelectedCount(), 0u);
  list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  // The mask names the state to change and the value is 0, so this deselects the item.
  list.SetItemState(0, 0, LVIS_SELECTED);
  EXPECT_EQ(list.GetSelectedCount(), 0u);

  CListCtrl multi;  // several selected items, one focus
  ASSERT_TRUE(multi.Create(WS_VISIBLE | LVS_REPORT, CString(), CRect(0, 0, 120, 100), nullptr, 2));
  for (int i = 0; i < 4; ++i) multi.InsertItem(i, CString(u"x"));
  multi.SetItemState(0, both, both);
  multi.SetItemState(2, both, both);
  EXPECT_EQ(multi.GetSelectedCount(), 2u);
  EXPECT_EQ(multi.GetNextItem(0, LVNI_SELECTED), 2);
  // Without LVS_SINGLESEL item 0 stays selected, but the focus has moved to item 2, as only one
  // item can have it.
  EXPECT_EQ(multi.GetItemState(0, both), static_cast<UINT>(LVIS_SELECTED));
  multi.DeleteAllItems();
  EXPECT_EQ(multi.GetSelectedCount(), 0u);
}

// A row keeps its texts packed together: every text comes back exactly as it
// was set, whatever the order of the sets, the columns inserted or deleted
// around it, and the units it holds (a host name keeps a byte that is not
// UTF-8 as a lone surrogate, and a path taken from the list must open that
// very file).
TEST_F(Lists, EveryTextComesBackExactlyAsItWasSet) {
  CListCtrl list;
  ASSERT_TRUE(list.Create(WS_VISIBLE | LVS_REPORT, CString(), CRect(0, 0, 120, 100), nullptr, 1));
  for (int c = 0; c < 4; ++c) list.InsertColumn(c, CString(u"C"), LVCFMT_LEFT, 30);
  // The literal is split before the b because b is a hexadecimal digit and would otherwise be read
  // as part of \xD800. Both surrogates here are unpaired, while the text below holds a proper
  // pair.
  const CString lone(std::u16string(u"a\xDCFF\xD800" u"b"));
  const CString pair(std::u16string(u"\xD83D\xDE00 é"));
  list.InsertItem(0, CString(u"first"));
  list.SetItemText(0, 3, lone);  // past the end: 1 and 2 stay empty
  list.SetItemText(0, 1, pair);
  list.SetItemText(0, 0, CString(u"a much longer first text"));
  list.SetItemText(0, 1, CString(u"x"));  // shrinks in the middle
  list.SetItemTextUtf8(0, 2, "caf\xC3\xA9");
  std::vector<CString> want = {CString(u"a much longer first text"), CString(u"x"), CString(u"café"), lone};
  for (int c = 0; c < 4; ++c) EXPECT_EQ(list.GetItemText(0, c), want[static_cast<size_t>(c)]) << c;
  EXPECT_EQ(list.GetItemText(0, 4), CString());
  EXPECT_FALSE(list.SetItemText(0, 4, pair));  // no such column

  list.InsertColumn(1, CString(u"New"), LVCFMT_LEFT, 30);
  list.SetItemText(0, 1, pair);
  list.DeleteColumn(3);  // "café"
  // The new column pushes "x", "café" and the lone text to 2, 3 and 4; deleting column 3 then
  // drops "café" and brings the lone text back to 3. The right-hand side is built before the
  // assignment, so want[0] is still the old first text.
  want = {want[0], pair, CString(u"x"), lone};
  for (int c = 0; c < 4; ++c) EXPECT_EQ(list.GetItemText(0, c), want[static_cast<size_t>(c)]) << c;

  list.InsertItem(0, CString(u"above"));  // the row below keeps its texts
  EXPECT_EQ(list.GetItemText(0, 0), CString(u"above"));
  EXPECT_EQ(list.GetItemText(0, 1), CString());
  EXPECT_EQ(list.GetItemText(1, 3), lone);

  // Rows that change in turn, growing and shrinking, long enough that the
  // store is compacted many times over: each keeps its own texts.
  std::vector<std::vector<std::string>> model(3, std::vector<std::string>(4));
  list.DeleteAllItems();
  for (int r = 0; r < 3; ++r) list.InsertItem(r, CString());
  for (int step = 0; step < 600; ++step) {
    // Twelve steps in a row visit each of the 3 * 4 cells once, so 600 steps write every cell 50
    // times.
    const int r = step % 3, c = (step / 3) % 4;
    // The lengths jump about between 0 and 2999: step 0 gives 0, step 1 gives 1919 and step 2
    // gives 15838 % 3000 = 838. A cell therefore grows at some writes and shrinks at others.
    const std::string text(static_cast<size_t>((step * 7919) % 3000), static_cast<char>('a' + step % 26));
    ASSERT_TRUE(list.SetItemTextUtf8(r, c, text));
    model[static_cast<size_t>(r)][static_cast<size_t>(c)] = text;
    // A row comes and goes between the others. It is deleted at the index InsertItem returned, so
    // the three rows have their old numbers again and model needs no change.
    if (step % 50 == 0) list.DeleteItem(list.InsertItem(1, CString(u"gone")));
  }
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_EQ(list.GetItemText(r, c), CString::FromUtf8(model[static_cast<size_t>(r)][static_cast<size_t>(c)])) << r << c;
}

// Rows set aside keep their texts and come back in any order; the focus and
// the selection go with the rows shown, and leave a row set aside.
TEST_F(Lists, ShowItemsSetsRowsAsideAndBringsThemBack) {
  CListCtrl list;
  ASSERT_TRUE(list.Create(WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL, CString(), CRect(0, 0, 120, 100), nullptr, 1));
  list.InsertColumn(0, CString(u"A"), LVCFMT_LEFT, 30);
  list.InsertColumn(1, CString(u"B"), LVCFMT_LEFT, 30);
  for (int i = 0; i < 5; ++i) {
    list.InsertItem(i, CString::Format("r%d", i));
    list.SetItemText(i, 1, CString::Format("b%d", i));
  }
  auto rows = [&] {
    std::vector<std::string> out;
    for (int i = 0; i < list.GetItemCount(); ++i) out.push_back(list.GetItemText(i, 0).ToUtf8() + list.GetItemText(i, 1).ToUtf8());
    return out;
  };
  const UINT both = LVIS_FOCUSED | LVIS_SELECTED;
  list.SetItemState(3, both, both);
  list.SetSelectionMark(3);
  ASSERT_TRUE(list.ShowItems({3, 1}));
  EXPECT_EQ(rows(), (std::vector<std::string>{"r3b3", "r1b1"}));
  EXPECT_EQ(list.GetHiddenItemCount(), 3);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 0);
  EXPECT_EQ(list.GetSelectionMark(), 0);
  // Numbered rows first (r3, r1), then the hidden ones in their old order (r0, r2, r4).
  ASSERT_TRUE(list.ShowItems({1, 4, 2}));
  EXPECT_EQ(rows(), (std::vector<std::string>{"r1b1", "r4b4", "r0b0"}));
  EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), -1);  // r3 went aside with them
  EXPECT_EQ(list.GetSelectedCount(), 0u);
  EXPECT_EQ(list.GetSelectionMark(), -1);
  EXPECT_FALSE(list.ShowItems({0, 0}));  // twice
  EXPECT_FALSE(list.ShowItems({5}));     // no such item
  EXPECT_EQ(rows(), (std::vector<std::string>{"r1b1", "r4b4", "r0b0"}));
  // A column put in while rows are aside reaches them too; texts survive compaction.
  list.InsertColumn(0, CString(u"New"), LVCFMT_LEFT, 30);
  for (int step = 0; step < 200; ++step) list.SetItemTextUtf8(step % 3, 0, std::string(static_cast<size_t>(step * 37 % 2000), 'x'));
  ASSERT_TRUE(list.ShowItems({3, 0, 4, 1, 2}));  // aside: r3, then r2
  std::vector<std::string> back;
  for (int i = 0; i < list.GetItemCount(); ++i) back.push_back(list.GetItemText(i, 1).ToUtf8() + list.GetItemText(i, 2).ToUtf8());
  EXPECT_EQ(back, (std::vector<std::string>{"r3b3", "r1b1", "r2b2", "r4b4", "r0b0"}));
  EXPECT_EQ(list.GetItemText(0, 0), CString());
  EXPECT_EQ(list.GetHiddenItemCount(), 0);
  list.ShowItems({});
  list.DeleteAllItems();
  EXPECT_EQ(list.GetHiddenItemCount(), 0);
}

// Items whose texts another object keeps: read from it each time (the list
// holds no copy), and kept by the list once one of their texts is set.
TEST_F(Lists, SourcedItemsReadTheirTextsFromTheSource) {
  CListCtrl list;
  ASSERT_TRUE(list.Create(WS_VISIBLE | LVS_REPORT, CString(), CRect(0, 0, 120, 100), nullptr, 1));
  list.InsertColumn(0, CString(u"A"), LVCFMT_LEFT, 30);
  list.InsertColumn(1, CString(u"B"), LVCFMT_LEFT, 30);
  std::vector<std::string> values = {"one", "two", "caf\xC3\xA9"};
  std::string scratch;
  list.SetTextSource([&](LPARAM data, int sub) -> std::string_view {
    scratch = values[static_cast<size_t>(data)] + (sub ? "#" + std::to_string(sub) : "");
    return scratch;
  });
  list.AppendSourcedItems(3);
  ASSERT_EQ(list.GetItemCount(), 3);
  EXPECT_EQ(list.GetItemText(2, 0), CString(u"café"));
  EXPECT_EQ(list.GetItemText(1, 1), CString(u"two#1"));
  EXPECT_EQ(list.GetItemText(1, 2), CString());  // no such column
  values[0] = "uno";  // read anew each time
  EXPECT_EQ(list.GetItemText(0, 0), CString(u"uno"));
  ASSERT_TRUE(list.SetItemText(0, 0, CString(u"first")));
  values[0] = "later";
  EXPECT_EQ(list.GetItemText(0, 0), CString(u"first"));
  EXPECT_EQ(list.GetItemText(0, 1), CString(u"uno#1"));  // taken when the row became the list's
  EXPECT_EQ(list.GetItemText(1, 0), CString(u"two"));
  // Texts set and set again until the store is compacted: the others still ask the source.
  list.InsertItem(3, CString(u"own"));
  for (int step = 0; step < 400; ++step) {
    list.SetItemTextUtf8(step % 2 ? 0 : 3, 1, std::string(static_cast<size_t>(step * 37 % 2000), 'x'));
    if (step % 50 == 0) list.DeleteItem(list.InsertItem(4, CString(u"gone")));
  }
  EXPECT_EQ(list.GetItemText(3, 0), CString(u"own"));
  EXPECT_EQ(list.GetItemText(1, 1), CString(u"two#1"));
  EXPECT_EQ(list.GetItemText(2, 0), CString(u"café"));
}

using Combos = UiTest;

TEST_F(Combos, ClosedStepsOpenListChoosesBackCloses) {
  tpl.items = {Item(ui::kComboBoxClass, 1017, 0, 0, 60, 67, CBS_DROPDOWNLIST)};
  struct D : Dlg {
    using Dlg::Dlg;
    CComboBox m_combo;
    CString m_strType = u"NUMBER";
    void DoDataExchange(CDataExchange* pDX) override {
      DDX_Control(pDX, 1017, m_combo);
      DDX_CBString(pDX, 1017, m_strType);
    }
  } d(&tpl);
  d.init = [](Dlg& base) {
    auto& self = static_cast<D&>(base);
    // The strings have to be in the list before UpdateData, which looks up "NUMBER" among them and
    // selects index 1.
    for (const char16_t* t : {u"TEXT", u"NUMBER", u"TRUE/FALSE", u"DATE"}) self.m_combo.AddString(CString(t));
    self.UpdateData(FALSE);  // selects by text
  };
  dev.Then([&] {
    EXPECT_EQ(d.m_combo.GetCurSel(), 1);
    EXPECT_EQ(dev.Row(1), "◂NUMBER       ▸");
    EXPECT_EQ(d.m_combo.GetDlgCtrlID(), 1017);
  });
  // The selection goes from 1 to 2, to 1 and to 0; the last Left cannot move it. That makes three
  // CBN_SELCHANGE notes, not four.
  dev.Key(VK_RIGHT).Key(VK_LEFT).Key(VK_LEFT).Key(VK_LEFT);  // clamps at the first
  dev.Key(VK_RETURN).Key(VK_DOWN).Key(VK_DOWN).Then([&] {
    EXPECT_TRUE(d.m_combo.GetDroppedState());
    // The combo is on row 1 and the box's top border on row 2, so the entries start on row 3 and
    // the third one, index 2, is on row 5.
    EXPECT_NE(dev.Row(5).find(" TRUE/FALSE"), std::string::npos) << dev.Text();
    EXPECT_EQ(dev.CellAt(2, 5).bg, ui::kHighlightColor);
  });
  dev.Key(VK_RETURN).Then([&] { EXPECT_EQ(d.m_combo.GetCurSel(), 2); });
  dev.Key(VK_RETURN).Key(VK_DOWN).Key(VK_BACK).Then([&] {  // Back closes without a change, dialog stays
    EXPECT_FALSE(d.m_combo.GetDroppedState());
    EXPECT_EQ(d.m_combo.GetCurSel(), 2);
  });
  dev.Key(VK_BACK);  // closed: the dialog's cancel
  EXPECT_EQ(d.DoModal(), IDCANCEL);
  std::vector<std::pair<UINT, UINT>> notes;
  for (auto c : d.commands)
    if (c.first == 1017 && c.second != CBN_SETFOCUS && c.second != CBN_KILLFOCUS) notes.push_back(c);
  // Moving inside the open list sends nothing. Enter sends one CBN_SELCHANGE before CBN_CLOSEUP,
  // while Back sends only CBN_CLOSEUP.
  std::vector<std::pair<UINT, UINT>> want = {{1017, CBN_SELCHANGE}, {1017, CBN_SELCHANGE}, {1017, CBN_SELCHANGE},
                                             {1017, CBN_DROPDOWN},  {1017, CBN_SELCHANGE}, {1017, CBN_CLOSEUP},
                                             {1017, CBN_DROPDOWN},  {1017, CBN_CLOSEUP}};
  EXPECT_EQ(notes, want);
}

// An open list is a framed box that hides what lies beneath it: below the
// combo when it fits, above it when only that fits.
TEST_F(Combos, OpenListIsABoxBelowOrAboveThatCoversTheDialog) {
  const char16_t* under = u"zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz";
  struct Case {
    // Four entries and two borders need six rows. From row 1 the box fits below, on rows 2 to 7.
    // At 64 units the combo is on row 1 + 64 / 8 = 9, with too little room beneath, so the box
    // takes rows 3 to 8 above it.
    int comboY;        // dialog units
    int firstBoxRow;   // screen rows
    int lastBoxRow;
  } cases[] = {{0, 2, 7}, {64, 3, 8}};
  for (const Case& c : cases) {
    tpl.items = {};
    // Fills every other row of the dialog with z, so a z inside the box means it let the dialog
    // show through, and a missing z outside means it covered too much.
    for (int y = 0; y < 80; y += 8) {
      if (y != c.comboY) tpl.items.push_back(Item(ui::kStaticClass, 2000 + y, 0, y, 160, 8, 0, under));
    }
    tpl.items.push_back(Item(ui::kComboBoxClass, 1017, 0, c.comboY, 40, 67, CBS_DROPDOWNLIST));
    struct D : Dlg {
      using Dlg::Dlg;
      CComboBox m_combo;
      void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, 1017, m_combo); }
    } d(&tpl);
    d.init = [](Dlg& base) {
      auto& self = static_cast<D&>(base);
      for (const char16_t* t : {u"TEXT", u"NUMBER", u"TRUE/FALSE", u"DATE"}) self.m_combo.AddString(CString(t));
      self.m_combo.SetCurSel(0);
      self.m_combo.SetFocus();
    };
    dev.Key(VK_RETURN).Key(VK_DOWN).Then([&] {
      // A failed ASSERT leaves only this callback; the two Backs queued below still run and end
      // the dialog.
      ASSERT_TRUE(d.m_combo.GetDroppedState());
      const int comboRow = 1 + c.comboY / 8;
      for (int row = c.firstBoxRow; row <= c.lastBoxRow; ++row) {
        ASSERT_NE(row, comboRow);
        // Wider than the combo, to hold "TRUE/FALSE" and its frame: 13 cells.
        for (int x = 0; x < 13; ++x) EXPECT_NE(dev.CellAt(x, row).ch, U'z') << "row " << row << ": " << dev.Row(row);
        EXPECT_EQ(dev.CellAt(14, row).ch, U'z') << "beside the box the dialog shows";
      }
      // The rows just outside the box show the dialog's z, except on the side where the combo
      // itself is next to it.
      EXPECT_EQ(dev.CellAt(0, c.firstBoxRow - 1).ch == U'z', c.firstBoxRow - 1 != comboRow);
      EXPECT_EQ(dev.CellAt(0, c.lastBoxRow + 1).ch == U'z', c.lastBoxRow + 1 != comboRow);
      EXPECT_NE(dev.Row(c.firstBoxRow + 2).find("NUMBER"), std::string::npos) << dev.Text();
      EXPECT_EQ(dev.CellAt(2, c.firstBoxRow + 2).bg, ui::kHighlightColor);
    });
    // The first Back closes the list, the second cancels the dialog.
    dev.Key(VK_BACK).Key(VK_BACK);
    EXPECT_EQ(d.DoModal(), IDCANCEL);
  }
}

TEST_F(Combos, MessagesWithoutDialog) {
  CComboBox combo;
  ASSERT_TRUE(combo.Create(WS_VISIBLE | CBS_DROPDOWNLIST, CString(), CRect(0, 0, 60, 100), nullptr, 5));
  // The height of 100 given to Create does not become the closed height.
  EXPECT_EQ(combo.GetRectInParent().Height(), 20);  // one line closed
  combo.AddString(CString(u"20"));
  combo.AddString(CString(u"40"));
  EXPECT_EQ(combo.SetCurSel(1), 1);
  EXPECT_EQ(combo.GetWindowTextString(), CString(u"40"));
  // An index past the end is an error and also clears the selection: item 1 was chosen before, and
  // none is after.
  EXPECT_EQ(combo.SetCurSel(7), CB_ERR);
  EXPECT_EQ(combo.GetCurSel(), -1);
  EXPECT_EQ(combo.FindStringExact(-1, CString(u"40")), 1);
}

using Edits = UiTest;

TEST_F(Edits, TypingBackspaceDigitsReadOnlyAndScrolling) {
  CEdit edit;
  ASSERT_TRUE(
      edit.Create(WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL | ES_NUMBER, CString(), CRect(0, 0, 36, 20), nullptr, 7));
  edit.SetFocus();
  for (char16_t c : std::u16string(u"12a345678")) edit.SendMessage(WM_CHAR, c);
  EXPECT_EQ(edit.GetWindowTextString(), CString(u"12345678"));  // 'a' refused
  // Of 36 pixels, or 6 cells, the border takes two. The caret after 8 digits needs a cell of its
  // own, so the first column shown is 8 + 1 - 4 = 5.
  EXPECT_EQ(edit.GetScrollColumn(), 5);                         // 4 text cells, caret after the end
  edit.SendMessage(WM_CHAR, 8);
  EXPECT_EQ(edit.GetWindowTextString(), CString(u"1234567"));
  edit.SendMessage(WM_KEYDOWN, VK_HOME);
  EXPECT_EQ(edit.GetScrollColumn(), 0);
  edit.SendMessage(WM_CHAR, 8);  // nothing before the caret
  // Typing replaces the selection: units 1 and 2 of "1234567", the "23", give way to the 9.
  edit.SetSel(1, 3);
  edit.SendMessage(WM_CHAR, '9');
  EXPECT_EQ(edit.GetWindowTextString(), CString(u"194567"));
  edit.SetReadOnly(TRUE);
  // In a read-only field both a character and a backspace leave the text as it is.
  edit.SendMessage(WM_CHAR, '1');
  edit.SendMessage(WM_CHAR, 8);
  EXPECT_EQ(edit.GetWindowTextString(), CString(u"194567"));
}

TEST_F(Edits, MultiLineWantsReturnAndKeepsArrowsInside) {
  tpl.items = {Item(ui::kEditClass, 100, 0, 0, 60, 24, ES_MULTILINE | ES_WANTRETURN),
               Item(ui::kEditClass, 101, 0, 32, 60, 12)};
  Dlg dlg(&tpl);
  dev.Type("ab").Key(VK_RETURN).Type("cd").Then([&] {
    CWnd* edit = dlg.GetDlgItem(100);
    EXPECT_EQ(edit->GetWindowTextString(), CString(u"ab\r\ncd"));
    EXPECT_EQ(static_cast<CEdit*>(edit)->GetLineCount(), 2);
    EXPECT_EQ(dev.Row(1), "ab");
    EXPECT_EQ(dev.Row(2), "cd");
  });
  dev.Key(VK_UP).Then([&] { EXPECT_EQ(CWnd::GetFocus(), dlg.GetDlgItem(100)); });  // caret moved up a line
  dev.Key(VK_UP).Then([&] { EXPECT_EQ(CWnd::GetFocus(), dlg.GetDlgItem(100)); });  // first line, first control
  // The first Down moves the caret to the second line. The second finds no line below and passes
  // the focus to the next control.
  dev.Key(VK_DOWN).Key(VK_DOWN).Then([&] { EXPECT_EQ(CWnd::GetFocus(), dlg.GetDlgItem(101)); });
  dev.Key(VK_RETURN);  // single-line: the action key
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

// A wide character takes two cells, as the lists draw it, and the sideways
// scroll counts cells: the caret and the text before it stay in sight.
TEST_F(Edits, WideCharactersTakeTwoCells) {
  tpl.items = {Item(ui::kEditClass, 100, 0, 0, 40, 8, WS_BORDER | ES_AUTOHSCROLL)};  // 8 text cells
  Dlg dlg(&tpl);
  dev.Type("ab\xE6\x97\xA5" "c").Then([&] {
    EXPECT_EQ(dev.Row(1), "[ab\xE6\x97\xA5" "c   ]");
    auto* edit = static_cast<CEdit*>(dlg.GetDlgItem(100));
    EXPECT_EQ(edit->GetScrollColumn(), 0);
  });
  // The text takes a, b, two cells for the wide character, then c, d, e, f: 8 cells, with the
  // caret in a ninth. The 'a' scrolls out, and the blank at the right is the caret's place.
  dev.Type("def").Then([&] {  // 8 cells of text and the caret: one column scrolled away
    EXPECT_EQ(dev.Row(1), "[b\xE6\x97\xA5" "cdef ]");
  });
  // With the caret at the start no extra cell is needed, so all 8 cells of text fit exactly.
  dev.Key(VK_HOME).Then([&] { EXPECT_EQ(dev.Row(1), "[ab\xE6\x97\xA5" "cdef]"); });
  dev.Key(VK_F2);
  allowDry = true;
  dlg.DoModal();
}

// A control that was narrowed and widened again shows its text from the
// start, single-line or wrapped over several lines.
TEST_F(Edits, GrowingAgainShowsTheTextFromTheStart) {
  tpl.items = {Item(ui::kEditClass, 100, 0, 0, 80, 8, WS_BORDER | ES_AUTOHSCROLL),
               Item(ui::kEditClass, 101, 0, 16, 80, 24, WS_BORDER | ES_MULTILINE | ES_READONLY | ES_NOHIDESEL)};
  Dlg dlg(&tpl);
  dev.Then([&] {
    auto* line = static_cast<CEdit*>(dlg.GetDlgItem(100));
    auto* wrapped = static_cast<CEdit*>(dlg.GetDlgItem(101));
    line->SetWindowText(CString(u"The Long Valley"));
    wrapped->SetWindowText(CString(u"East of Eden and more"));
    line->SetFocus();
    // Narrowed: the caret at the end of the line scrolls it; the text wraps
    // on many lines, the last of them, which holds the selection shown
    // without the focus, in sight.
    line->MoveWindow(0, 0, 24, 20);
    wrapped->MoveWindow(0, 40, 24, 60);
    line->SetSel(15, 15);
    wrapped->SetSel(20, 21);
    EXPECT_GT(line->GetScrollColumn(), 0);
    EXPECT_GT(wrapped->GetFirstVisibleLine(), 0);
    line->MoveWindow(0, 0, 120, 20);
    wrapped->MoveWindow(0, 40, 240, 60);
  });
  dev.Key(VK_TAB).Then([&] {  // any redraw takes the new size
    EXPECT_EQ(static_cast<CEdit*>(dlg.GetDlgItem(100))->GetScrollColumn(), 0);
    EXPECT_EQ(static_cast<CEdit*>(dlg.GetDlgItem(101))->GetFirstVisibleLine(), 0);
    EXPECT_EQ(dev.Row(1), "[The Long Valley   ]");
    EXPECT_EQ(dev.Row(4), "\xE2\x94\x82" "East of Eden and more" + std::string(17, ' ') + "\xE2\x94\x82");
  });
  dev.Key(VK_F2);
  allowDry = true;
  dlg.DoModal();
}

using Buttons = UiTest;

TEST_F(Buttons, SpaceTogglesCheckBoxAndNotifies) {
  tpl.items = {Item(ui::kButtonClass, 300, 0, 0, 80, 8, BS_AUTOCHECKBOX, u"Case sensitive")};
  Dlg dlg(&tpl);
  dev.Key(VK_SPACE).Then([&] {
    EXPECT_EQ(dlg.GetDlgItem(300)->SendMessage(BM_GETCHECK), static_cast<LRESULT>(BST_CHECKED));
    EXPECT_EQ(dev.Row(1), "[x] Case sensitive");
  });
  // The second Space takes the check away again, so the box has two states and returns to 0.
  dev.Key(VK_SPACE).Then([&] { EXPECT_EQ(dlg.GetDlgItem(300)->SendMessage(BM_GETCHECK), 0); });
  dev.Key(VK_ESCAPE);
  dlg.DoModal();
  // Each of the two toggles sends one BN_CLICKED. Only these are counted, so other commands in the
  // list do not matter.
  EXPECT_EQ(std::count(dlg.commands.begin(), dlg.commands.end(), std::make_pair(300u, BN_CLICKED)), 2);
}

}  // namespace

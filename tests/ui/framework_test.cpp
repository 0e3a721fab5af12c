/*
 * Checks the UI framework on a character-cell screen where one cell stands for 6 by 20 pixels. The
 * first tests call the unit, drawing and scaling functions directly. The later ones run modal
 * dialogs: input and callbacks are queued on the device first, and DoModal then plays them in
 * order. Checks inside a callback therefore see the live dialog, while those after DoModal see its
 * result and the data it left behind. LoggingEdit and TestDialog record which notifications stop
 * at the control and which reach its parent.
 */
#include <gtest/gtest.h>

#include "platform/ui/dpi.h"
#include "platform/ui/edit.h"
#include "platform/ui/listctrl.h"
#include "ui_fixture.h"

namespace {

TEST(CellMapping, DialogUnitsAndPixelsMapToCells) {
  // Horizontal units scale by 1.5 and vertical ones by 2.5, so 4 by 8 units make exactly one cell.
  EXPECT_EQ(ui::DluToPixelsX(4), 6);
  EXPECT_EQ(ui::DluToPixelsY(8), 20);
  EXPECT_EQ(ui::DluToPixelsX(26), 39);
  // A rectangle covers the cells whose centres lie inside it.
  struct {
    CRect px;
    CRect cells;
  } cases[] = {
      {{0, 0, 6, 20}, {0, 0, 1, 1}},
      {{3, 10, 9, 30}, {0, 0, 1, 1}},   // centre (3,10) inside, (9,30) not
      {{4, 11, 9, 30}, {1, 1, 1, 1}},   // no centre inside: empty
      {{0, 0, 70, 60}, {0, 0, 12, 3}},  // 70 px label column is 12 cells; 60 px is three lines
  };
  for (const auto& c : cases) {
    // Centres lie at x = 3, 9, 15 and y = 10, 30, 50, and the right and bottom edges are
    // exclusive. A width of 70 takes centres 3 to 69, hence 12 cells.
    CRect got = ui::CellRect(c.px);
    EXPECT_EQ(got.Width(), c.cells.Width()) << c.px.left << "," << c.px.right;
    EXPECT_EQ(got.Height(), c.cells.Height());
    // An empty result is compared by size only, so its position is left open.
    if (!c.cells.IsRectEmpty()) {
      EXPECT_EQ(got.TopLeft(), c.cells.TopLeft());
    }
  }
}

TEST(CellMapping, DrawTextAlignsClipsAndReportsDpi) {
  ui::Surface s(20, 3);
  // The origin moves logical y 0 down to pixel 20, which is row 1 of the surface. The two
  // densities differ so that swapped axes would show.
  CDC dc(s, {0, 20}, CRect(0, 20, 120, 60), 120, 96);
  dc.DrawText(CString(u"abc"), CRect(0, 0, 60, 20), DT_RIGHT | DT_SINGLELINE);
  dc.DrawText(CString(u"clipped text"), CRect(60, 0, 90, 20), DT_LEFT | DT_SINGLELINE);
  // Sixty pixels are ten cells, so right-aligned "abc" takes columns 7 to 9. The next 30 pixels
  // hold five cells, which cuts the second text to "clipp". Blanks after the text are not
  // reported, though the row has 20 cells.
  EXPECT_EQ(s.RowText(1), "       abcclipp");
  // Transparent mode lets the text keep the fill colour already in its cells, so the fill has to
  // come first.
  dc.SetBkMode(TRANSPARENT);
  dc.FillSolidRect(CRect(0, 20, 12, 40), RGB(1, 2, 3));
  dc.DrawText(CString(u"xy"), CRect(0, 20, 60, 40), DT_LEFT);
  EXPECT_EQ(s.At(0, 2).bg, RGB(1, 2, 3));
  EXPECT_EQ(s.At(0, 2).ch, U'x');
  EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSX), 120);
  EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSY), 96);
}

// Lengths at 96 DPI scale by the screen's density, rounded to the nearest pixel.
TEST(CellMapping, MulDivRoundsAndScaleFollowsEachAxis) {
  struct {
    int n, num, den, want;
  } cases[] = {
      {70, 120, 96, 88},    // 87.5 rounds up
      {50, 130, 96, 68},    // 67.7
      {8, 131, 96, 11},     // 10.9
      {-70, 120, 96, -88},  // halves away from zero on both sides
      {5, 1, 2, 3},
      {1, 1, 0, -1},                                     // no denominator
      {0x7FFFFFFF, 4, 2, -1},                            // overflows an int
      {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},  // the product is 64-bit
  };
  for (const auto& c : cases) EXPECT_EQ(MulDiv(c.n, c.num, c.den), c.want) << c.n << "*" << c.num << "/" << c.den;

  ui::Surface s(4, 4);
  CDC dc(s, {0, 0}, CRect(0, 0, 24, 80), 144, 72);
  // 70 * 144 / 96 = 105 across, and 20 * 72 / 96 = 15 down.
  EXPECT_EQ(ui::ScaleX(70, dc), 105);
  EXPECT_EQ(ui::ScaleY(20, dc), 15);
  ui::HeadlessDevice dev(40, 12, 192);
  ui::Desktop desktop(dev);
  CWnd wnd;
  ASSERT_TRUE(wnd.Create(WS_POPUP, CString(), CRect(0, 0, 60, 20), nullptr, 0));
  // A window scales by the density of the device, here 192 / 96 = 2.
  EXPECT_EQ(ui::ScaleX(70, &wnd), 140);
  EXPECT_EQ(ui::ScaleY(20, &wnd), 40);
}

// A control that logs what reaches it and what its parent reflects to it.
class LoggingEdit : public CEdit {
 public:
  std::vector<UINT> reflected;

 protected:
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM, LRESULT*) override {
    if (message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE) {
      reflected.push_back(EN_CHANGE);
      return TRUE;  // the parent never sees EN_CHANGE
    }
    // Other notifications, such as EN_SETFOCUS, go on to the parent's handlers.
    return FALSE;
  }
};

class TestDialog : public CDialog {
 public:
  explicit TestDialog(const ui::DialogTemplate* t) : CDialog(t) {}
  LoggingEdit m_edit;
  CString m_strName;
  std::vector<UINT> parentSaw;
  int okCount = 0;
  // Optional hook, run once the dialog window exists, so a test can create children in it.
  std::function<void(TestDialog&)> onInit;

 protected:
  void DoDataExchange(CDataExchange* pDX) override {
    // Binding comes before the text transfer, so that m_edit already receives the EN_CHANGE which
    // setting the text causes.
    DDX_Control(pDX, 100, m_edit);
    DDX_Text(pDX, 100, m_strName);
  }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    MapCommandNotify(100, EN_SETFOCUS, [this] { parentSaw.push_back(EN_SETFOCUS); });
    // Expected never to run for control 100, because LoggingEdit consumes EN_CHANGE. An entry in
    // parentSaw would reveal a leak.
    MapCommandNotify(100, EN_CHANGE, [this] { parentSaw.push_back(EN_CHANGE); });
    if (onInit) onInit(*this);
    return TRUE;
  }
  void OnOK() override {
    ++okCount;
    // The base call copies the control text back into m_strName and closes with IDOK.
    CDialog::OnOK();
  }
};

using Dispatch = UiTest;

TEST_F(Dispatch, BoundControlIsTheMemberAndDdxRoundTrips) {
  tpl.items = {Item(ui::kEditClass, 100, 4, 4, 60, 12, WS_BORDER | ES_AUTOHSCROLL),
               Item(ui::kEditClass, 101, 4, 20, 60, 12, WS_BORDER)};
  TestDialog dlg(&tpl);
  dlg.m_strName = u"ab";
  dev.Type("c").Then([&] {
    EXPECT_EQ(dlg.GetDlgItem(100), &dlg.m_edit);
    EXPECT_EQ(CWnd::GetFocus(), &dlg.m_edit);  // first control in template order
    EXPECT_EQ(dlg.m_edit.GetWindowTextString(), CString(u"abc"));
    // Reflection: the edit took EN_CHANGE, the parent saw only EN_SETFOCUS.
    EXPECT_EQ(dlg.m_edit.reflected.size(), 2u);  // set by DDX, then typed
    EXPECT_EQ(dlg.parentSaw, std::vector<UINT>{EN_SETFOCUS});
    EXPECT_NE(dlg.GetDlgItem(101), nullptr);
    // Control 101 has no bound member, yet it still comes back as an object of the matching class.
    EXPECT_NE(dynamic_cast<CEdit*>(dlg.GetDlgItem(101)), nullptr);
  });
  dev.Key(VK_RETURN);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.okCount, 1);
  EXPECT_EQ(dlg.m_strName, CString(u"abc"));
  EXPECT_EQ(dlg.m_edit.m_hWnd, nullptr);  // destroyed with the dialog, not deleted
}

TEST_F(Dispatch, BackKeyCancelsAndDownMovesFocusInTemplateOrder) {
  tpl.items = {Item(ui::kStaticClass, 0, 0, 0, 40, 8, SS_LEFT, u"Name"), Item(ui::kEditClass, 100, 4, 8, 60, 12),
               Item(ui::kEditClass, 101, 4, 24, 60, 12), Item(ui::kEditClass, 102, 4, 40, 60, 12)};
  TestDialog dlg(&tpl);
  // Focus starts on edit 100 because the static label is passed over, so one Down reaches 101.
  dev.Key(VK_DOWN).Then([&] { EXPECT_EQ(CWnd::GetFocus(), dlg.GetDlgItem(101)); });
  dev.Key(VK_DOWN).Key(VK_DOWN).Then([&] { EXPECT_EQ(CWnd::GetFocus(), dlg.GetDlgItem(102)); });  // stops at the end
  dev.Key(VK_TAB).Then([&] { EXPECT_EQ(CWnd::GetFocus(), dlg.GetDlgItem(100)); });                // Tab wraps
  dev.Key(VK_TAB, ui::kModShift).Then([&] { EXPECT_EQ(CWnd::GetFocus(), dlg.GetDlgItem(102)); });
  dev.Key(VK_UP).Then([&] { EXPECT_EQ(CWnd::GetFocus(), dlg.GetDlgItem(101)); });
  dev.Key(VK_ESCAPE);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(dlg.okCount, 0);
}

TEST_F(Dispatch, ScriptRunningDryEndsTheLoop) {
  allowDry = true;
  TestDialog dlg(&tpl);
  // With no input queued, the loop ends with IDABORT instead of waiting.
  EXPECT_EQ(dlg.DoModal(), IDABORT);
  EXPECT_TRUE(dev.RanDry());
  TestDialog again(&tpl);
  EXPECT_EQ(again.DoModal(), IDABORT);  // later loops end at once
}

TEST_F(Dispatch, MissingTemplateFails) {
  CDialog dlg(424242u);
  EXPECT_EQ(dlg.DoModal(), -1);
}

TEST_F(Dispatch, ScreenHasCaptionSoftKeysAndBusyMark) {
  ui::Resources::Get().AddMenu(9001, {{{CString(u"Menu"), 0, {{CString(u"One [ 1 ]"), 501, {}, false}}, false},
                                       {CString(u"Exit"), 502, {}, false}}});
  TestDialog dlg(&tpl);
  CCommandBar bar;
  dlg.onInit = [&](TestDialog& d) {
    // The bar needs a live parent window, hence the hook. A failed ASSERT leaves only this lambda,
    // and the dialog still runs.
    ASSERT_TRUE(bar.Create(&d));
    ASSERT_TRUE(bar.InsertMenuBar(9001));
    EXPECT_FALSE(CCommandBar().InsertMenuBar(9001));  // not created
  };
  dev.Then([&] {
    EXPECT_EQ(dev.Row(0), " Quorva");
    EXPECT_EQ(dev.Row(11), "F1 Menu                          Exit F2");
    EXPECT_EQ(dev.CellAt(0, 11).bg, ui::kButtonFaceColor);
    // The busy mark lasts as long as this object, so it is gone when the next callback looks.
    CWaitCursor wait;
    EXPECT_NE(dev.Row(0).find("[busy]"), std::string::npos) << dev.Row(0);
    EXPECT_TRUE(dev.Busy());
  });
  dev.Then([&] { EXPECT_EQ(dev.Row(0).find("[busy]"), std::string::npos); });
  dev.Click(39, 11);  // right soft key: Exit
  int exitCount = 0;
  // Mapping after the click is queued is fine, since the click is only played inside DoModal.
  dlg.MapCommand(502, [&] {
    ++exitCount;
    dlg.EndDialog(IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(exitCount, 1);
}

TEST_F(Dispatch, ResizeReachesTheDialogAsWmSize) {
  class SizeDialog : public CDialog {
   public:
    using CDialog::CDialog;
    std::vector<CSize> sizes;

   protected:
    void OnSize(UINT, int cx, int cy) override { sizes.emplace_back(cx, cy); }
  } dlg(&tpl);
  dev.Resize(50, 20).Then([&] { EXPECT_EQ(dev.Screen().Width(), 50); }).Key(VK_ESCAPE);
  dlg.DoModal();
  ASSERT_EQ(dlg.sizes.size(), 2u);
  EXPECT_EQ(dlg.sizes[0], CSize(240, 200));  // 40 x (12 - 2) cells
  // 50 * 6 = 300 and (20 - 2) * 20 = 360, as the caption and soft key rows are not part of the
  // dialog's area.
  EXPECT_EQ(dlg.sizes[1], CSize(300, 360));
}

}  // namespace

// The scroll bar, the date and time picker, the arrow-key rule of dialogs,
// a form of editors scrolled inside its parent, and the mouse wheel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/datetime.h"
#include "platform/ui/edit.h"
#include "platform/ui/scrollbar.h"
#include "ui_fixture.h"

namespace {

// Records WM_VSCROLL codes from its bar.
class BarHost : public CDialog {
 public:
  explicit BarHost(const ui::DialogTemplate* t) : CDialog(t) {}
  CScrollBar bar;
  std::vector<UINT> codes;

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    bar.Create(WS_CHILD | WS_VISIBLE | SBS_VERT, CRect(60, 0, 68, 120), this, 5);
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMax = 99;
    info.nPage = 25;
    info.nPos = 0;
    bar.SetScrollInfo(&info);
    return TRUE;
  }
  void OnVScroll(UINT code, UINT, CWnd* from) override {
    if (from == &bar) codes.push_back(code);
  }
};

using ScrollBars = UiTest;

TEST_F(ScrollBars, RangePageAndPositionClampAndTheBarIsOneColumn) {
  BarHost host(&tpl);
  dev.Then([&] {
    EXPECT_EQ(host.bar.GetScrollLimit(), 75);  // 99 - 25 + 1
    EXPECT_EQ(host.bar.SetScrollPos(500), 0);  // returns the old position
    EXPECT_EQ(host.bar.GetScrollPos(), 75);
    host.bar.SetScrollPos(-3);
    EXPECT_EQ(host.bar.GetScrollPos(), 0);
    // Six rows: arrows at the ends, a thumb of a quarter of the track at the top.
    std::vector<std::string> column;
    for (int y = 1; y <= 6; ++y) column.push_back(dev.Row(y).substr(dev.Row(y).size() - 3));
    EXPECT_EQ(column, (std::vector<std::string>{"▲", "█", "░", "░", "░", "▼"}));
    EXPECT_EQ(dev.Row(1), std::string(10, ' ') + "▲") << "one cell, at x 60..68";
    host.bar.SetScrollPos(75);
  });
  dev.Then([&] {
    desktop.Refresh();
    EXPECT_EQ(dev.Row(5), std::string(10, ' ') + "█");
  });
  // Arrow, track above and below the thumb; each click ends with SB_ENDSCROLL.
  dev.Click(10, 1).Click(10, 2).Click(10, 6).Then([&] {
    EXPECT_EQ(host.codes,
              (std::vector<UINT>{SB_LINEUP, SB_ENDSCROLL, SB_PAGEUP, SB_ENDSCROLL, SB_LINEDOWN, SB_ENDSCROLL}));
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL;
    info.nMax = 10;
    info.nPage = 11;
    host.bar.SetScrollInfo(&info);
    EXPECT_FALSE(host.bar.CanScroll());
    EXPECT_EQ(host.bar.GetScrollPos(), 0);
    host.codes.clear();
  });
  // Nothing to scroll: drawn disabled, clicks do nothing.
  dev.Click(10, 1).Then([&] {
    EXPECT_TRUE(host.codes.empty());
    EXPECT_EQ(dev.CellAt(10, 1).fg, ui::kGrayTextColor);
    EXPECT_EQ(dev.Row(2), std::string(10, ' ') + "░");
  });
  dev.Key(VK_ESCAPE);
  host.DoModal();
}

SYSTEMTIME Time(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(y), t.wMonth = static_cast<WORD>(mo), t.wDay = static_cast<WORD>(d);
  t.wHour = static_cast<WORD>(h), t.wMinute = static_cast<WORD>(mi), t.wSecond = static_cast<WORD>(s);
  return t;
}

using Pickers = UiTest;

TEST_F(Pickers, FormatLettersShowTheTime) {
  struct {
    const char16_t* format;
    SYSTEMTIME time;
    const char* shown;
  } cases[] = {
      {u"dd-MMM-yyyy hh:mm tt", Time(2010, 12, 31, 23, 59), "31-Dec-2010 11:59 PM"},
      {u"hh:mm tt", Time(2002, 1, 1, 14, 5), "02:05 PM"},
      {u"hh:mm tt", Time(2002, 1, 1, 0, 7), "12:07 AM"},
      {u"dd-MMMM-yyyy", Time(2007, 3, 5), "05-March-2007"},
      {u"d/M/yy H:m:s t", Time(2024, 2, 9, 7, 3, 4), "9/2/24 7:3:4 A"},
      {u"dddd d 'of' MMMM", Time(2024, 2, 29), "Thursday 29 of February"},
  };
  for (const auto& c : cases) {
    CDateTimeCtrl picker;
    ASSERT_TRUE(picker.Create(WS_VISIBLE, CString(), CRect(0, 0, 240, 20), nullptr, 0));
    picker.SetFormat(c.format);
    ASSERT_TRUE(picker.SetTime(&c.time));
    EXPECT_EQ(picker.GetText().ToUtf8(), c.shown) << c.shown;
    EXPECT_EQ(picker.GetWindowTextString().ToUtf8(), c.shown);
  }
  CDateTimeCtrl picker;
  picker.Create(WS_VISIBLE, CString(), CRect(0, 0, 240, 20), nullptr, 0);
  SYSTEMTIME bad = Time(2023, 2, 29), kept;
  picker.GetTime(kept);
  EXPECT_FALSE(picker.SetTime(&bad));
  SYSTEMTIME now;
  EXPECT_EQ(picker.GetTime(now), static_cast<DWORD>(GDT_VALID));
  EXPECT_EQ(now.wDay, kept.wDay);
  EXPECT_EQ(picker.GetText().GetLength(), 10);  // the default short date: yyyy-MM-dd
}

TEST_F(Pickers, ArrowsMoveAndStepPartsAndDigitsType) {
  CDateTimeCtrl picker;
  picker.Create(WS_VISIBLE | WS_BORDER, CString(), CRect(0, 20, 240, 40), nullptr, 0);
  picker.SetFormat(u"dd-MMM-yyyy hh:mm tt");
  SYSTEMTIME start = Time(2024, 1, 31, 11, 30);
  picker.SetTime(&start);
  picker.SetFocus();
  auto press = [&](UINT vk) {
    picker.SendMessage(WM_KEYDOWN, vk);
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) picker.SendMessage(WM_CHAR, vk);
    picker.SendMessage(WM_KEYUP, vk);
  };
  press(VK_UP);
  EXPECT_EQ(picker.GetText().ToUtf8(), "01-Jan-2024 11:30 AM");
  press(VK_DOWN), press(VK_RIGHT), press(VK_UP);  // back to the 31st, then February: the day follows the month
  EXPECT_EQ(picker.GetText().ToUtf8(), "29-Feb-2024 11:30 AM");
  press(VK_RIGHT), press(VK_DOWN);  // 2023 has no 29 February
  EXPECT_EQ(picker.GetText().ToUtf8(), "28-Feb-2023 11:30 AM");
  press(VK_RIGHT), press(VK_UP);  // 11 AM to 12 PM: the hour stays in its half of the day
  EXPECT_EQ(picker.GetText().ToUtf8(), "28-Feb-2023 12:30 AM");
  press(VK_RIGHT), press(VK_RIGHT), press('P');
  EXPECT_EQ(picker.GetText().ToUtf8(), "28-Feb-2023 12:30 PM");
  press(VK_RIGHT);  // no part after AM/PM
  press(VK_LEFT), press('4'), press('5');
  EXPECT_EQ(picker.GetText().ToUtf8(), "28-Feb-2023 12:45 PM");
  press(VK_LEFT), press('1'), press('3');  // 13 is no 12-hour hour: starts again at 3
  EXPECT_EQ(picker.GetText().ToUtf8(), "28-Feb-2023 03:45 PM");
  press(VK_LEFT), press('2'), press('0');  // a year shows as typed until it is one
  EXPECT_EQ(picker.GetText().ToUtf8(), "28-Feb-20 03:45 PM");
  press('2'), press('8');
  SYSTEMTIME t;
  picker.GetTime(t);
  EXPECT_EQ(std::vector<int>({t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute}), std::vector<int>({2028, 2, 28, 15, 45}));
  press(VK_LEFT), press('1'), press('2');  // a month name part takes the month's number
  press(VK_LEFT), press('3'), press('1');
  EXPECT_EQ(picker.GetText().ToUtf8(), "31-Dec-2028 03:45 PM");
  EXPECT_EQ(picker.SendMessage(WM_GETDLGCODE, VK_UP) & DLGC_WANTARROWS, static_cast<LRESULT>(DLGC_WANTARROWS));
  // The focused part is highlighted on screen.
  desktop.PushTopLevel(&picker);
  desktop.Refresh(true);
  EXPECT_EQ(dev.Row(1), "[31-Dec-2028 03:45 PM                  ]");
  EXPECT_EQ(dev.CellAt(1, 1).bg, ui::kHighlightColor);
  EXPECT_EQ(dev.CellAt(4, 1).bg, ui::kWindowColor);
}

TEST_F(Pickers, NoTimeShowsNothingUntilAKeyChangesAPart) {
  CDateTimeCtrl picker;
  picker.Create(WS_VISIBLE | WS_BORDER, CString(), CRect(0, 20, 240, 40), nullptr, 0);
  picker.SetFormat(u"dd-MMM-yyyy");
  SYSTEMTIME start = Time(2024, 1, 31), t = Time(1999, 9, 9);
  picker.SetTime(&start);
  EXPECT_TRUE(picker.SendMessage(DTM_SETSYSTEMTIME, GDT_NONE, 0));
  EXPECT_EQ(picker.GetTime(t), static_cast<DWORD>(GDT_NONE));
  EXPECT_EQ(t.wYear, 1999) << "nothing is written";
  EXPECT_EQ(picker.GetText().ToUtf8(), "");
  desktop.PushTopLevel(&picker);
  desktop.Refresh(true);
  EXPECT_EQ(dev.Row(1), "[" + std::string(38, ' ') + "]");
  picker.SetFocus();
  picker.SendMessage(WM_KEYDOWN, VK_RIGHT);  // moving between parts changes nothing
  EXPECT_EQ(picker.GetTime(t), static_cast<DWORD>(GDT_NONE));
  picker.SendMessage(WM_KEYDOWN, VK_UP);  // the month steps from the time held before
  EXPECT_EQ(picker.GetTime(t), static_cast<DWORD>(GDT_VALID));
  EXPECT_EQ(picker.GetText().ToUtf8(), "29-Feb-2024");
  picker.SendMessage(DTM_SETSYSTEMTIME, GDT_NONE, 0);
  picker.SendMessage(WM_CHAR, '3');  // a typed number counts as a change too
  EXPECT_EQ(picker.GetTime(t), static_cast<DWORD>(GDT_VALID));
  EXPECT_EQ(picker.GetText().ToUtf8(), "29-Mar-2024");
  picker.SetTime(&start);
  EXPECT_EQ(picker.GetTime(t), static_cast<DWORD>(GDT_VALID));
  EXPECT_EQ(picker.GetText().ToUtf8(), "31-Jan-2024");
}

// A control that wants Up and Down, beside one that does not: who sees which
// half of an arrow key.
class ArrowLog : public CEdit {
 public:
  std::vector<std::pair<UINT, UINT>> seen;  // (message, key)
  bool wantArrows = false;

 protected:
  UINT OnGetDlgCode(UINT vk) override { return CEdit::OnGetDlgCode(vk) | (wantArrows ? DLGC_WANTARROWS : 0); }
  void OnKeyDown(UINT vk, UINT r, UINT f) override {
    seen.emplace_back(WM_KEYDOWN, vk);
    CEdit::OnKeyDown(vk, r, f);
  }
  void OnKeyUp(UINT vk, UINT, UINT) override { seen.emplace_back(WM_KEYUP, vk); }
};

class ArrowHost : public CDialog {
 public:
  explicit ArrowHost(const ui::DialogTemplate* t) : CDialog(t) {}
  ArrowLog plain, wanting;

 protected:
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Control(pDX, 100, plain);
    DDX_Control(pDX, 101, wanting);
  }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    wanting.wantArrows = true;
    return TRUE;
  }
};

using ArrowRule = UiTest;

TEST_F(ArrowRule, TheDialogTakesBothHalvesUnlessTheControlWantsArrows) {
  tpl.items = {Item(ui::kEditClass, 100, 0, 0, 60, 8), Item(ui::kEditClass, 101, 0, 16, 60, 8)};
  ArrowHost host(&tpl);
  dev.Key(VK_DOWN).Then([&] {
    EXPECT_TRUE(host.wanting.HasFocus());
    EXPECT_TRUE(host.plain.seen.empty()) << "neither the press nor the release";
    EXPECT_TRUE(host.wanting.seen.empty()) << "the release of a key that moved the focus goes nowhere";
  });
  dev.Key(VK_UP).Key(VK_LEFT).Then([&] {
    using P = std::pair<UINT, UINT>;
    EXPECT_EQ(host.wanting.seen,
              (std::vector<P>{{WM_KEYDOWN, VK_UP}, {WM_KEYUP, VK_UP}, {WM_KEYDOWN, VK_LEFT}, {WM_KEYUP, VK_LEFT}}));
    EXPECT_TRUE(host.wanting.HasFocus());
  });
  dev.Key(VK_ESCAPE);
  host.DoModal();
}

// A parent that scrolls a column of editors and moves between them on the
// editors' forwarded key releases, as the record form does.
class Column : public CWnd {
 public:
  std::vector<std::unique_ptr<CEdit>> edits;
  int current = 0;
  int offset = 0;
  std::vector<UINT> releases;

  void Build(int count) {
    for (int i = 0; i < count; ++i) {
      auto edit = std::make_unique<Forwarder>();
      edit->Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CString::Format("line %d", i), CRect(), this, 0);
      edits.push_back(std::move(edit));
    }
    Layout();
  }
  void Layout() {
    for (size_t i = 0; i < edits.size(); ++i)
      edits[i]->MoveWindow(0, static_cast<int>(i) * 20 - offset, m_rect.Width(), 20);
  }

 protected:
  class Forwarder : public CEdit {
   protected:
    UINT OnGetDlgCode(UINT vk) override { return CEdit::OnGetDlgCode(vk) | DLGC_WANTARROWS; }
    void OnKeyUp(UINT vk, UINT, UINT) override { GetParent()->SendMessage(WM_KEYUP, vk); }
  };
  void OnKeyUp(UINT vk, UINT, UINT) override {
    releases.push_back(vk);
    int next = current + (vk == VK_DOWN) - (vk == VK_UP);
    if (next < 0 || next >= static_cast<int>(edits.size())) return;
    current = next;
    if (current * 20 - offset >= m_rect.Height()) offset += 20;
    if (current * 20 - offset < 0) offset -= 20;
    Layout();
    edits[static_cast<size_t>(current)]->SetFocus();
  }
};

class ColumnHost : public CDialog {
 public:
  explicit ColumnHost(const ui::DialogTemplate* t) : CDialog(t) {}
  Column column;

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    column.Create(WS_CHILD | WS_VISIBLE, CString(), CRect(0, 20, 120, 80), this, 0);
    column.Build(6);
    column.edits[0]->SetFocus();
    return TRUE;
  }
};

TEST_F(ArrowRule, AScrolledFormOfEditorsGetsEveryReleaseAndDrawsInsideItsParent) {
  ColumnHost host(&tpl);
  dev.Keys({VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN}).Then([&] {
    EXPECT_EQ(host.column.releases, (std::vector<UINT>{VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN}));
    EXPECT_TRUE(host.column.edits[4]->HasFocus());
    EXPECT_EQ(host.column.offset, 40);
    // Three rows of the column show (rows 2 to 4); the edits above stay clipped away.
    EXPECT_EQ(dev.Row(1), "");
    EXPECT_EQ(dev.Row(2), "[line 2            ]");
    EXPECT_EQ(dev.Row(4), "[line 4            ]");
    EXPECT_EQ(dev.Row(5), "");
  });
  dev.Keys({VK_UP, VK_UP, VK_UP}).Then([&] {
    EXPECT_EQ(host.column.offset, 20);
    EXPECT_EQ(dev.Row(2), "[line 1            ]");
  });
  dev.Key(VK_ESCAPE);
  host.DoModal();
}

// The wheel goes to the window under the pointer, then up its parents; when
// nobody takes it, it is the arrow key of its direction.
class WheelTaker : public CWnd {
 public:
  bool take = false;
  int notches = 0;

 protected:
  BOOL OnMouseWheel(UINT, short delta, CPoint) override {
    if (take) notches += delta / WHEEL_DELTA;
    return take;
  }
};

class WheelHost : public CDialog {
 public:
  explicit WheelHost(const ui::DialogTemplate* t) : CDialog(t) {}
  WheelTaker outer, inner;
  ArrowLog edit;

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    outer.Create(WS_CHILD | WS_VISIBLE, CString(), CRect(0, 0, 120, 100), this, 0);
    inner.Create(WS_CHILD | WS_VISIBLE, CString(), CRect(0, 0, 60, 40), &outer, 0);
    edit.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CString(), CRect(0, 120, 60, 140), this, 0);
    edit.wantArrows = true;
    edit.SetFocus();
    return TRUE;
  }
};

TEST_F(ArrowRule, TheWheelGoesUnderThePointerThenUpThenBecomesKeys) {
  WheelHost host(&tpl);
  host.outer.take = true;
  dev.Wheel(2, 1, 2).Wheel(15, 3, -1).Then([&] {
    EXPECT_EQ(host.outer.notches, 1);  // the inner window passed both on
    host.outer.take = false;
    host.inner.take = true;
  });
  dev.Wheel(2, 1, -3).Then([&] {
    EXPECT_EQ(host.inner.notches, -3);
    host.inner.take = false;
  });
  dev.Wheel(2, 1, -2).Then([&] {
    using P = std::pair<UINT, UINT>;
    EXPECT_EQ(host.edit.seen,
              (std::vector<P>{{WM_KEYDOWN, VK_DOWN}, {WM_KEYUP, VK_DOWN}, {WM_KEYDOWN, VK_DOWN}, {WM_KEYUP, VK_DOWN}}));
  });
  dev.Key(VK_ESCAPE);
  host.DoModal();
}

}  // namespace

/*
 * Shows a modal message box and returns the id of the answer chosen with the keys. Both public
 * entry points end in RunMessageBox, which puts the box on its stack, sizes it to its text, makes
 * it the focused top-level window and runs a nested loop until a key handler records a result. The
 * message type alone decides the soft-key labels, what each key answers and the mark put before
 * the text. Text too tall for the box scrolls, and painting and scrolling share the same wrapped
 * line count.
 */
#include "platform/ui/msgbox.h"

#include <algorithm>

#include "platform/ui/app.h"
#include "platform/ui/desktop.h"

namespace {

class MessageBoxWnd : public CWnd {
 public:
  MessageBoxWnd(CString text, CString caption, UINT type)
      : m_text(std::move(text)), m_caption(std::move(caption)), m_type(type) {}

  // Needs a current desktop. The width is the text plus 4 cells, at least 20 but leaving 2 screen
  // columns free. On 40 columns a 100-cell text wants 104, gets 38 and wraps at 34. The height is
  // the wrapped lines plus 2, cut to the rows available, and that cut is what makes scrolling
  // necessary.
  CRect Layout(const CRect& area) const {
    int cols = area.Width() / ui::kCellWidth, rows = area.Height() / ui::kCellHeight;
    int w = std::min(std::max(ui::TextCells(Body()) + 4, 20), std::max(cols - 2, 1));
    // DT_CALCRECT only measures, so the const_cast does not lead to a write to the screen, and the
    // empty clip does no harm.
    CDC probe(const_cast<ui::Surface&>(ui::Desktop::Current()->Screen()), {0, 0}, {});
    CRect measure(0, 0, (w - 4) * ui::kCellWidth, 0);
    int h = probe.DrawText(Body(), measure, DT_WORDBREAK | DT_CALCRECT) / ui::kCellHeight + 2;
    h = std::min(h, rows);
    int x = (cols - w) / 2, y = (rows - h) / 2;
    return CRect(x * ui::kCellWidth, area.top + y * ui::kCellHeight, (x + w) * ui::kCellWidth,
                 area.top + (y + h) * ui::kCellHeight);
  }
  void OnScreenResized(const CRect& area) override { MoveWindow(Layout(area)); }
  CString GetCaption() const override { return m_caption; }
  bool GetSoftKeys(CString& left, CString& right) const override {
    switch (m_type & MB_TYPEMASK) {
      case MB_YESNO:
      case MB_YESNOCANCEL: left = u"Yes", right = u"No"; break;
      case MB_OKCANCEL: left = u"OK", right = u"Cancel"; break;
      default: left = u"OK", right = CString(); break;
    }
    return true;
  }

  bool m_done = false;
  // Stays IDABORT until Finish stores an answer.
  int m_result = IDABORT;

 protected:
  void OnPaint(CDC& dc) override {
    CRect client;
    GetClientRect(&client);
    ui::PaintPopupBox(dc, client);
    CRect text = client;
    text.DeflateRect(2 * ui::kCellWidth, ui::kCellHeight);
    const int shown = VisibleLines(), total = TotalLines();
    // A resize can rewrap the text into fewer lines, so the old scroll position is brought back
    // into range before it is used.
    m_nTop = std::clamp(m_nTop, 0, std::max(total - shown, 0));
    // The lines above the box are drawn outside the text's own clip.
    CRect clip = text;
    // The clip is in surface coordinates while the text rectangle is in client ones, hence the
    // shift by the origin before intersecting.
    clip.OffsetRect(dc.GetOrigin().x, dc.GetOrigin().y);
    clip.IntersectRect(clip, dc.GetClip());
    CDC textDc(dc.GetSurface(), dc.GetOrigin(), clip, dc.GetDeviceCaps(LOGPIXELSX), dc.GetDeviceCaps(LOGPIXELSY));
    CRect lines = text;
    // Moves the whole body up by the scrolled lines; the clip then hides what lies above and below
    // the box.
    lines.OffsetRect(0, -m_nTop * ui::kCellHeight);
    lines.bottom = lines.top + total * ui::kCellHeight;
    textDc.DrawText(Body(), lines, DT_LEFT | DT_WORDBREAK);
    if (total > shown) PaintScrollBar(dc, client, shown, total);
  }

  void OnKeyDown(UINT vk, UINT, UINT) override {
    UINT kind = m_type & MB_TYPEMASK;
    bool yesNo = kind == MB_YESNO || kind == MB_YESNOCANCEL;
    int left = yesNo ? IDYES : IDOK;
    int right = yesNo ? IDNO : (kind == MB_OKCANCEL ? IDCANCEL : 0);
    // Back picks the least committing answer: No for Yes/No, but Cancel for Yes/No/Cancel, where
    // No is a separate choice on the right key.
    int back = kind == MB_YESNO ? IDNO : (kind == MB_OK ? IDOK : IDCANCEL);
    switch (vk) {
      // A text taller than the box scrolls.
      case VK_UP: return ScrollTo(m_nTop - 1);
      case VK_DOWN: return ScrollTo(m_nTop + 1);
      // A page keeps one line of the previous view: with 10 lines visible it moves 9, and it moves
      // at least 1.
      case VK_PRIOR: return ScrollTo(m_nTop - std::max(VisibleLines() - 1, 1));
      case VK_NEXT: return ScrollTo(m_nTop + std::max(VisibleLines() - 1, 1));
      case VK_HOME: return ScrollTo(0);
      // Deliberately past the last valid top line; ScrollTo clamps it.
      case VK_END: return ScrollTo(TotalLines());
      case VK_RETURN:
        // A question whose Yes cannot be taken back makes No its default.
        if ((m_type & MB_DEFMASK) == MB_DEFBUTTON2 && right) return Finish(right);
        return Finish(left);
      case VK_F1: return Finish(left);
      case VK_F2:
        if (right) Finish(right);
        return;
      case VK_BACK:
      case VK_ESCAPE: return Finish(back);
      case 'Y':
        if (yesNo) Finish(IDYES);
        return;
      case 'N':
        if (yesNo) Finish(IDNO);
        return;
      default: return;
    }
  }

 private:
  // The mark is part of the measured text, so layout, line count and painting must all use this
  // and not m_text.
  CString Body() const {
    switch (m_type & MB_ICONMASK) {
      case MB_ICONHAND: return CString(u"(X) ") + m_text;
      case MB_ICONQUESTION: return CString(u"(?) ") + m_text;
      case MB_ICONEXCLAMATION: return CString(u"(!) ") + m_text;
      case MB_ICONASTERISK: return CString(u"(i) ") + m_text;
      default: return m_text;
    }
  }
  int VisibleLines() const { return std::max(m_rect.Height() / ui::kCellHeight - 2, 0); }
  // The lines of the body wrapped to the box's text width.
  int TotalLines() const {
    CDC probe(const_cast<ui::Surface&>(ui::Desktop::Current()->Screen()), {0, 0}, {});
    // Takes off the same 4 cells as Layout, so the lines counted here match those the box was
    // sized for.
    CRect measure(0, 0, std::max(m_rect.Width() - 4 * ui::kCellWidth, 0), 0);
    return probe.DrawText(Body(), measure, DT_WORDBREAK | DT_CALCRECT) / ui::kCellHeight;
  }
  void ScrollTo(int top) {
    const int clamped = std::clamp(top, 0, std::max(TotalLines() - VisibleLines(), 0));
    if (clamped == m_nTop) return;
    m_nTop = clamped;
    Invalidate();
  }
  // In the blank column inside the right frame: arrows at the ends, the
  // thumb where the shown lines stand in the whole.
  void PaintScrollBar(CDC& dc, const CRect& client, int shown, int total) const {
    const int x = client.right - 2 * ui::kCellWidth;
    const int track = std::max(shown - 2, 0);
    // With 10 of 20 lines shown, the track is 8 cells between the arrows and the thumb 8 * 10 / 20
    // = 4. At the last top line, 10, it starts at (8 - 4) * 10 / 10 = 4 and so ends on the track's
    // last cell.
    const int length = track > 0 ? std::clamp(track * shown / total, 1, track) : 0;
    const int first = total > shown && track > length ? (track - length) * m_nTop / (total - shown) : 0;
    for (int i = 0; i < shown; ++i) {
      const char16_t* glyph = u"░";
      COLORREF fg = ui::kGrayTextColor;
      if (i == 0) {
        glyph = u"▲", fg = ui::kTextColor;
      } else if (i == shown - 1) {
        glyph = u"▼", fg = ui::kTextColor;
      } else if (i - 1 >= first && i - 1 < first + length) {
        glyph = u"█", fg = ui::kTextColor;
      }
      dc.SetTextColor(fg);
      dc.SetBkColor(ui::kWindowColor);
      const int y = (i + 1) * ui::kCellHeight;
      dc.DrawText(CString(glyph), CRect(x, y, x + ui::kCellWidth, y + ui::kCellHeight), DT_LEFT | DT_SINGLELINE);
    }
    dc.SetTextColor(ui::kTextColor);
  }
  // Only records the answer; the box stays alive until the modal loop sees m_done and
  // RunMessageBox destroys it.
  void Finish(int result) {
    m_result = result;
    m_done = true;
  }

  CString m_text;
  CString m_caption;
  UINT m_type;
  int m_nTop = 0;  // the first line of the body shown
};

}  // namespace

namespace ui {

int RunMessageBox(const CString& text, const CString& caption, UINT type, CWnd* /*owner*/) {
  Desktop* desktop = Desktop::Current();
  if (!desktop || desktop->InputEnded()) return IDABORT;
  CString shownCaption = caption.IsEmpty() ? CString(u"Error") : caption;
  MessageBoxWnd box(text, shownCaption, type);
  if (!box.Create(WS_POPUP | WS_VISIBLE, CString(), box.Layout(desktop->DialogArea()), nullptr, 0)) return IDABORT;
  desktop->PushTopLevel(&box);
  CWnd* previous = desktop->SetFocus(&box);
  desktop->Device().MessageBoxShown({text, shownCaption, type});
  desktop->RunModalLoop([&] { return box.m_done; });
  // The loop can also end because input ran out, with no answer given.
  int result = box.m_done ? box.m_result : IDABORT;
  box.DestroyWindow();
  // The window that had the focus may have been destroyed while the loop ran, so it is checked
  // before the focus goes back.
  if (previous && desktop->IsLive(previous)) desktop->SetFocus(previous);
  return result;
}

}  // namespace ui

int MessageBox(HWND owner, const CString& text, const CString& caption, UINT type) {
  return ui::RunMessageBox(text, caption, type, owner);
}

int AfxMessageBox(const CString& text, UINT type) {
  CWinApp* app = AfxGetApp();
  // Without an application object a fixed caption is used.
  return ui::RunMessageBox(text, app ? app->m_pszAppName : CString(u"Quorva"), type, nullptr);
}

/*
 * Keeps a range, a page size and a position, and turns clicks into scroll requests for the parent.
 * The setting messages store new values and then pass the position through Clamp, which relies on
 * GetScrollLimit. Painting and hit testing both work in whole screen cells and both call Thumb
 * with the track length, so a click is judged against the same layout that was drawn. A click does
 * not change the position: Scroll tells the parent, which is expected to set it.
 */
#include "platform/ui/scrollbar.h"

#include <algorithm>

// A page of 0 counts as 1. With range 0 to 99, a page of 10 gives 90 and a page of 0 gives 99. A
// page larger than the range would fall below m_nMin, so the result is raised to it, which also
// keeps the bounds in Clamp in the order std::clamp requires.
int CScrollBar::GetScrollLimit() const {
  int limit = m_nMax - std::max(static_cast<int>(m_nPage), 1) + 1;
  return std::max(limit, m_nMin);
}

int CScrollBar::Clamp(int pos) const { return std::clamp(pos, m_nMin, GetScrollLimit()); }

void CScrollBar::SetScrollRange(int min, int max, BOOL redraw) {
  SCROLLINFO info;
  // Only the range is named in the mask, so the unset page and position fields are not read.
  info.fMask = SIF_RANGE;
  info.nMin = min;
  info.nMax = max;
  SetScrollInfo(&info, redraw);
}

LRESULT CScrollBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case SBM_SETSCROLLINFO: {
      auto* info = reinterpret_cast<SCROLLINFO*>(lParam);
      if (!info) return m_nPos;
      if (info->fMask & SIF_RANGE) m_nMin = info->nMin, m_nMax = std::max(info->nMax, info->nMin);
      if (info->fMask & SIF_PAGE) m_nPage = info->nPage;
      if (info->fMask & SIF_POS) m_nPos = info->nPos;
      // Taken afresh from each call: a call without SIF_DISABLENOSCROLL turns the flag off.
      m_bDisableNoScroll = (info->fMask & SIF_DISABLENOSCROLL) != 0;
      // Clamped last, because the limit depends on the range and page just stored. With range 0 to
      // 49 and page 10, a position of 80 becomes 40.
      m_nPos = Clamp(m_nPos);
      if (wParam) Invalidate();
      return m_nPos;
    }
    case SBM_GETSCROLLINFO: {
      auto* info = reinterpret_cast<SCROLLINFO*>(lParam);
      if (!info) return FALSE;
      if (info->fMask & SIF_RANGE) info->nMin = m_nMin, info->nMax = m_nMax;
      if (info->fMask & SIF_PAGE) info->nPage = m_nPage;
      if (info->fMask & SIF_POS) info->nPos = m_nPos;
      // The thumb is not dragged, so the track position is the position itself.
      if (info->fMask & SIF_TRACKPOS) info->nTrackPos = m_nPos;
      return TRUE;
    }
    case SBM_SETPOS: {
      int old = m_nPos;
      // The cast through the signed type brings a negative position back intact. The reply is the
      // old position, unlike SBM_SETSCROLLINFO, which returns the new one.
      m_nPos = Clamp(static_cast<int>(static_cast<LPARAM>(wParam)));
      if (lParam) Invalidate();
      return old;
    }
    case SBM_GETPOS: return m_nPos;
    case SBM_SETRANGE:
      m_nMin = static_cast<int>(static_cast<LPARAM>(wParam));
      m_nMax = std::max(static_cast<int>(lParam), m_nMin);
      m_nPos = Clamp(m_nPos);
      return m_nPos;
    case SBM_GETRANGE:
      if (wParam) *reinterpret_cast<int*>(wParam) = m_nMin;
      if (lParam) *reinterpret_cast<int*>(lParam) = m_nMax;
      return 0;
    default: return CWnd::WindowProc(message, wParam, lParam);
  }
}

// With range 0 to 99, page 10 and a track of 20 cells, the length is 20 * 10 / 100 = 2. At
// position 45 the first cell is 45 * 18 / 90 = 9, and at the limit of 90 it is 18, so the thumb
// touches the end. CanScroll ensures that span is above zero before the division.
void CScrollBar::Thumb(int track, int& first, int& length) const {
  first = length = 0;
  if (!CanScroll() || track <= 0) return;
  long long range = static_cast<long long>(m_nMax) - m_nMin + 1;
  long long page = std::max<long long>(m_nPage, 1);
  length = static_cast<int>(std::clamp<long long>(track * page / range, 1, track));
  long long span = GetScrollLimit() - m_nMin;
  first = static_cast<int>((m_nPos - m_nMin) * static_cast<long long>(track - length) / span);
}

void CScrollBar::OnPaint(CDC& dc) {
  CRect screen;
  GetWindowRect(&screen);
  CRect cells = ui::CellRect(screen);
  CPoint origin = dc.GetOrigin();
  bool vertical = IsVertical();
  int n = vertical ? cells.Height() : cells.Width();
  if (n <= 0 || cells.IsRectEmpty()) return;
  bool active = CanScroll() && IsWindowEnabled();
  // Nothing to scroll: gone, unless asked to stay as a disabled bar.
  if (!CanScroll() && !m_bDisableNoScroll) {
    dc.FillSolidRect(CRect(0, 0, m_rect.Width(), m_rect.Height()), ui::kWindowColor);
    return;
  }
  COLORREF arrows = active ? ui::kTextColor : ui::kGrayTextColor;
  int first = 0, length = 0;
  if (active) Thumb(n - 2, first, length);
  // One cell column (or row) is the bar, whatever the window's width.
  for (int i = 0; i < n; ++i) {
    int x = vertical ? cells.left : cells.left + i, y = vertical ? cells.top + i : cells.top;
    // Cells lie on the screen grid, so the dc's origin is subtracted to get its own coordinates.
    CRect cell(x * ui::kCellWidth - origin.x, y * ui::kCellHeight - origin.y, (x + 1) * ui::kCellWidth - origin.x,
               (y + 1) * ui::kCellHeight - origin.y);
    const char16_t* glyph;
    COLORREF fg = arrows;
    // A bar of one cell has no room for two arrows and is drawn as track.
    if (i == 0 && n >= 2) {
      glyph = vertical ? u"▲" : u"◀";
    } else if (i == n - 1 && n >= 2) {
      glyph = vertical ? u"▼" : u"▶";
    } else if (length > 0 && i - 1 >= first && i - 1 < first + length) {
      glyph = u"█", fg = ui::kTextColor;
    } else {
      glyph = u"░", fg = ui::kGrayTextColor;
    }
    dc.SetTextColor(fg);
    dc.SetBkColor(ui::kButtonFaceColor);
    dc.DrawText(CString(glyph), cell, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
  }
  dc.SetTextColor(ui::kTextColor);
  dc.SetBkColor(ui::kWindowColor);
}

void CScrollBar::Scroll(UINT code) {
  CWnd* owner = GetParent();
  if (!owner) return;
  UINT message = IsVertical() ? WM_VSCROLL : WM_HSCROLL;
  owner->SendMessage(message, MAKEWPARAM(static_cast<int>(code), GetScrollPos()), reinterpret_cast<LPARAM>(this));
  // The parent's handler may have destroyed this window, in which case the end message is not
  // sent. The object itself must outlive the first call.
  if (m_hWnd)
    owner->SendMessage(message, MAKEWPARAM(static_cast<int>(SB_ENDSCROLL), 0), reinterpret_cast<LPARAM>(this));
}

void CScrollBar::OnLButtonDown(UINT, CPoint pt) {
  if (!CanScroll() || !IsWindowEnabled()) return;
  CRect screen;
  GetWindowRect(&screen);
  CRect cells = ui::CellRect(screen);
  bool vertical = IsVertical();
  int n = vertical ? cells.Height() : cells.Width();
  // The click is in client pixels; adding the window's screen corner gives the grid on which the
  // bar was painted.
  int i =
      vertical ? (screen.top + pt.y) / ui::kCellHeight - cells.top : (screen.left + pt.x) / ui::kCellWidth - cells.left;
  int first = 0, length = 0;
  Thumb(n - 2, first, length);
  if (i <= 0)
    Scroll(SB_LINEUP);
  else if (i >= n - 1)
    Scroll(SB_LINEDOWN);
  else if (i - 1 < first)
    Scroll(SB_PAGEUP);
  else if (i - 1 >= first + length)
    Scroll(SB_PAGEDOWN);
}

// The scroll bar control: SBS_VERT stands in one cell column (an arrow at
// each end, the track with its thumb between), SBS_HORZ in one row. A click
// on an arrow scrolls a line, on the track a page, and the owner hears it as
// WM_VSCROLL (or WM_HSCROLL) with the SB_ code, lParam this control, then
// SB_ENDSCROLL. The bar only reports: the owner moves the position.
//
// Range and page follow the usual rule: the position runs from nMin to
// nMax - nPage + 1 (to nMax with a page of 0). A bar with nothing to scroll
// draws as blank, or, after SIF_DISABLENOSCROLL, as a disabled bar (grey
// arrows, no thumb).
#pragma once

#include "platform/ui/wnd.h"

class CScrollBar : public CWnd {
 public:
  BOOL Create(DWORD style, const CRect& rect, CWnd* parent, UINT id) {
    return CWnd::Create(style, CString(), rect, parent, id);
  }

  // Sets what fMask names; returns the (clamped) position.
  int SetScrollInfo(SCROLLINFO* info, BOOL redraw = TRUE) {
    return static_cast<int>(SendMessage(SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(info)));
  }
  // Fills what fMask names (SIF_ALL by default); FALSE without a window.
  BOOL GetScrollInfo(SCROLLINFO* info, UINT mask = SIF_ALL) {
    info->fMask = mask;
    return static_cast<BOOL>(SendMessage(SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)));
  }
  int SetScrollPos(int pos, BOOL redraw = TRUE) { return static_cast<int>(SendMessage(SBM_SETPOS, pos, redraw)); }
  int GetScrollPos() const { return static_cast<int>(const_cast<CScrollBar*>(this)->SendMessage(SBM_GETPOS)); }
  void SetScrollRange(int min, int max, BOOL redraw = TRUE);
  void GetScrollRange(int* min, int* max) const {
    *min = m_nMin;
    *max = m_nMax;
  }
  // The largest position the range and page allow.
  int GetScrollLimit() const;
  // Whether the range holds more than one position.
  bool CanScroll() const { return GetScrollLimit() > m_nMin; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  void OnPaint(CDC& dc) override;
  void OnLButtonDown(UINT flags, CPoint pt) override;

 private:
  bool IsVertical() const { return (m_dwStyle & SBS_VERT) != 0; }
  int Clamp(int pos) const;
  // The thumb's first cell and its length along the track (cells after the
  // first arrow); length 0 when there is no thumb.
  void Thumb(int track, int& first, int& length) const;
  void Scroll(UINT code);

  int m_nMin = 0;
  int m_nMax = 0;
  UINT m_nPage = 0;
  int m_nPos = 0;
  bool m_bDisableNoScroll = false;
};

/*
 * Paints a static control as an icon glyph, wrapped text, or one line cut with an ellipsis. An
 * icon change travels as a message: SetIcon sends STM_SETICON, WindowProc swaps the stored pointer
 * and invalidates, and the next OnPaint draws the new glyph.
 */
#include "platform/ui/static.h"

#include "platform/ui/scrollbar.h"

// Returns the icon shown before. Without a window SendMessage yields 0, so the result is null and
// the icon is not stored.
HICON CStatic::SetIcon(HICON icon) {
  return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon)));
}

LRESULT CStatic::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == STM_SETICON) {
    HICON old = m_hIcon;
    m_hIcon = reinterpret_cast<HICON>(wParam);
    Invalidate();
    return reinterpret_cast<LRESULT>(old);
  }
  if (message == STM_GETICON) return reinterpret_cast<LRESULT>(m_hIcon);
  return CWnd::WindowProc(message, wParam, lParam);
}

void CStatic::OnPaint(CDC& dc) {
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(client, ui::kWindowColor);
  dc.SetTextColor(IsWindowEnabled() ? ui::kTextColor : ui::kGrayTextColor);
  DWORD type = m_dwStyle & SS_TYPEMASK;
  if (type == SS_ICON) {
    if (m_hIcon) dc.DrawText(*m_hIcon, client, DT_LEFT | DT_SINGLELINE);
    return;
  }
  UINT align = type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT;
  if (m_dwStyle & SS_ENDELLIPSIS) {
    // Cut where the text stops showing: at the static's edge, the dialog's,
    // or a scroll bar of the dialog's standing over it.
    CRect shown = dc.GetClip();
    // From screen to client coordinates: with the origin at column 10, a clip of 10 to 40 becomes
    // 0 to 30.
    shown.OffsetRect(-dc.GetOrigin().x, -dc.GetOrigin().y);
    if (!shown.IntersectRect(shown, client)) return;
    if (CWnd* parent = GetParent()) {
      CRect mine;
      GetWindowRect(&mine);
      for (CWnd* sibling : parent->Children()) {
        if (!dynamic_cast<CScrollBar*>(sibling) || !sibling->IsWindowVisible()) continue;
        CRect bar;
        sibling->GetWindowRect(&bar);
        // The bar must share a row with the text and start inside what is still shown, so the
        // leftmost such bar wins. With mine.left 2 and shown.right 30, a bar at 25 cuts at 23.
        if (bar.top < mine.bottom && bar.bottom > mine.top && bar.left > mine.left && bar.left < mine.left + shown.right)
          shown.right = bar.left - mine.left;
      }
    }
    dc.DrawText(m_strText, CRect(client.left, client.top, shown.right, client.bottom),
                align | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    return;
  }
  dc.DrawText(m_strText, client, align | DT_WORDBREAK | DT_NOPREFIX);
}

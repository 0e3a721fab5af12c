/*
 * Draws check boxes and push buttons and sends both Space and a left button release through Click.
 * An automatic check box flips itself by BM_SETCHECK before the parent is notified, so a
 * BN_CLICKED handler already reads the new state.
 */
#include "platform/ui/button.h"

LRESULT CButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case BM_GETCHECK: return m_nCheck;
    case BM_SETCHECK:
      // Every value other than BST_CHECKED is stored as BST_UNCHECKED, so there is no third state.
      m_nCheck = static_cast<UINT>(wParam) == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED;
      Invalidate();
      return 0;
    default: return CWnd::WindowProc(message, wParam, lParam);
  }
}

void CButton::Click() {
  // A plain BS_CHECKBOX does not flip here: its mark stays until someone sends BM_SETCHECK.
  if ((m_dwStyle & BS_TYPEMASK) == BS_AUTOCHECKBOX)
    SendMessage(BM_SETCHECK, m_nCheck == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
  NotifyParentCommand(BN_CLICKED);
}

void CButton::OnKeyDown(UINT vk, UINT, UINT) {
  if (vk == VK_SPACE) Click();
}

void CButton::OnLButtonUp(UINT, CPoint) { Click(); }

void CButton::OnPaint(CDC& dc) {
  CRect client;
  GetClientRect(&client);
  bool focused = HasFocus();
  COLORREF bg = IsCheckBox() ? ui::kWindowColor : ui::kButtonFaceColor;
  dc.FillSolidRect(client, bg);
  dc.SetBkColor(bg);
  dc.SetTextColor(IsWindowEnabled() ? ui::kTextColor : ui::kGrayTextColor);
  if (!IsCheckBox()) {
    if (focused) dc.SetTextColor(ui::kHighlightTextColor), dc.SetBkColor(ui::kHighlightColor);
    dc.DrawText(m_strText, client, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
    return;
  }
  CRect box(client.left, client.top, client.left + 3 * ui::kCellWidth, client.bottom);
  if (focused) dc.SetTextColor(ui::kHighlightTextColor), dc.SetBkColor(ui::kHighlightColor);
  dc.DrawText(CString(m_nCheck == BST_CHECKED ? u"[x]" : u"[ ]"), box, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
  dc.SetTextColor(ui::kTextColor);
  dc.SetBkColor(bg);
  CRect text = client;
  // The box takes three cells and one stays blank, so the label starts in the fifth.
  text.left = box.right + ui::kCellWidth;
  dc.DrawText(m_strText, text, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
}

// Buttons: the check box ("[x] text"; Space or a click toggles an automatic
// one) and the push button. Both tell the parent BN_CLICKED.
#pragma once

#include "platform/ui/wnd.h"

class CButton : public CWnd {
 public:
  int GetCheck() const { return static_cast<int>(const_cast<CButton*>(this)->SendMessage(BM_GETCHECK)); }
  void SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  void OnPaint(CDC& dc) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnLButtonUp(UINT flags, CPoint pt) override;
  void OnSetFocus(CWnd*) override { Invalidate(); }
  void OnKillFocus(CWnd*) override { Invalidate(); }

 private:
  bool IsCheckBox() const {
    DWORD t = m_dwStyle & BS_TYPEMASK;
    return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX;
  }
  void Click();
  UINT m_nCheck = BST_UNCHECKED;
};

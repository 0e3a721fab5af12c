// The drop-down-list combo box. Closed it is one line, its selected text
// between '◂' and '▸'; Left and Right step the selection. Enter opens the list
// (CBN_DROPDOWN) below the box, or above it when there is no room; there Up
// and Down move, Enter chooses (CBN_SELCHANGE when it changed) and the Back
// key closes without a change; both close with CBN_CLOSEUP. The template
// height is the open list's.
#pragma once

#include <vector>

#include "platform/ui/wnd.h"

class CComboBox : public CWnd {
 public:
  int AddString(const CString& text) {
    return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.GetString())));
  }
  int InsertString(int index, const CString& text) {
    return static_cast<int>(
        SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.GetString())));
  }
  int DeleteString(UINT index) { return static_cast<int>(SendMessage(CB_DELETESTRING, index)); }
  void ResetContent() { SendMessage(CB_RESETCONTENT); }
  int GetCount() const { return static_cast<int>(m_items.size()); }
  int GetCurSel() const { return m_nCurSel; }
  int SetCurSel(int index) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index))); }
  void GetLBText(int index, CString& text) const {
    text = index >= 0 && index < GetCount() ? m_items[static_cast<size_t>(index)] : CString();
  }
  int FindStringExact(int start, const CString& text) const;
  int SelectString(int start, const CString& text) {
    return static_cast<int>(
        SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text.GetString())));
  }
  void ShowDropDown(BOOL show = TRUE) { SendMessage(CB_SHOWDROPDOWN, show); }
  BOOL GetDroppedState() const { return m_bDropped; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void PaintOverlay(CDC& dc) override;

 protected:
  void PreCreateRect(CRect& rect) override;
  void OnPaint(CDC& dc) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnSetFocus(CWnd* old) override;
  void OnKillFocus(CWnd* next) override;
  void OnLButtonDown(UINT flags, CPoint pt) override;
  void OnDestroy() override;
  UINT OnGetDlgCode(UINT vk) override;

 private:
  int FindPrefix(int start, const CString& text) const;
  void Select(int index, bool notify);
  void Open();
  void Close(bool choose);
  // The open list's framed box in this window's client pixels: below the
  // combo when it fits in the dialog area, else above.
  CRect BoxRect() const;
  // The entries' rows inside the frame.
  CRect ListRect() const;

  std::vector<CString> m_items;
  int m_nCurSel = -1;
  int m_nHot = -1;  // the highlighted entry of the open list
  int m_nTop = 0;
  int m_nListHeight = 0;  // pixels
  bool m_bDropped = false;
};

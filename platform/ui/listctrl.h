// The list view in report view: a heading line, then one line per item, the
// columns at their pixel widths, scrolled sideways by pixels. Up/Down (and
// Home, End, Page keys) move the focused and selected item and the selection
// mark; Left/Right scroll sideways. Every key first reaches the parent as
// LVN_KEYDOWN; a click selects and sends NM_CLICK. Painting asks the parent
// for custom drawing (NM_CUSTOMDRAW: pre-paint, item and subitem stages),
// which a derived control takes by reflection.
#pragma once

#include <vector>

#include "platform/ui/wnd.h"

class CListCtrl : public CWnd {
 public:
  int InsertColumn(int col, const CString& heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
  BOOL DeleteColumn(int col);
  int GetColumnWidth(int col) const;
  BOOL SetColumnWidth(int col, int width);
  int GetColumnCount() const { return static_cast<int>(m_columns.size()); }
  CString GetColumnHeading(int col) const;

  int InsertItem(int item, const CString& text);
  BOOL DeleteItem(int item);
  BOOL DeleteAllItems();
  int GetItemCount() const { return static_cast<int>(m_items.size()); }
  BOOL SetItemText(int item, int subItem, const CString& text);
  CString GetItemText(int item, int subItem) const;
  BOOL SetItemData(int item, LPARAM data);
  LPARAM GetItemData(int item) const;
  BOOL SetItemState(int item, UINT state, UINT mask);
  UINT GetItemState(int item, UINT mask) const;
  // The next item after start (-1: from the first) with all flags' states.
  int GetNextItem(int start, UINT flags) const;
  int GetSelectionMark() const { return m_nSelectionMark; }
  int SetSelectionMark(int item);
  UINT GetSelectedCount() const;
  BOOL EnsureVisible(int item, BOOL partialOK);
  int GetTopIndex() const { return m_nTop; }
  int GetCountPerPage() const;
  // Report view scrolls sideways by pixels, vertically by lines of size.cy pixels.
  BOOL Scroll(CSize size);
  int GetScrollPos() const { return m_nScrollX; }
  BOOL GetItemRect(int item, CRect* rect, UINT code) const;
  BOOL GetSubItemRect(int item, int subItem, int code, CRect& rect) const;
  DWORD SetExtendedStyle(DWORD exStyle);
  DWORD GetExtendedStyle() const { return m_dwListExStyle; }
  BOOL SetTextColor(COLORREF color) {
    m_clrText = color;
    Invalidate();
    return TRUE;
  }
  BOOL SetTextBkColor(COLORREF color) {
    m_clrTextBk = color;
    Invalidate();
    return TRUE;
  }
  BOOL SetBkColor(COLORREF color) {
    m_clrBk = color;
    Invalidate();
    return TRUE;
  }
  COLORREF GetTextColor() const { return m_clrText; }
  COLORREF GetTextBkColor() const { return m_clrTextBk; }

 protected:
  void OnPaint(CDC& dc) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnLButtonDown(UINT flags, CPoint pt) override;
  void OnSetFocus(CWnd*) override { Invalidate(); }
  void OnKillFocus(CWnd*) override { Invalidate(); }
  UINT OnGetDlgCode(UINT) override { return DLGC_WANTARROWS; }

 private:
  struct Column {
    CString heading;
    int width = 0;
    int format = LVCFMT_LEFT;
  };
  struct Item {
    std::vector<CString> texts;
    UINT state = 0;
    LPARAM data = 0;
  };
  int HeaderHeight() const { return (m_dwStyle & LVS_NOCOLUMNHEADER) ? 0 : ui::kCellHeight; }
  int TotalWidth() const;
  // Focus and select item (deselecting others in single selection), mark it, show it.
  void MoveTo(int item);
  void ClampScroll();

  std::vector<Column> m_columns;
  std::vector<Item> m_items;
  int m_nSelectionMark = -1;
  int m_nTop = 0;
  int m_nScrollX = 0;
  DWORD m_dwListExStyle = 0;
  COLORREF m_clrText = ui::kTextColor;
  COLORREF m_clrTextBk = ui::kWindowColor;
  COLORREF m_clrBk = ui::kWindowColor;
};

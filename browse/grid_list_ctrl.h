// The grid of the record browser: one row per record, one column per field,
// and one current subitem (a row and a column) that the browser's commands act
// on, painted in its own colour. Number keys and the Talk key become commands
// to the parent on their release.
#pragma once

#include "platform/ui/listctrl.h"
#include "platform/ui/static.h"

// The background of the current subitem.
inline constexpr COLORREF kCurrentCellColor = RGB(127, 255, 212);
// The background of the current row's first column while another column is current.
inline constexpr COLORREF kCurrentRowLabelColor = RGB(255, 255, 255);

class CGridListCtrl : public CListCtrl {
 public:
  // Set by the browser: at its start, +1 after Add Record, -1 after Delete Record.
  int m_nRowCount = 0;
  int m_nColumnCount = 0;
  // The current subitem; moved by the keys and clicks, and by the browser.
  int m_nCurrentRow = 0;
  int m_nCurrentColumn = 0;

  // Makes (nRow, nColumn) the remembered current subitem, scrolls its column
  // into view and repaints the old and the new subitem. m_nCurrentRow and
  // m_nCurrentColumn are the caller's to set.
  void SetCurrentSubItem(int nRow, int nColumn);
  // Scrolls sideways so that the column is wholly visible (its left edge at
  // the left edge when it was not); a negative column does nothing.
  void EnsureColumnVisible(int nColumn);
  // True when m_nCurrentRow is one of the rows: there is a current record.
  bool HasCurrentRow() const { return m_nCurrentRow >= 0 && m_nCurrentRow < GetItemCount(); }

 protected:
  // Left and Right move the current column; the number keys and the Talk key
  // send their commands (sent, not posted) to the parent.
  void OnKeyUp(UINT vk, UINT repeat, UINT flags) override;
  // Left and Right are the grid's (on release), not a sideways scroll;
  // Home, End and the page keys take the current row along with the focus.
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  // The scroll bar's arrows and track step and page the current row along,
  // as the arrow and page keys do.
  void OnVScroll(UINT code, UINT pos, CWnd* bar) override;
  // LVN_KEYDOWN (Up, Down), NM_CLICK and NM_CUSTOMDRAW, reflected.
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 private:
  LRESULT CustomDraw(NMLVCUSTOMDRAW& draw);
  void HighlightCurrent(NMLVCUSTOMDRAW& draw);
};

// The strip above the form: the database name, the record number and count.
class CFieldHeader : public CStatic {
 public:
  CString m_strText;  // written by the browser, which then repaints the strip

 protected:
  void OnPaint(CDC& dc) override;
};

// The command a key release in the grid or the form sends the browser, 0 for
// none: '1'-'9' and the letters that share them on a keypad (W E R, S D F,
// Z X C), and the Talk key.
UINT KeyCommand(UINT vk);

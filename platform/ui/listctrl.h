// The list view in report view: a heading line, then one line per item, the
// columns at their pixel widths, scrolled sideways by pixels and downwards by
// whole items.
//
// Keys: every key press first reaches the parent as LVN_KEYDOWN (whatever the
// parent answers, the list goes on); then Up/Down, Home/End and Page Up/Page
// Down move the focused and selected item and the selection mark, and
// Left/Right scroll sideways by four cells. A click selects the item under it
// and sends NM_CLICK with the item and subitem hit. Painting asks the parent
// for custom drawing (NM_CUSTOMDRAW), which a derived control takes by
// reflection: see OnPaint below for the stages and the codes honoured.
//
// Costs, n items and c columns: item storage is a vector of rows, each row the
// texts of its subitems in one run of a shared store. Appending an item is
// O(1) amortised; inserting or deleting one elsewhere is O(n) (the rows after
// it move). The focused item,
// and the selected item of a single-selection list, are tracked, so moving
// them is O(1); in a multiple-selection list clearing the selection is O(n).
// Painting touches only the items on the page: O(page x c).
//
// When the items do not fit, a vertical scroll bar stands in the rightmost
// cell column below the heading, its thumb at the top item's place; its
// clicks reach the list as WM_VSCROLL and scroll the page.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/scrollbar.h"
#include "platform/ui/text_runs.h"
#include "platform/ui/wnd.h"

class CListCtrl;

// The heading line of a list view. Columns are never reordered here, so
// display order and column index are the same.
class CHeaderCtrl {
 public:
  explicit CHeaderCtrl(const CListCtrl& list) : m_list(list) {}
  // O(1). The number of columns.
  int GetItemCount() const;
  // O(1). The column shown at display position order (identity); -1 outside
  // 0 .. GetItemCount() - 1.
  int OrderToIndex(int order) const;

 private:
  const CListCtrl& m_list;
};

class CListCtrl : public CWnd {
 public:
  CListCtrl() : m_header(*this) {}

  // Columns (all O(c), and O(n) when items already hold texts for the
  // columns after col). width -1: the heading's width plus two cells.
  int InsertColumn(int col, const CString& heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
  BOOL DeleteColumn(int col);
  // O(1). 0 for a column that does not exist; never less than one cell of
  // text (and the grid line), whatever width was set.
  int GetColumnWidth(int col) const;
  // O(1), plus O(c) to keep the sideways scroll in range.
  BOOL SetColumnWidth(int col, int width);
  int GetColumnCount() const { return static_cast<int>(m_columns.size()); }
  CString GetColumnHeading(int col) const;
  // O(1). FALSE for a column that does not exist.
  BOOL SetColumnHeading(int col, const CString& heading);
  CHeaderCtrl* GetHeaderCtrl() { return &m_header; }

  // Items. InsertItem clamps item to 0 .. count and returns where it went:
  // O(1) amortised at the end, O(n) elsewhere. DeleteItem O(n) but at the
  // end; DeleteAllItems O(n). Neither sends notifications.
  int InsertItem(int item, const CString& text);
  BOOL DeleteItem(int item);
  BOOL DeleteAllItems();
  int GetItemCount() const { return static_cast<int>(m_items.size()); }
  // Makes room for count items at once, before adding many. O(count).
  void SetItemCount(int count);
  // Puts the items in a new order: row i takes the item that was row from[i],
  // with its texts and states (the focused item and the selection mark move
  // with their items). O(n), no text copied. FALSE, nothing moved, unless
  // from holds every row once.
  BOOL ReorderItems(const std::vector<int>& from);
  // Items set aside: a list that shows some of its items keeps the others,
  // with their texts, without showing them. ShowItems numbers every item,
  // the rows first (0 .. GetItemCount() - 1), then the hidden ones
  // (GetItemCount() + k for hidden item k); row i then takes the item
  // numbered from[i], and every item not named is hidden, in the order of
  // that numbering. A hidden item loses its focus and selection; the focused
  // item and the selection mark move with their items. O(rows + hidden), no
  // text copied. FALSE, nothing moved, unless from names each item at most once.
  BOOL ShowItems(const std::vector<int>& from);
  int GetHiddenItemCount() const { return static_cast<int>(m_hidden.size()); }
  // O(text) at the row's end or when the text's length stays, O(row)
  // elsewhere. FALSE for an item or subitem that does not exist.
  BOOL SetItemText(int item, int subItem, const CString& text);
  // The same with the text in UTF-8, with no CString on the way: how a long
  // list is filled quickly.
  BOOL SetItemTextUtf8(int item, int subItem, std::string_view text);
  // Adds an item at the end with these texts (UTF-8, one a column from 0;
  // those past the last column are dropped): how a long list is filled
  // quickest. O(texts) amortised; returns its index.
  int AppendItemUtf8(const std::vector<std::string_view>& texts);
  // Texts kept by another object: items added with AppendSourcedItems ask
  // source(data, subItem) for theirs (UTF-8, valid until the next call), so a
  // list as long as a table costs no copy of its texts. A text set on such an
  // item is kept by the list from then on.
  using TextSource = std::function<std::string_view(LPARAM data, int subItem)>;
  void SetTextSource(TextSource source) { m_textSource = std::move(source); }
  // Adds count items at the end, the k-th with data k. O(count).
  void AppendSourcedItems(int count);
  // Exactly the CString set, whatever units it holds.
  CString GetItemText(int item, int subItem) const;
  BOOL SetItemData(int item, LPARAM data);
  LPARAM GetItemData(int item) const;

  // States: LVIS_FOCUSED (one item at most) and LVIS_SELECTED (one item at
  // most with LVS_SINGLESEL). Setting either on one item takes it from the
  // item that had it. Each item whose state changes sends LVN_ITEMCHANGED.
  // O(1) for one item, except clearing other selections in a multiple-
  // selection list (O(n)); item -1 means every item (O(n)).
  BOOL SetItemState(int item, UINT state, UINT mask);
  UINT GetItemState(int item, UINT mask) const;
  // The next item after start (-1: from the first) that has every state the
  // flags name (LVNI_FOCUSED, LVNI_SELECTED; LVNI_ALL: any item). O(1) when
  // the flags name the focus, or the selection of a single-selection list;
  // otherwise O(n).
  int GetNextItem(int start, UINT flags) const;
  int GetSelectionMark() const { return m_nSelectionMark; }
  // -1 for an item that does not exist; returns the old mark.
  int SetSelectionMark(int item);
  // O(1).
  UINT GetSelectedCount() const { return static_cast<UINT>(m_nSelectedCount); }

  // Scrolling. EnsureVisible makes item the top or the bottom item of the page
  // when it is outside it (partialOK changes nothing: items are whole lines).
  BOOL EnsureVisible(int item, BOOL partialOK);
  int GetTopIndex() const { return m_nTop; }
  // Whole items that fit below the heading line; at least 1.
  int GetCountPerPage() const;
  // Whether the items outnumber the page, so that the scroll bar shows.
  bool ShowsScrollBar() const { return GetItemCount() > GetCountPerPage(); }
  // Sideways by size.cx pixels, down by size.cy / one line's pixels items;
  // both kept in range.
  BOOL Scroll(CSize size);
  int GetScrollPos() const { return m_nScrollX; }
  // Sideways so that column col's left edge meets the list's left edge, even
  // where that leaves blank space right of the last column; later sideways
  // scrolls may stay that far right too. O(c).
  BOOL ScrollToColumn(int col);

  // Rectangles in client pixels, O(c). Codes honoured: LVIR_BOUNDS (the whole
  // item, every column) and LVIR_LABEL (column 0); others give FALSE.
  BOOL GetItemRect(int item, CRect* rect, UINT code) const;
  // subItem 0 answers as GetItemRect; for another subitem both codes give
  // its cell.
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
  // Custom drawing, in this order, each stage an NM_CUSTOMDRAW to the parent
  // with an NMLVCUSTOMDRAW:
  //   CDDS_PREPAINT once. CDRF_SKIPDEFAULT paints no items; CDRF_NOTIFYITEMDRAW
  //     asks for the item stages; CDRF_NOTIFYPOSTPAINT for CDDS_POSTPAINT.
  //   For each item on the page, CDDS_ITEMPREPAINT (uItemState: CDIS_SELECTED,
  //     CDIS_FOCUS). The answer's clrText/clrTextBk colour the item;
  //     CDRF_SKIPDEFAULT skips it; CDRF_NOTIFYSUBITEMDRAW asks for the subitem
  //     stages; CDRF_NOTIFYPOSTPAINT for its CDDS_ITEMPOSTPAINT.
  //   For each subitem then, CDDS_ITEMPREPAINT | CDDS_SUBITEM with iSubItem and
  //     the cell as rc: colours and CDRF_SKIPDEFAULT as above, and
  //     CDRF_NOTIFYPOSTPAINT for CDDS_ITEMPOSTPAINT | CDDS_SUBITEM after the
  //     cell is drawn.
  // A selected item shown as selected (focus, or LVS_SHOWSELALWAYS) is drawn
  // in the selection colours over the custom ones: the whole row with
  // LVS_EX_FULLROWSELECT, else column 0.
  void OnPaint(CDC& dc) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnLButtonDown(UINT flags, CPoint pt) override;
  // A taller list scrolls up rather than leave lines empty below the last item.
  void OnSize(UINT type, int cx, int cy) override;
  // Three items a notch, the view only: the focus and the selection stay.
  BOOL OnMouseWheel(UINT flags, short delta, CPoint pt) override;
  // The scroll bar's line, page, thumb and end codes, the view only.
  void OnVScroll(UINT code, UINT pos, CWnd* bar) override;
  void OnSetFocus(CWnd*) override { Invalidate(); }
  void OnKillFocus(CWnd*) override { Invalidate(); }
  UINT OnGetDlgCode(UINT) override { return DLGC_WANTARROWS; }

  // Focus and select item (deselecting others in single selection), mark it,
  // show it.
  void MoveTo(int item);
  // One cell of a row or of the heading as the list draws it: the text in
  // the column's alignment, a text too wide cut with "…" as its last cell,
  // and with LVS_EX_GRIDLINES the separator in the cell's last screen cell.
  void DrawCell(CDC& dc, int col, const CRect& cell, const CString& text, COLORREF fg, COLORREF bg) const;

 private:
  struct Column {
    CString heading;
    int width = 0;
    int format = LVCFMT_LEFT;
  };
  // A row's texts are one run of m_texts: the ends of its texts (uint32_t
  // each, room for `slots`), then the texts one after another in UTF-8. A list
  // of 64,001 rows of six columns then fills in less than half the time and
  // memory a string per cell takes.
  struct Item {
    char* run = nullptr;
    uint32_t size = 0;   // bytes of the run
    uint32_t slots = 0;  // texts the run has ends for
    uint32_t count = 0;  // texts set; the rest are empty
    UINT state = 0;
    LPARAM data = 0;
  };
  std::string_view Text(const Item& item, int sub) const;
  std::vector<std::string_view> Texts(const Item& item) const;
  // Grows the row to sub + 1 texts when it has fewer. O(text) at the run's
  // end or when the text's length stays, O(row) elsewhere.
  void SetText(Item& item, int sub, std::string_view text);
  // The row's run written anew, with these texts (which may lie in the old
  // run: it stays where it is until Compact).
  void Rewrite(Item& item, const std::vector<std::string_view>& texts);
  void GiveBack(const Item& item);
  // Copies the live runs to a fresh store once given-back ones outweigh them;
  // only between operations, when every item is in m_items or m_hidden.
  void Compact();
  int HeaderHeight() const { return (m_dwStyle & LVS_NOCOLUMNHEADER) ? 0 : ui::kCellHeight; }
  // The width the columns show in: the client's, less the scroll bar's cell.
  int ViewWidth() const { return m_rect.Width() - (ShowsScrollBar() ? ui::kCellWidth : 0); }
  // Shows, places and sets the bar for the items and the page, touching it
  // only where something changed (it is called from painting).
  void SyncScrollBar();
  int TotalWidth() const;
  // O(1) once known: the lefts are summed once and kept until a width before
  // them changes, so a list of 65,535 columns fills and paints in linear time.
  int ColumnLeft(int col) const;
  // The lefts from column col + 1 on are to be summed again.
  void ColumnsChangedAfter(int col) {
    m_nLeftsKnown = std::min(m_nLeftsKnown, static_cast<size_t>(std::max(col, 0)) + 1);
  }
  // The first column whose right edge lies past x (a list x, scroll included).
  int ColumnAt(int x) const;
  void ClampScroll();
  bool SingleSel() const { return (m_dwStyle & LVS_SINGLESEL) != 0; }
  // Paint steps; false when a notification destroyed the window.
  void PaintHeader(CDC& dc);
  bool PaintItem(CDC& dc, int item, LRESULT paintMode, bool showSel);
  bool PaintSubItem(CDC& dc, const NMLVCUSTOMDRAW& itemDraw, LRESULT itemMode, int col, bool selected);

  CHeaderCtrl m_header;
  CScrollBar m_scrollBar;
  std::vector<Column> m_columns;
  std::vector<Item> m_items;
  std::vector<Item> m_hidden;  // set aside by ShowItems; their runs are in m_texts too
  ui::TextRuns m_texts;
  TextSource m_textSource;
  mutable std::vector<std::string> m_sourced;  // a sourced item's texts while Texts holds them
  int m_nFocused = -1;
  int m_nSelected = -1;  // the selected item of a single-selection list
  int m_nSelectedCount = 0;
  int m_nSelectionMark = -1;
  int m_nTop = 0;
  int m_nScrollX = 0;
  int m_nScrollXReach = 0;  // how far right ScrollToColumn last allowed
  mutable std::vector<int> m_lefts{0};  // m_lefts[c]: where column c starts
  mutable size_t m_nLeftsKnown = 1;     // m_lefts[0, m_nLeftsKnown) are sums of today's widths
  DWORD m_dwListExStyle = 0;
  COLORREF m_clrText = ui::kTextColor;
  COLORREF m_clrTextBk = ui::kWindowColor;
  COLORREF m_clrBk = ui::kWindowColor;
};

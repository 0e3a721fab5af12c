/*
 * Keeps and draws a table whose cell texts are UTF-8, packed into one run of memory per row in
 * m_texts, or asked of m_textSource for a row without a run. Text changes go through Rewrite or
 * SetText, and Compact may then move the runs, so no view of a text may be held across it. Column
 * edges are summed on demand in ColumnLeft and serve scrolling, hit testing and drawing alike.
 * Keys and clicks end in MoveTo or Scroll, and OnPaint draws the result. The parent's handlers run
 * in the middle of this, so row numbers and m_hWnd are checked again after a notification.
 */
#include "platform/ui/listctrl.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/core/utf.h"

namespace {

// A CString as a row keeps it: UTF-8, with a surrogate that is not half of a
// pair (how a host name keeps a byte that is not UTF-8) in the three bytes
// UTF-8 would give it, so that GetItemText gives back every unit.
std::string Stored(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const char32_t cp = platform::NextCodePoint(text, &i);
    if (platform::IsSurrogate(cp)) {
      // The plain three-byte pattern: the lone surrogate U+D800 becomes ED A0 80, which strict
      // UTF-8 does not allow and Loaded recognises again.
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      platform::AppendUtf8(out, cp);
    }
  }
  return out;
}

// The inverse of Stored. Bytes that are neither UTF-8 nor a surrogate written by Stored come out
// as U+FFFD, so text handed in as raw UTF-8 may be malformed.
CString Loaded(std::string_view text) {
  // Most cells are ASCII: widened without decoding.
  size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  std::u16string out(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(i));
  while (i < text.size()) {
    const size_t at = i;
    // The loop relies on NextUtf8 moving i forward on failure too: the U+FFFD branch below does
    // not advance it.
    if (std::optional<char32_t> cp = platform::NextUtf8(text, &i)) {
      platform::AppendUtf16(out, *cp);
    } else if (at + 3 <= text.size() && static_cast<unsigned char>(text[at]) == 0xED &&
               (static_cast<unsigned char>(text[at + 1]) & 0xE0) == 0xA0 &&
               (static_cast<unsigned char>(text[at + 2]) & 0xC0) == 0x80) {
      // ED A0 80 gives 0xD000 | 0x20 << 6 | 0, that is 0xD800 again. The masks also drop the sign
      // bits of a negative char.
      out += static_cast<char16_t>(0xD000 | ((text[at + 1] & 0x3F) << 6) | (text[at + 2] & 0x3F));
      i = at + 3;
    } else {
      out += u'\uFFFD';
    }
  }
  return CString(std::move(out));
}

}  // namespace

// Returns the place the column really got, since col is clamped: 9 in a table of three columns
// gives 3. A negative width means the heading's cells plus two.
int CListCtrl::InsertColumn(int col, const CString& heading, int format, int width, int) {
  col = std::clamp(col, 0, GetColumnCount());
  if (width < 0) width = (ui::TextCells(heading) + 2) * ui::kCellWidth;
  m_columns.insert(m_columns.begin() + col, Column{heading, width, format});
  ColumnsChangedAfter(col);
  for (std::vector<Item>* items : {&m_items, &m_hidden}) {
    for (Item& item : *items) {
      // A row with no text at or after col has nothing to shift: texts past its count read as
      // empty.
      if (static_cast<int>(item.count) <= col) continue;
      std::vector<std::string_view> texts = Texts(item);
      texts.insert(texts.begin() + col, std::string_view());
      Rewrite(item, texts);
    }
  }
  // Only after the loops: the views that Texts returns point into runs that Compact would move.
  Compact();
  Invalidate();
  return col;
}

BOOL CListCtrl::DeleteColumn(int col) {
  if (col < 0 || col >= GetColumnCount()) return FALSE;
  m_columns.erase(m_columns.begin() + col);
  // Must come before ClampScroll, which reads the total width from the column edges.
  ColumnsChangedAfter(col);
  for (std::vector<Item>* items : {&m_items, &m_hidden}) {
    for (Item& item : *items) {
      if (static_cast<int>(item.count) <= col) continue;
      std::vector<std::string_view> texts = Texts(item);
      texts.erase(texts.begin() + col);
      Rewrite(item, texts);
    }
  }
  Compact();
  ClampScroll();
  Invalidate();
  return TRUE;
}

int CListCtrl::GetColumnWidth(int col) const {
  if (col < 0 || col >= GetColumnCount()) return 0;
  // However narrow the width asked for, a column keeps one cell for its text
  // (and one for the grid line): a pixel width covers at least that many
  // cells from 12 pixels on, wherever the column starts.
  const int least = (m_dwListExStyle & LVS_EX_GRIDLINES) ? 2 * ui::kCellWidth : ui::kCellWidth;
  return std::max(m_columns[static_cast<size_t>(col)].width, least);
}

BOOL CListCtrl::SetColumnWidth(int col, int width) {
  if (col < 0 || col >= GetColumnCount()) return FALSE;
  // A negative width is stored as 0 here, not fitted to the heading as in InsertColumn;
  // GetColumnWidth raises it to the least width when it is read.
  m_columns[static_cast<size_t>(col)].width = std::max(width, 0);
  ColumnsChangedAfter(col);
  ClampScroll();
  Invalidate();
  return TRUE;
}

BOOL CListCtrl::SetColumnHeading(int col, const CString& heading) {
  if (col < 0 || col >= GetColumnCount()) return FALSE;
  m_columns[static_cast<size_t>(col)].heading = heading;
  Invalidate();
  return TRUE;
}

// from[i] is the present row that goes to row i, and has to name each row exactly once. All of it
// is checked before anything changes, so a refused call leaves the list as it was. Only the Item
// records move; their text runs stay in place.
BOOL CListCtrl::ReorderItems(const std::vector<int>& from) {
  const size_t n = m_items.size();
  if (from.size() != n) return FALSE;
  std::vector<int> to(n, -1);
  for (size_t i = 0; i < n; ++i) {
    const int f = from[i];
    if (f < 0 || static_cast<size_t>(f) >= n || to[static_cast<size_t>(f)] != -1) return FALSE;
    // The inverse map, old row to new, which carries the focus and selection along: from {2, 0, 1}
    // gives to {1, 2, 0}, so a focus on row 0 moves to row 1.
    to[static_cast<size_t>(f)] = static_cast<int>(i);
  }
  std::vector<Item> items(n);
  for (size_t i = 0; i < n; ++i) items[i] = m_items[static_cast<size_t>(from[i])];
  m_items.swap(items);
  if (m_nFocused >= 0) m_nFocused = to[static_cast<size_t>(m_nFocused)];
  if (m_nSelected >= 0) m_nSelected = to[static_cast<size_t>(m_nSelected)];
  if (m_nSelectionMark >= 0 && static_cast<size_t>(m_nSelectionMark) < n)
    m_nSelectionMark = to[static_cast<size_t>(m_nSelectionMark)];
  Invalidate();
  return TRUE;
}

// Chooses which rows show and in what order. Numbers in from count through the shown rows and then
// the hidden ones: with 3 shown and 2 hidden, {4, 0} shows the second hidden row, then old row 0,
// and hides the other three. Rows left out keep their texts and data and can be shown again. The
// parent gets no notification of lost selections.
BOOL CListCtrl::ShowItems(const std::vector<int>& from) {
  const size_t rows = m_items.size();
  const size_t n = rows + m_hidden.size();
  std::vector<int> to(n, -1);
  for (size_t i = 0; i < from.size(); ++i) {
    const int f = from[i];
    if (f < 0 || static_cast<size_t>(f) >= n || to[static_cast<size_t>(f)] != -1) return FALSE;
    to[static_cast<size_t>(f)] = static_cast<int>(i);
  }
  auto at = [&](size_t k) -> Item& { return k < rows ? m_items[k] : m_hidden[k - rows]; };
  std::vector<Item> shown(from.size());
  std::vector<Item> hidden;
  // Cannot wrap: the check above refuses duplicates, so from has at most n entries.
  hidden.reserve(n - from.size());
  for (size_t i = 0; i < from.size(); ++i) shown[i] = at(static_cast<size_t>(from[i]));
  for (size_t k = 0; k < n; ++k) {
    if (to[k] != -1) continue;
    Item item = at(k);
    // A row loses its state as it is hidden, so one that is already hidden is not counted off a
    // second time.
    if (item.state & LVIS_SELECTED) --m_nSelectedCount;
    item.state &= ~static_cast<UINT>(LVIS_FOCUSED | LVIS_SELECTED);
    hidden.push_back(item);
  }
  m_items.swap(shown);
  m_hidden.swap(hidden);
  for (int* index : {&m_nFocused, &m_nSelected, &m_nSelectionMark})
    if (*index >= 0) *index = static_cast<size_t>(*index) < rows ? to[static_cast<size_t>(*index)] : -1;
  m_nTop = std::clamp(m_nTop, 0, std::max(GetItemCount() - GetCountPerPage(), 0));
  Invalidate();
  return TRUE;
}

CString CListCtrl::GetColumnHeading(int col) const {
  return col >= 0 && col < GetColumnCount() ? m_columns[static_cast<size_t>(col)].heading : CString();
}

int CHeaderCtrl::GetItemCount() const { return m_list.GetColumnCount(); }

int CHeaderCtrl::OrderToIndex(int order) const { return order >= 0 && order < GetItemCount() ? order : -1; }

// Only the first column gets a text, but Rewrite reserves a slot for each column, so SetItemText
// can fill in the others without laying the row out anew.
int CListCtrl::InsertItem(int item, const CString& text) {
  item = std::clamp(item, 0, GetItemCount());
  Item entry;
  const std::string stored = Stored(text.str());
  Rewrite(entry, {stored});
  m_items.insert(m_items.begin() + item, entry);
  // Rows from item on move down by one, and the indices follow them. An index of -1 stays, as item
  // is at least 0 here.
  for (int* index : {&m_nSelectionMark, &m_nFocused, &m_nSelected})
    if (*index >= item) ++*index;
  Invalidate();
  return item;
}

// Texts beyond the last column are dropped; a list without columns still keeps one text per row.
int CListCtrl::AppendItemUtf8(const std::vector<std::string_view>& texts) {
  Item entry;
  const size_t columns = static_cast<size_t>(std::max(GetColumnCount(), 1));
  if (texts.size() > columns)
    Rewrite(entry, std::vector<std::string_view>(texts.begin(), texts.begin() + static_cast<std::ptrdiff_t>(columns)));
  else
    Rewrite(entry, texts);
  m_items.push_back(entry);
  Invalidate();
  return GetItemCount() - 1;
}

// These rows have no run, so Text asks the source by the row's data, which counts from 0 within
// this call. ReorderItems and ShowItems keep data with its row, so the source is asked for the
// same record wherever the row stands; SetItemData would make the row show another one.
void CListCtrl::AppendSourcedItems(int count) {
  m_items.reserve(m_items.size() + static_cast<size_t>(std::max(count, 0)));
  for (int k = 0; k < count; ++k) {
    Item entry;
    entry.data = k;
    m_items.push_back(entry);
  }
  Invalidate();
}

BOOL CListCtrl::DeleteItem(int item) {
  if (item < 0 || item >= GetItemCount()) return FALSE;
  if (m_items[static_cast<size_t>(item)].state & LVIS_SELECTED) --m_nSelectedCount;
  GiveBack(m_items[static_cast<size_t>(item)]);
  m_items.erase(m_items.begin() + item);
  Compact();
  for (int* index : {&m_nSelectionMark, &m_nFocused, &m_nSelected}) {
    if (*index == item)
      *index = -1;
    else if (*index > item)
      --*index;
  }
  // Items below move up; the page stays full when there are enough of them.
  m_nTop = std::clamp(m_nTop, 0, std::max(GetItemCount() - GetCountPerPage(), 0));
  Invalidate();
  return TRUE;
}

// Hidden rows go too: their runs lie in m_texts, and clearing that would leave their pointers
// dangling.
BOOL CListCtrl::DeleteAllItems() {
  m_items.clear();
  m_hidden.clear();
  m_texts.Clear();
  m_nSelectionMark = m_nFocused = m_nSelected = -1;
  m_nSelectedCount = 0;
  m_nTop = 0;
  Invalidate();
  return TRUE;
}

// Only reserves memory ahead of a bulk insert; it adds and removes no rows.
void CListCtrl::SetItemCount(int count) {
  if (count > GetItemCount()) m_items.reserve(static_cast<size_t>(count));
}

BOOL CListCtrl::SetItemText(int item, int subItem, const CString& text) {
  return SetItemTextUtf8(item, subItem, Stored(text.str()));
}

BOOL CListCtrl::SetItemTextUtf8(int item, int subItem, std::string_view text) {
  if (item < 0 || item >= GetItemCount() || subItem < 0 || subItem >= std::max(GetColumnCount(), 1)) return FALSE;
  SetText(m_items[static_cast<size_t>(item)], subItem, text);
  Compact();
  Invalidate();
  return TRUE;
}

CString CListCtrl::GetItemText(int item, int subItem) const {
  if (item < 0 || item >= GetItemCount() || subItem < 0) return {};
  return Loaded(Text(m_items[static_cast<size_t>(item)], subItem));
}

// A run is an array of slots 32-bit end offsets followed by the texts without separators. For "ab"
// and "cde" in two slots the ends are 2 and 5, so column 1 is bytes 2 to 5 after the 8 bytes of
// ends. The view holds only until the row's text changes, Compact runs or the source is asked
// again.
std::string_view CListCtrl::Text(const Item& item, int sub) const {
  if (!item.run && m_textSource) return sub < GetColumnCount() ? m_textSource(item.data, sub) : std::string_view();
  const uint32_t i = static_cast<uint32_t>(sub);
  if (i >= item.count) return {};
  const uint32_t* ends = reinterpret_cast<const uint32_t*>(item.run);
  const uint32_t begin = i ? ends[i - 1] : 0;
  return std::string_view(item.run + 4 * size_t{item.slots} + begin, ends[i] - begin);
}

// Views of the row's texts, for changing and passing to Rewrite. For a sourced row they point into
// m_sourced and last until the next such call.
std::vector<std::string_view> CListCtrl::Texts(const Item& item) const {
  std::vector<std::string_view> texts;
  if (!item.run && m_textSource) {
    // Each copied at once: a source's text lasts until its next call.
    m_sourced.clear();
    for (int k = 0; k < GetColumnCount(); ++k) m_sourced.emplace_back(Text(item, k));
    // A second loop, because m_sourced may reallocate while it grows, and short strings keep their
    // characters inside the string object, which then moves.
    for (const std::string& t : m_sourced) texts.push_back(t);
    return texts;
  }
  for (uint32_t k = 0; k < item.count; ++k) texts.push_back(Text(item, static_cast<int>(k)));
  return texts;
}

// Replaces one text, in place where the run allows it. With "ab", "cd", "ef" the ends are 2, 4, 6;
// setting column 1 to "xyz" moves "ef" up one byte and makes them 2, 5, 7. The text must not lie
// in this row's own run, as the bytes after the old text are moved before it is copied.
void CListCtrl::SetText(Item& item, int sub, std::string_view text) {
  const uint32_t i = static_cast<uint32_t>(sub);
  // No slot for this column: it was added after the row was laid out, or the row is a sourced one.
  // Texts then fetches all the source's columns, and after Rewrite the row owns its text and no
  // longer asks the source.
  if (i >= item.slots) {
    std::vector<std::string_view> texts = Texts(item);
    if (texts.size() <= i) texts.resize(i + 1);
    texts[i] = text;
    Rewrite(item, texts);
    return;
  }
  uint32_t* ends = reinterpret_cast<uint32_t*>(item.run);
  const uint32_t used = item.count ? ends[item.count - 1] : 0;
  // Columns between the last text and this one become empty texts, all ending where the used bytes
  // end.
  for (; item.count <= i; ++item.count) ends[item.count] = used;
  const uint32_t begin = i ? ends[i - 1] : 0;
  const uint32_t old = ends[i] - begin;
  const size_t header = 4 * size_t{item.slots};
  const size_t size = header + used - old + text.size();
  char* texts = item.run + header;
  const bool resized = m_texts.Resize(item.run, item.size, size);
  if (resized || size <= item.size) {
    if (!resized) m_texts.GiveBack(item.size - size);  // a run not last keeps its slack unused
    // Source and target may overlap, hence memmove; it has to run before the new text is written
    // over the start of the tail.
    std::memmove(texts + begin + text.size(), texts + begin + old, used - begin - old);
  } else {
    // Written anew at the tail: the ends, the texts before, this one, those after.
    char* run = m_texts.Take(size);
    std::memcpy(run, item.run, header + begin);
    std::memcpy(run + header + begin + text.size(), texts + begin + old, used - begin - old);
    // Hands back the old size, so it must come before item.run and item.size change.
    GiveBack(item);
    item.run = run;
    ends = reinterpret_cast<uint32_t*>(run);
    texts = run + header;
  }
  if (!text.empty()) std::memcpy(texts + begin, text.data(), text.size());
  const uint32_t grow = static_cast<uint32_t>(text.size() - old);  // wraps when it shrinks
  // Ends from this column on shift by the difference. Unsigned wrapping makes shrinking work:
  // going from 2 bytes to 1 adds 2^32 - 1, which turns an end of 4 into 3.
  for (uint32_t k = i; k < item.count; ++k) ends[k] += grow;
  item.size = static_cast<uint32_t>(size);
}

// Lays the row out anew with the given texts, keeping its state and data. It must not call Compact
// itself, since callers may still hold views into old runs; they call it once they are done.
void CListCtrl::Rewrite(Item& item, const std::vector<std::string_view>& texts) {
  const uint32_t count = static_cast<uint32_t>(texts.size());
  // At least one slot per column, even for columns without a text yet, so that SetText can fill
  // them later without coming back here.
  const uint32_t slots = std::max({count, static_cast<uint32_t>(GetColumnCount()), 1u});
  size_t size = 4 * size_t{slots};
  for (std::string_view text : texts) size += text.size();
  // The old run stays where it is until the next Compact: texts may lie in it.
  char* run = m_texts.Take(size);
  uint32_t* ends = reinterpret_cast<uint32_t*>(run);
  uint32_t end = 0;
  for (uint32_t k = 0; k < count; ++k) {
    if (!texts[k].empty()) std::memcpy(run + 4 * size_t{slots} + end, texts[k].data(), texts[k].size());
    end += static_cast<uint32_t>(texts[k].size());
    ends[k] = end;
  }
  GiveBack(item);
  item = Item{run, static_cast<uint32_t>(size), slots, count, item.state, item.data};
}

void CListCtrl::GiveBack(const Item& item) {
  if (item.run) m_texts.GiveBack(item.size);
}

// Copies the live runs into fresh storage and drops the old one with the bytes given back. Ends
// are offsets within a run, not addresses, so a plain copy stays valid. Hidden rows must be
// included, or their pointers would refer to freed memory after the swap.
void CListCtrl::Compact() {
  if (!m_texts.Wasteful()) return;
  ui::TextRuns fresh;
  for (std::vector<Item>* items : {&m_items, &m_hidden}) {
    for (Item& item : *items) {
      if (!item.run) continue;  // no texts, or a source's
      char* run = fresh.Take(item.size);
      std::memcpy(run, item.run, item.size);
      item.run = run;
    }
  }
  m_texts.Swap(fresh);
}

BOOL CListCtrl::SetItemData(int item, LPARAM data) {
  if (item < 0 || item >= GetItemCount()) return FALSE;
  m_items[static_cast<size_t>(item)].data = data;
  return TRUE;
}

LPARAM CListCtrl::GetItemData(int item) const {
  return item >= 0 && item < GetItemCount() ? m_items[static_cast<size_t>(item)].data : 0;
}

// Sets the bits of mask to those in state and tells the parent of each row that really changed.
// When row 5 takes focus and selection from row 2 in a single-selection list, three
// LVN_ITEMCHANGED go out: row 2 loses the focus, row 2 loses the selection, row 5 gets both.
BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask) {
  if (item < -1 || item >= GetItemCount()) return FALSE;
  if (item == -1) {  // every item
    for (int i = 0; i < GetItemCount(); ++i) SetItemState(i, state, mask);
    return TRUE;
  }
  // One focused item; one selected item in single selection: the holder gives it up first.
  UINT taking = mask & state;
  if ((taking & LVIS_FOCUSED) && m_nFocused >= 0 && m_nFocused != item) SetItemState(m_nFocused, 0, LVIS_FOCUSED);
  if ((taking & LVIS_SELECTED) && SingleSel() && m_nSelected >= 0 && m_nSelected != item)
    SetItemState(m_nSelected, 0, LVIS_SELECTED);
  if (item >= GetItemCount()) return FALSE;  // a notification took items away
  Item& entry = m_items[static_cast<size_t>(item)];
  UINT old = entry.state;
  entry.state = (entry.state & ~mask) | (state & mask);
  // No change, no notification; a handler that sets the same state again therefore does not
  // recurse without end.
  if (old == entry.state) return TRUE;
  if (entry.state & LVIS_FOCUSED)
    m_nFocused = item;
  else if (m_nFocused == item)
    m_nFocused = -1;
  // The count and indices are settled before the parent is told, since its handler may call back
  // into the list.
  if ((old ^ entry.state) & LVIS_SELECTED) {
    bool selected = (entry.state & LVIS_SELECTED) != 0;
    m_nSelectedCount += selected ? 1 : -1;
    if (selected)
      m_nSelected = item;
    else if (m_nSelected == item)
      m_nSelected = -1;
  }
  NMLISTVIEW nm;
  nm.iItem = item;
  nm.uNewState = entry.state;
  nm.uOldState = old;
  nm.uChanged = LVIF_STATE;
  NotifyParent(nm.hdr, LVN_ITEMCHANGED);
  Invalidate();
  return TRUE;
}

UINT CListCtrl::GetItemState(int item, UINT mask) const {
  return item >= 0 && item < GetItemCount() ? m_items[static_cast<size_t>(item)].state & mask : 0;
}

// The first row after start that has all the wanted bits; start -1 searches from the top, and
// without wanted bits it is simply the next row.
int CListCtrl::GetNextItem(int start, UINT flags) const {
  UINT want = flags & (LVNI_FOCUSED | LVNI_SELECTED);
  auto has = [&](int i) { return (m_items[static_cast<size_t>(i)].state & want) == want; };
  // The focus, and the selection of a single-selection list, have one holder at most, so its index
  // answers without a scan; -2 means that the rows must be searched.
  int only = (want & LVNI_FOCUSED) ? m_nFocused : (want && SingleSel()) ? m_nSelected : -2;
  if (only != -2) return only > start && only < GetItemCount() && has(only) ? only : -1;
  for (int i = std::max(start + 1, 0); i < GetItemCount(); ++i)
    if (has(i)) return i;
  return -1;
}

int CListCtrl::SetSelectionMark(int item) {
  int old = m_nSelectionMark;
  m_nSelectionMark = item >= 0 && item < GetItemCount() ? item : -1;
  return old;
}

// Whole rows below the header, and at least 1 however low the window is, so that paging still
// moves.
int CListCtrl::GetCountPerPage() const { return std::max((m_rect.Height() - HeaderHeight()) / ui::kCellHeight, 1); }

// Scrolls no further than needed: with 10 rows a page and row 5 on top, row 20 makes row 11 the
// top, and row 3 makes it 3.
BOOL CListCtrl::EnsureVisible(int item, BOOL) {
  if (item < 0 || item >= GetItemCount()) return FALSE;
  int page = GetCountPerPage();
  if (item < m_nTop) m_nTop = item;
  if (item >= m_nTop + page) m_nTop = item - page + 1;
  Invalidate();
  return TRUE;
}

int CListCtrl::TotalWidth() const { return ColumnLeft(GetColumnCount()); }

// The left edge of a column in unscrolled pixels; for col equal to the column count, the total
// width. Edges are summed only as far as asked and kept: widths 30 and 50 give 0, 30, 80.
// m_nLeftsKnown has to be at least 1, as each sum starts from the edge before it.
int CListCtrl::ColumnLeft(int col) const {
  const auto want = static_cast<size_t>(std::clamp(col, 0, GetColumnCount()));
  if (want >= m_nLeftsKnown) {
    m_lefts.resize(m_columns.size() + 1);
    for (size_t c = m_nLeftsKnown; c <= want; ++c)
      m_lefts[c] = m_lefts[c - 1] + GetColumnWidth(static_cast<int>(c - 1));
    m_nLeftsKnown = want + 1;
  }
  return m_lefts[want];
}

int CListCtrl::ColumnAt(int x) const {
  // Called for its effect: it fills in all the edges, which the search below needs.
  ColumnLeft(GetColumnCount());
  const auto end = m_lefts.begin() + static_cast<std::ptrdiff_t>(m_columns.size()) + 1;
  // m_lefts[c + 1] is column c's right edge.
  return static_cast<int>(std::upper_bound(m_lefts.begin() + 1, end, x) - (m_lefts.begin() + 1));
}

// The usual limit puts the right end of the table at the right end of the view. ScrollToColumn may
// go past it: with three columns of 100 and a view of 250 the limit is 50, yet column 2 can stand
// at the left edge with 200. The reach is held to the last column's left edge, in case columns
// went away or shrank.
void CListCtrl::ClampScroll() {
  int reach = std::min(m_nScrollXReach, ColumnLeft(GetColumnCount() - 1));
  m_nScrollX = std::clamp(m_nScrollX, 0, std::max({TotalWidth() - ViewWidth(), reach, 0}));
}

BOOL CListCtrl::ScrollToColumn(int col) {
  if (col < 0 || col >= GetColumnCount()) return FALSE;
  m_nScrollXReach = ColumnLeft(col);
  m_nScrollX = m_nScrollXReach;
  ClampScroll();
  Invalidate();
  return TRUE;
}

// A taller or wider window has room for more, so both scroll positions may have to move back.
void CListCtrl::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  m_nTop = std::clamp(m_nTop, 0, std::max(GetItemCount() - GetCountPerPage(), 0));
  ClampScroll();
}

BOOL CListCtrl::OnMouseWheel(UINT, short delta, CPoint) {
  // The division comes first, so less than a whole notch scrolls nothing. A positive delta, away
  // from the user, moves three rows up per notch.
  Scroll(CSize(0, -delta / WHEEL_DELTA * 3 * ui::kCellHeight));
  return TRUE;
}

void CListCtrl::OnVScroll(UINT code, UINT pos, CWnd*) {
  const int page = GetCountPerPage();
  int lines = 0;
  switch (code) {
    case SB_LINEUP: lines = -1; break;
    case SB_LINEDOWN: lines = 1; break;
    case SB_PAGEUP: lines = -page; break;
    case SB_PAGEDOWN: lines = page; break;
    // pos is the wanted top row itself, while Scroll takes a distance: pos 12 with row 5 on top
    // moves 7 rows.
    case SB_THUMBTRACK: lines = static_cast<int>(pos) - m_nTop; break;
    case SB_TOP: lines = -m_nTop; break;
    // Farther than the list can go; Scroll clamps it to the last full page.
    case SB_BOTTOM: lines = GetItemCount(); break;
    default: return;
  }
  Scroll(CSize(0, lines * ui::kCellHeight));
}

// Brings the scroll bar in line with the list, creating it when it is first needed. It runs inside
// OnPaint, so it changes only what differs and asks for no redraw; otherwise each paint could
// cause another.
void CListCtrl::SyncScrollBar() {
  const bool show = ShowsScrollBar() && m_rect.Width() > ui::kCellWidth;
  if (!m_scrollBar.m_hWnd) {
    if (!show) return;
    m_scrollBar.Create(WS_CHILD | SBS_VERT, CRect(), this, 0);
  }
  if (show) {
    const CRect place(m_rect.Width() - ui::kCellWidth, HeaderHeight(), m_rect.Width(), m_rect.Height());
    const CRect& now = m_scrollBar.GetRectInParent();
    if (now.left != place.left || now.top != place.top || now.right != place.right || now.bottom != place.bottom) {
      m_scrollBar.MoveWindow(place, FALSE);
    }
    SCROLLINFO info;
    m_scrollBar.GetScrollInfo(&info);
    const int last = GetItemCount() - 1;
    const UINT page = static_cast<UINT>(GetCountPerPage());
    if (info.nMin != 0 || info.nMax != last || info.nPage != page || info.nPos != m_nTop) {
      info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
      info.nMin = 0;
      // With the last row as maximum and a page size, a bar's highest position is count - page,
      // the same limit as for m_nTop: 50 rows and a page of 10 give 40.
      info.nMax = last;
      info.nPage = page;
      info.nPos = m_nTop;
      m_scrollBar.SetScrollInfo(&info, FALSE);
    }
  }
  if (((m_scrollBar.GetStyle() & WS_VISIBLE) != 0) != show) m_scrollBar.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

BOOL CListCtrl::Scroll(CSize size) {
  m_nScrollX += size.cx;
  ClampScroll();
  if (size.cy) {
    // Distances are pixels, but rows scroll whole: a rest smaller than one row is dropped.
    int lines = size.cy / ui::kCellHeight;
    m_nTop = std::clamp(m_nTop + lines, 0, std::max(GetItemCount() - GetCountPerPage(), 0));
  }
  Invalidate();
  return TRUE;
}

// Rows scrolled out of view get a rectangle too, above or below the window; the result does not
// mean that the row is visible.
BOOL CListCtrl::GetItemRect(int item, CRect* rect, UINT code) const {
  if (item < 0 || item >= GetItemCount()) return FALSE;
  int y = HeaderHeight() + (item - m_nTop) * ui::kCellHeight;
  switch (code) {
    case LVIR_BOUNDS: *rect = CRect(-m_nScrollX, y, TotalWidth() - m_nScrollX, y + ui::kCellHeight); return TRUE;
    case LVIR_LABEL: *rect = CRect(-m_nScrollX, y, GetColumnWidth(0) - m_nScrollX, y + ui::kCellHeight); return TRUE;
    default: return FALSE;
  }
}

// For column 0 the code decides: LVIR_BOUNDS gives the whole row, LVIR_LABEL just the first
// column. Other columns get their own cell with either.
BOOL CListCtrl::GetSubItemRect(int item, int subItem, int code, CRect& rect) const {
  if (subItem < 0 || subItem >= std::max(GetColumnCount(), 1)) return FALSE;
  if (!GetItemRect(item, &rect, static_cast<UINT>(code))) return FALSE;
  if (subItem > 0) {
    rect.left = ColumnLeft(subItem) - m_nScrollX;
    rect.right = rect.left + GetColumnWidth(subItem);
  }
  return TRUE;
}

DWORD CListCtrl::SetExtendedStyle(DWORD exStyle) {
  DWORD old = m_dwListExStyle;
  m_dwListExStyle = exStyle;
  ColumnsChangedAfter(0);  // the least width of every column follows the grid lines
  Invalidate();
  return old;
}

void CListCtrl::MoveTo(int item) {
  if (item < 0 || item >= GetItemCount()) return;
  // Clears row by row, so in a multiple-selection list a row already selected is reported as
  // deselected and then selected again. In single selection SetItemState takes the selection from
  // its holder.
  if (!SingleSel()) SetItemState(-1, 0, LVIS_SELECTED);
  SetItemState(item, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
  SetSelectionMark(item);
  EnsureVisible(item, FALSE);
}

void CListCtrl::OnKeyDown(UINT vk, UINT, UINT) {
  NMLVKEYDOWN nm;
  nm.wVKey = static_cast<WORD>(vk);
  NotifyParent(nm.hdr, LVN_KEYDOWN);
  // The parent may have destroyed the window in its handler. The focus and row count are read only
  // after this, as the handler may have changed them too.
  if (!m_hWnd) return;
  int focused = GetNextItem(-1, LVNI_FOCUSED);
  int n = GetItemCount(), page = GetCountPerPage();
  switch (vk) {
    case VK_UP: MoveTo(focused < 0 ? 0 : std::max(focused - 1, 0)); break;
    case VK_DOWN: MoveTo(focused < 0 ? 0 : std::min(focused + 1, n - 1)); break;
    case VK_HOME: MoveTo(0); break;
    // In an empty list this is -1, which MoveTo ignores.
    case VK_END: MoveTo(n - 1); break;
    case VK_PRIOR: MoveTo(std::max(focused - page, 0)); break;
    case VK_NEXT: MoveTo(std::min(std::max(focused, 0) + page, n - 1)); break;
    case VK_LEFT: Scroll(CSize(-4 * ui::kCellWidth, 0)); break;
    case VK_RIGHT: Scroll(CSize(4 * ui::kCellWidth, 0)); break;
    default: break;
  }
}

void CListCtrl::OnLButtonDown(UINT, CPoint pt) {
  NMITEMACTIVATE nm;
  nm.ptAction = pt;
  int row = pt.y >= HeaderHeight() ? (pt.y - HeaderHeight()) / ui::kCellHeight + m_nTop : -1;
  int x = pt.x + m_nScrollX;
  int col = -1;
  if (x >= 0 && x < TotalWidth()) col = ColumnAt(x);
  // Beside the last column only a full-row selection reaches the row.
  bool fullRow = (m_dwListExStyle & LVS_EX_FULLROWSELECT) != 0;
  // A click in the header or below the last row selects nothing, but NM_CLICK still goes out,
  // after any selection change.
  if (row >= 0 && row < GetItemCount() && (col >= 0 || fullRow)) {
    nm.iItem = row;
    nm.iSubItem = std::max(col, 0);
    MoveTo(row);
  }
  NotifyParent(nm.hdr, NM_CLICK);
}

void CListCtrl::DrawCell(CDC& dc, int col, const CRect& cell, const CString& text, COLORREF fg, COLORREF bg) const {
  bool grid = (m_dwListExStyle & LVS_EX_GRIDLINES) != 0;
  dc.FillSolidRect(cell, bg);
  dc.SetTextColor(fg);
  dc.SetBkColor(bg);
  CRect inner = cell;
  // Needs a column at least two cells wide, which GetColumnWidth ensures while grid lines are on.
  if (grid) inner.right -= ui::kCellWidth;  // the last cell holds the grid line
  int fmt = m_columns[static_cast<size_t>(col)].format;
  UINT align = fmt == LVCFMT_RIGHT ? DT_RIGHT : fmt == LVCFMT_CENTER ? DT_CENTER : DT_LEFT;
  dc.DrawText(text, inner, align | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  if (grid) {
    dc.SetTextColor(ui::kGrayTextColor);
    dc.DrawText(CString(u"│"), cell, DT_RIGHT | DT_SINGLELINE);
  }
}

void CListCtrl::PaintHeader(CDC& dc) {
  if (HeaderHeight() == 0) return;
  // Only the columns on screen: a wide table has thousands off it.
  for (int c = ColumnAt(m_nScrollX); c < GetColumnCount() && ColumnLeft(c) < m_nScrollX + m_rect.Width(); ++c) {
    int left = ColumnLeft(c) - m_nScrollX;
    CRect cell(left, 0, left + GetColumnWidth(c), ui::kCellHeight);
    DrawCell(dc, c, cell, m_columns[static_cast<size_t>(c)].heading, ui::kTextColor, ui::kButtonFaceColor);
  }
}

// Draws one row, asking the parent at the stages it requested. Returns false only when a handler
// destroyed the window, and painting must then stop at once. Whatever is needed of item is read
// before the first notification, since a handler may change the rows and leave the reference
// dangling.
bool CListCtrl::PaintItem(CDC& dc, int i, LRESULT paintMode, bool showSel) {
  const Item& item = m_items[static_cast<size_t>(i)];
  NMLVCUSTOMDRAW icd;
  icd.nmcd.hdc = &dc;
  icd.nmcd.dwItemSpec = static_cast<std::uintptr_t>(i);
  icd.nmcd.uItemState =
      ((item.state & LVIS_SELECTED) ? CDIS_SELECTED : 0) | ((item.state & LVIS_FOCUSED) ? CDIS_FOCUS : 0);
  icd.nmcd.lItemlParam = item.data;
  GetItemRect(i, &icd.nmcd.rc, LVIR_BOUNDS);
  icd.clrText = m_clrText;
  icd.clrTextBk = m_clrTextBk;
  bool selected = (item.state & LVIS_SELECTED) && showSel;
  LRESULT itemMode = CDRF_DODEFAULT;
  if (paintMode & CDRF_NOTIFYITEMDRAW) {
    icd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
    itemMode = NotifyParent(icd.nmcd.hdr, NM_CUSTOMDRAW);
    if (!m_hWnd) return false;
    if (itemMode & CDRF_SKIPDEFAULT) return true;
  }
  for (int c = ColumnAt(m_nScrollX); c < GetColumnCount() && ColumnLeft(c) < m_nScrollX + m_rect.Width(); ++c)
    if (!PaintSubItem(dc, icd, itemMode, c, selected)) return false;
  if (itemMode & CDRF_NOTIFYPOSTPAINT) {
    icd.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
    NotifyParent(icd.nmcd.hdr, NM_CUSTOMDRAW);
    if (!m_hWnd) return false;
  }
  return true;
}

bool CListCtrl::PaintSubItem(CDC& dc, const NMLVCUSTOMDRAW& itemDraw, LRESULT itemMode, int c, bool selected) {
  int i = static_cast<int>(itemDraw.nmcd.dwItemSpec);
  // A copy for each column: colours the parent sets for the row reach all its cells, while those
  // it sets for one cell do not carry over to the next.
  NMLVCUSTOMDRAW scd = itemDraw;
  scd.iSubItem = c;
  scd.nmcd.rc.left = ColumnLeft(c) - m_nScrollX;
  scd.nmcd.rc.right = scd.nmcd.rc.left + GetColumnWidth(c);
  LRESULT subMode = CDRF_DODEFAULT;
  if (itemMode & CDRF_NOTIFYSUBITEMDRAW) {
    scd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT | CDDS_SUBITEM;
    subMode = NotifyParent(scd.nmcd.hdr, NM_CUSTOMDRAW);
    if (!m_hWnd) return false;
  }
  // Unlike for a whole row, skipping the default drawing here still leaves the post-paint
  // notification, if the parent asked for it.
  if (!(subMode & CDRF_SKIPDEFAULT)) {
    COLORREF fg = scd.clrText, bg = scd.clrTextBk;
    // Selection colours win over custom colours, as the phone draws them.
    bool fullRow = (m_dwListExStyle & LVS_EX_FULLROWSELECT) != 0;
    if (selected && (fullRow || c == 0)) fg = ui::kHighlightTextColor, bg = ui::kHighlightColor;
    DrawCell(dc, c, scd.nmcd.rc, GetItemText(i, c), fg, bg);
  }
  if (subMode & CDRF_NOTIFYPOSTPAINT) {
    scd.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT | CDDS_SUBITEM;
    NotifyParent(scd.nmcd.hdr, NM_CUSTOMDRAW);
    if (!m_hWnd) return false;
  }
  return true;
}

void CListCtrl::OnPaint(CDC& dc) {
  // First of all, since methods that change rows or scroll only invalidate, and the bar catches up
  // here.
  SyncScrollBar();
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(client, m_clrBk);
  PaintHeader(dc);

  NMLVCUSTOMDRAW cd;
  cd.nmcd.dwDrawStage = CDDS_PREPAINT;
  cd.nmcd.hdc = &dc;
  cd.nmcd.rc = client;
  LRESULT paintMode = NotifyParent(cd.nmcd.hdr, NM_CUSTOMDRAW);
  // The background and header are already drawn by now; a parent that skips the default drawing
  // replaces only the rows.
  if (!m_hWnd || (paintMode & CDRF_SKIPDEFAULT)) return;

  bool showSel = HasFocus() || (m_dwStyle & LVS_SHOWSELALWAYS);
  int page = GetCountPerPage();
  // One row more than a page, for the part of a row that may show at the bottom.
  for (int i = m_nTop; i < GetItemCount() && i < m_nTop + page + 1; ++i)
    if (!PaintItem(dc, i, paintMode, showSel)) return;
  if (paintMode & CDRF_NOTIFYPOSTPAINT) {
    cd.nmcd.dwDrawStage = CDDS_POSTPAINT;
    NotifyParent(cd.nmcd.hdr, NM_CUSTOMDRAW);
  }
  dc.SetTextColor(ui::kTextColor);
  dc.SetBkColor(ui::kWindowColor);
}

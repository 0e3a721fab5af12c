#include "platform/ui/edit.h"

#include <algorithm>

#include "platform/core/utf.h"

namespace {

// The cells the unit at s[pos] takes on screen: a wide character two, a
// combining mark none; a surrogate pair's cells go to its first half.
int UnitCells(const std::u16string& s, int pos) {
  const char16_t u = s[static_cast<size_t>(pos)];
  if (u >= 0xDC00 && u <= 0xDFFF && pos > 0 && s[static_cast<size_t>(pos - 1)] >= 0xD800 &&
      s[static_cast<size_t>(pos - 1)] <= 0xDBFF)
    return 0;
  size_t i = static_cast<size_t>(pos);
  const char32_t c = platform::NextCodePoint(s, &i);
  // A surrogate without its other half still counts as one cell, so it holds a place on screen and
  // can be clicked.
  return platform::IsSurrogate(c) ? 1 : ui::CharCells(c);
}

// The cells of the units [from, to) of s.
int SpanCells(const std::u16string& s, int from, int to) {
  int n = 0;
  for (int i = from; i < to; ++i) n += UnitCells(s, i);
  return n;
}

}  // namespace

// The result is never empty, because the pass at i == n adds the last line even for an empty text.
// "ab\r\nc" gives {0,2} and {4,5}; "ab\r\n" gives {0,2} and an empty {4,4}, where the caret can
// stand after the break.
std::vector<CEdit::Line> CEdit::Lines() const {
  const std::u16string& s = m_strText.str();
  int n = static_cast<int>(s.size());
  std::vector<Line> lines;
  if (!IsMultiLine()) return {{0, n}};
  int width = TextCells().Width();
  bool wrap = !(m_dwStyle & ES_AUTOHSCROLL) && width > 0;
  int start = 0;
  int cells = 0;  // of the line so far
  for (int i = 0; i <= n; ++i) {
    bool end = i == n || s[static_cast<size_t>(i)] == u'\n' || s[static_cast<size_t>(i)] == u'\r';
    if (!end) {
      const int w = UnitCells(s, i);
      // Wrapping breaks between units, not at words: with a width of 4, "abcdef" gives {0,4} and
      // {4,6}. The test for cells > 0 puts at least one unit on a line, so a wide character in a
      // one-cell area does not produce empty lines.
      if (wrap && cells > 0 && cells + w > width) {
        lines.push_back({start, i});
        start = i;
        cells = 0;
      }
      cells += w;
      continue;
    }
    cells = 0;
    lines.push_back({start, i});
    // A "\r\n" pair is one break, so its second unit is skipped; a lone '\r' or '\n' ends a line
    // as well.
    if (i < n && s[static_cast<size_t>(i)] == u'\r' && i + 1 < n && s[static_cast<size_t>(i + 1)] == u'\n') ++i;
    start = i + 1;
  }
  return lines;
}

int CEdit::LineOf(int pos) const {
  std::vector<Line> lines = Lines();
  for (size_t i = 0; i < lines.size(); ++i)
    if (pos <= lines[i].second) return static_cast<int>(i);
  return static_cast<int>(lines.size()) - 1;
}

CRect CEdit::TextCells() const {
  CRect screen;
  GetWindowRect(&screen);
  CRect cells = ui::CellRect(screen);
  // The border takes one cell on each side. A control under three rows high gives up only its left
  // and right columns, as taking rows too would leave none for text.
  if (m_dwStyle & WS_BORDER) {
    if (cells.Height() >= 3)
      cells.DeflateRect(1, 1);
    else
      cells.DeflateRect(1, 0);
  }
  // Deflating a very small control can turn its sides around. An empty area gets width and height
  // 0 here, so callers never see a negative size.
  if (cells.IsRectEmpty()) cells = CRect(cells.left, cells.top, cells.left, cells.top);
  return cells;
}

void CEdit::ScrollToCaret() {
  CRect area = TextCells();
  std::vector<Line> lines = Lines();
  // A read-only edit shows no caret; it keeps the start of its selection in
  // view. One without the focus shows its text from the start, or from the
  // start of the selection it shows.
  const bool showSel = HasFocus() || (m_dwStyle & ES_NOHIDESEL);
  int pos = IsReadOnly() || !HasFocus() ? std::min(m_nAnchor, m_nCaret) : m_nCaret;
  if (!HasFocus() && (!showSel || m_nAnchor == m_nCaret)) pos = 0;
  int line = LineOf(pos);
  int rows = std::max(area.Height(), 1), cols = std::max(area.Width(), 1);
  const int count = static_cast<int>(lines.size());
  if (line < m_nFirstLine) m_nFirstLine = line;
  if (line >= m_nFirstLine + rows) m_nFirstLine = line - rows + 1;
  // No blank rows below the text while earlier lines are hidden: a control
  // that grew again shows as much as it can.
  m_nFirstLine = std::clamp(std::min(m_nFirstLine, count - rows), 0, std::max(count - 1, 0));
  const std::u16string& s = m_strText.str();
  const Line& l = lines[static_cast<size_t>(line)];
  int col = pos - l.first;
  m_nScroll = std::clamp(m_nScroll, 0, l.second - l.first);
  if (col < m_nScroll) m_nScroll = col;
  // Keep the caret's cell inside: the caret may stand after the last character.
  const int caretCells = pos < l.second ? std::max(UnitCells(s, pos), 1) : 1;
  int shown = SpanCells(s, l.first + m_nScroll, pos) + caretCells;
  while (shown > cols && m_nScroll < col) shown -= UnitCells(s, l.first + m_nScroll++);
  // Scrolled no further than needed: once the rest of the line fits, the
  // hidden start comes back (all of it when the whole line fits).
  const int tail = SpanCells(s, l.first + m_nScroll, l.second) + (pos == l.second ? 1 : 0);
  int room = cols - tail;
  while (m_nScroll > 0 && UnitCells(s, l.first + m_nScroll - 1) <= room) room -= UnitCells(s, l.first + --m_nScroll);
}

// Clamps pos, so callers may pass one step before the start or past the end. Without extend the
// anchor follows the caret, which drops the selection.
void CEdit::MoveCaret(int pos, bool extend) {
  m_nCaret = std::clamp(pos, 0, m_strText.GetLength());
  if (!extend) m_nAnchor = m_nCaret;
  ScrollToCaret();
  Invalidate();
}

void CEdit::SetSel(int start, int end, BOOL) {
  int n = m_strText.GetLength();
  if (start < 0) {
    m_nAnchor = m_nCaret;
  } else {
    if (end < 0 || end > n) end = n;
    // A start behind end is kept as given: the anchor then lies after the caret, and GetSel puts
    // the two in order.
    m_nAnchor = std::clamp(start, 0, n);
    m_nCaret = std::clamp(end, 0, n);
  }
  ScrollToCaret();
  Invalidate();
}

void CEdit::Insert(const CString& text) {
  int start, end;
  GetSel(start, end);
  CString inserted = text;
  if (m_nLimit > 0) {
    // The selected units are about to go, so they count as free: with a limit of 10, a full text
    // and 3 units selected, 3 units fit.
    int room = m_nLimit - (m_strText.GetLength() - (end - start));
    if (room <= 0) return;
    if (inserted.GetLength() > room) inserted = inserted.Left(room);
  }
  if (end > start) m_strText.Delete(start, end - start);
  m_strText.Insert(start, inserted);
  m_nCaret = m_nAnchor = start + inserted.GetLength();
  ScrollToCaret();
  Invalidate();
  // Sent last, when text, caret and scroll offsets agree, so a parent that reads the edit in its
  // handler sees the new state.
  NotifyParentCommand(EN_UPDATE);
  NotifyParentCommand(EN_CHANGE);
}

// Goes through the message so that a derived WindowProc sees it too. Only the pointer travels, so
// the text is taken up to its first zero unit. Read-only does not stop it; that style is checked
// by the key handlers.
void CEdit::ReplaceSel(const CString& text, BOOL) {
  SendMessage(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text.GetString()));
}

LRESULT CEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETTEXT: {
      // The base class must take the new text first, because the caret is placed by the length
      // that results.
      CWnd::WindowProc(message, wParam, lParam);
      m_nCaret = m_nAnchor = IsReadOnly() ? 0 : m_strText.GetLength();
      m_nScroll = m_nFirstLine = 0;
      ScrollToCaret();
      NotifyParentCommand(EN_CHANGE);
      return TRUE;
    }
    case EM_GETSEL: {
      int start, end;
      GetSel(start, end);
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(start);
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(end);
      // The packed result has 16 bits for each position; a caller with longer text needs the two
      // pointers, either of which may be null.
      return MAKELPARAM(start, end);
    }
    // The casts through a signed type turn a -1 sent as an unsigned wParam back into -1, which
    // SetSel treats specially.
    case EM_SETSEL: SetSel(static_cast<int>(static_cast<LPARAM>(wParam)), static_cast<int>(lParam)); return 0;
    case EM_REPLACESEL: Insert(CString(reinterpret_cast<const char16_t*>(lParam))); return 0;
    // The style bit is the only record of the read-only state, so changing the style directly has
    // the same effect.
    case EM_SETREADONLY: ModifyStyle(wParam ? 0 : ES_READONLY, wParam ? ES_READONLY : 0); return TRUE;
    case EM_LIMITTEXT: m_nLimit = static_cast<int>(wParam); return 0;
    case EM_GETLINECOUNT: return static_cast<LRESULT>(Lines().size());
    default: return CWnd::WindowProc(message, wParam, lParam);
  }
}

UINT CEdit::OnGetDlgCode(UINT vk) {
  UINT code = DLGC_WANTCHARS;
  if (IsMultiLine()) {
    int line = LineOf(m_nCaret), last = static_cast<int>(Lines().size()) - 1;
    // Up on the first line and Down on the last leave the edit.
    if ((vk == VK_UP && line > 0) || (vk == VK_DOWN && line < last)) code |= DLGC_WANTARROWS;
    // Enter is claimed only for this key and only where it can insert a break; otherwise the
    // dialog takes it as OK.
    if (vk == VK_RETURN && (m_dwStyle & ES_WANTRETURN) && !IsReadOnly()) code |= DLGC_WANTALLKEYS;
  }
  return code;
}

void CEdit::OnKeyDown(UINT vk, UINT, UINT) {
  bool shift = false;  // the selection is extended by the keys below only with Shift, which devices rarely report
  std::vector<Line> lines = Lines();
  int line = LineOf(m_nCaret);
  int col = m_nCaret - lines[static_cast<size_t>(line)].first;
  switch (vk) {
    case VK_LEFT:
      // The comparison adds 1 when the caret stands just after "\r\n", so it never stops inside
      // the pair: in "ab\r\nc", Left goes from 4 to 2, and Right from 2 to 4.
      MoveCaret(m_nCaret - 1 - (m_nCaret >= 2 && m_strText[m_nCaret - 1] == u'\n' && m_strText[m_nCaret - 2] == u'\r'),
                shift);
      break;
    case VK_RIGHT:
      MoveCaret(m_nCaret + 1 +
                    (m_nCaret + 1 < m_strText.GetLength() && m_strText[m_nCaret] == u'\r' &&
                     m_strText[m_nCaret + 1] == u'\n'),
                shift);
      break;
    case VK_HOME: MoveCaret(lines[static_cast<size_t>(line)].first, shift); break;
    case VK_END: MoveCaret(lines[static_cast<size_t>(line)].second, shift); break;
    case VK_UP:
    case VK_DOWN: {
      int target = line + (vk == VK_UP ? -1 : 1);
      if (target < 0 || target >= static_cast<int>(lines.size())) break;
      const Line& t = lines[static_cast<size_t>(target)];
      // The column is counted in units and cut to the target line: column 5 moving to {10,12}
      // lands on 12. It is taken from the caret each time, so a short line on the way makes it
      // smaller for good.
      MoveCaret(std::min(t.first + col, t.second), shift);
      break;
    }
    case VK_DELETE: {
      if (IsReadOnly()) break;
      int start, end;
      GetSel(start, end);
      // With nothing selected, the unit after the caret is selected first, so that inserting an
      // empty text removes it.
      if (start == end && end < m_strText.GetLength()) m_nCaret = end + 1, m_nAnchor = start;
      Insert(CString());
      break;
    }
    default: break;
  }
}

void CEdit::OnChar(UINT ch, UINT, UINT) {
  if (IsReadOnly()) return;
  if (ch == 8) {
    int start, end;
    GetSel(start, end);
    if (start == end) {
      if (start == 0) return;
      // A line break goes as a whole: Back at 4 in "ab\r\nc" selects [2,4) and leaves "abc". An
      // existing selection is removed alone, with no extra unit.
      int back = (start >= 2 && m_strText[start - 1] == u'\n' && m_strText[start - 2] == u'\r') ? 2 : 1;
      m_nAnchor = start - back;
      m_nCaret = start;
    }
    Insert(CString());
    return;
  }
  if (ch == u'\r') {
    if (IsMultiLine() && (m_dwStyle & ES_WANTRETURN)) Insert(CString(u"\r\n"));
    return;
  }
  if (ch < 0x20) return;
  // This filters typed characters only; text that arrives by EM_REPLACESEL or WM_SETTEXT is not
  // checked for digits.
  if ((m_dwStyle & ES_NUMBER) && (ch < u'0' || ch > u'9')) return;
  Insert(CString(static_cast<char16_t>(ch)));
}

// The caret, and the selection without ES_NOHIDESEL, are drawn only with the focus, so gaining or
// losing it needs a repaint.
void CEdit::OnSetFocus(CWnd*) {
  Invalidate();
  NotifyParentCommand(EN_SETFOCUS);
}

void CEdit::OnKillFocus(CWnd*) {
  Invalidate();
  NotifyParentCommand(EN_KILLFOCUS);
}

void CEdit::OnLButtonDown(UINT, CPoint pt) {
  CRect screen;
  GetWindowRect(&screen);
  CRect area = TextCells();
  // The click is relative to the window, so the window's position is added before dividing; the
  // result is a cell counted from the text area's corner.
  int cx = (screen.left + pt.x) / ui::kCellWidth - area.left, cy = (screen.top + pt.y) / ui::kCellHeight - area.top;
  std::vector<Line> lines = Lines();
  int line = std::clamp(m_nFirstLine + cy, 0, static_cast<int>(lines.size()) - 1);
  const Line& l = lines[static_cast<size_t>(line)];
  const std::u16string& s = m_strText.str();
  int pos = std::min(l.first + m_nScroll, l.second);
  // The unit whose cells hold the click (the half of a wide character too).
  for (int x = 0; pos < l.second; ++pos) {
    // x is the cell just after the unit. With two wide characters, a click in cell 2 or 3 stops at
    // the second one, as x is 2 and then 4. A click beyond the text ends at the line's end.
    x += UnitCells(s, pos);
    if (x > cx) break;
  }
  MoveCaret(pos, false);
}

void CEdit::OnPaint(CDC& dc) {
  // The size may have changed since the offsets were set.
  ScrollToCaret();
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(client, ui::kWindowColor);
  CBrush border(ui::kGrayTextColor);
  if (m_dwStyle & WS_BORDER) dc.FrameRect(client, &border);
  CRect area = TextCells();
  CPoint origin = dc.GetOrigin();
  bool focused = HasFocus();
  bool showSel = focused || (m_dwStyle & ES_NOHIDESEL);
  int selStart, selEnd;
  GetSel(selStart, selEnd);
  std::vector<Line> lines = Lines();
  auto cellRect = [&](int x, int y) {
    return CRect(x * ui::kCellWidth - origin.x, y * ui::kCellHeight - origin.y, (x + 1) * ui::kCellWidth - origin.x,
                 (y + 1) * ui::kCellHeight - origin.y);
  };
  DWORD align = m_dwStyle & (ES_CENTER | ES_RIGHT);
  const std::u16string& s = m_strText.str();
  for (int row = 0; row < area.Height(); ++row) {
    int index = m_nFirstLine + row;
    if (index >= static_cast<int>(lines.size())) break;
    const Line& line = lines[static_cast<size_t>(index)];
    int length = SpanCells(s, line.first, line.second);
    // Without the focus, a row cut at the right, or the last row shown when
    // more lines follow, ends in "…": after a blank when the next line starts
    // after a line break and there is room, else in the row's last cell.
    int limit = area.Width();
    int mark = -1;
    const bool more = index + 1 < static_cast<int>(lines.size());
    const int rest = SpanCells(s, line.first + m_nScroll, line.second);
    if (!focused && area.Width() > 0 && (rest > area.Width() || (row == area.Height() - 1 && more))) {
      const bool afterBreak = rest <= area.Width() && more && lines[static_cast<size_t>(index + 1)].first > line.second;
      mark = afterBreak && rest + 2 <= area.Width() ? rest + 1 : area.Width() - 1;
      limit = std::min(rest, mark);
    }
    int col = 0;
    if (!IsMultiLine() && length < area.Width()) {
      if (align == ES_RIGHT)
        col = area.Width() - length;
      else if (align == ES_CENTER)
        col = (area.Width() - length) / 2;
    }
    // One unit after another from the scroll position, each in as many
    // cells as it takes: a wide character in two, as the lists draw it.
    int pos = line.first + m_nScroll;
    for (; pos <= line.second && col < limit; ++pos) {
      const bool inText = pos < line.second;
      const bool caret = focused && !IsReadOnly() && pos == m_nCaret;
      const int w = inText ? UnitCells(s, pos) : 1;
      if (!inText && !caret) break;
      if (w == 0) continue;
      const bool selected = showSel && inText && pos >= selStart && pos < selEnd;
      COLORREF fg = ui::kTextColor, bg = ui::kWindowColor;
      if (selected) fg = ui::kHighlightTextColor, bg = ui::kHighlightColor;
      if (caret) fg = ui::kWindowColor, bg = ui::kTextColor;
      dc.SetTextColor(fg);
      dc.SetBkColor(bg);
      CString ch = inText ? m_strText.Mid(pos, 1) : CString(u" ");
      // The second half of a surrogate pair goes with the first.
      if (inText && pos + 1 < line.second && UnitCells(s, pos + 1) == 0 && s[static_cast<size_t>(pos + 1)] >= 0xDC00 &&
          s[static_cast<size_t>(pos + 1)] <= 0xDFFF)
        ch = m_strText.Mid(pos, 2);
      // A wide character with one cell left shows as a blank there, not cut in half.
      if (col + w > limit) ch = CString(u" ");
      CRect cell = cellRect(area.left + col, area.top + row);
      cell.right += (std::min(w, limit - col) - 1) * ui::kCellWidth;
      dc.DrawText(ch, cell, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
      col += w;
    }
    if (mark >= 0) {
      const bool selected = showSel && pos < selEnd && pos >= selStart;
      dc.SetTextColor(selected ? ui::kHighlightTextColor : ui::kTextColor);
      dc.SetBkColor(selected ? ui::kHighlightColor : ui::kWindowColor);
      dc.DrawText(CString(u"…"), cellRect(area.left + mark, area.top + row), DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    }
  }
  dc.SetTextColor(ui::kTextColor);
  dc.SetBkColor(ui::kWindowColor);
}

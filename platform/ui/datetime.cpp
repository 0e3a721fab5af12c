/*
 * Shows and edits a SYSTEMTIME as a row of parts. Parse splits the format into m_parts, and
 * m_nPart picks the focused one by counting editable parts only, with PartIndex mapping that count
 * back to m_parts. Arrow keys go through Step and digits through TypeDigit and WithTyped; both
 * build a changed copy of m_time and pass it to Changed, which stores it and notifies the parent.
 * Painting and GetText both take their wording from PartText, which also shows a number still
 * being typed. Moving the focused part must end typing first, since the typed digits belong to the
 * part that had the focus.
 */
#include "platform/ui/datetime.h"

#include <algorithm>

namespace {

const char16_t* const kMonths[] = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                                   u"July",    u"August",   u"September", u"October", u"November", u"December"};
const char16_t* const kWeekdays[] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                     u"Thursday", u"Friday", u"Saturday"};
constexpr int kMinYear = 1601;
// Four digits hold any year up to here, which the four-digit entry width in TypeDigit relies on.
constexpr int kMaxYear = 9999;

// Counts down from 31 to the first day the calendar accepts: February 2023 rejects 31, 30 and 29
// and ends at 28, which needs no test.
int DaysIn(int year, int month) {
  int day = 31;
  while (day > 28 && !platform::IsValidCalendarDate(year, month, day)) --day;
  return day;
}

// Leaves wDayOfWeek unchecked, because SetWeekday works it out afresh from the date.
bool IsValid(const SYSTEMTIME& t) {
  return t.wYear >= kMinYear && t.wYear <= kMaxYear && platform::IsValidCalendarDate(t.wYear, t.wMonth, t.wDay) &&
         t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 && t.wMilliseconds < 1000;
}

void SetWeekday(SYSTEMTIME& t) {
  long long days = platform::DaysFromCivil(t.wYear, t.wMonth, t.wDay);
  // Days before 1970 are negative and so is their remainder, hence the + 7. Day 0 gives 11 % 7 =
  // 4, Thursday; day -1 gives 10 % 7 = 3, Wednesday.
  t.wDayOfWeek = static_cast<WORD>(((days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
}

// Brings value into lo..hi cyclically, also from below: for 1..12, 13 becomes 1 and 0 becomes 12.
int Wrap(int value, int lo, int hi) {
  int n = hi - lo + 1;
  return lo + ((value - lo) % n + n) % n;
}

// Pads with zeros to at least width digits; a longer number is not cut, so 12 with width 1 stays
// "12".
CString Number(int value, int width) { return CString::Format("%0*d", width, value); }

}  // namespace

// Turns each run of one format letter into a part and gathers everything else into Text parts.
// Neighbouring text is merged: "h 'Uhr'" gives an Hour12 part and a single Text part " Uhr".
std::vector<CDateTimeCtrl::Part> CDateTimeCtrl::Parse(const CString& format) {
  std::vector<Part> parts;
  auto text = [&parts](char16_t ch) {
    if (parts.empty() || parts.back().kind != Kind::Text) parts.push_back({});
    parts.back().text += ch;
  };
  int n = format.GetLength();
  for (int i = 0; i < n;) {
    char16_t c = format[i];
    if (c == u'\'') {
      int j = i + 1;
      // A quote that is not closed takes the rest of the format as text; i then passes n and the
      // outer loop ends.
      for (; j < n && format[j] != u'\''; ++j) text(format[j]);
      if (j == i + 1 && j < n) text(u'\'');  // '' is a quote
      i = j + 1;
      continue;
    }
    int run = 1;
    while (i + run < n && format[i + run] == c) ++run;
    Part part;
    part.letters = run;
    switch (c) {
      case u'd': part.kind = run >= 3 ? Kind::Weekday : Kind::Day; break;
      case u'M': part.kind = run >= 3 ? Kind::MonthName : Kind::Month; break;
      case u'y': part.kind = Kind::Year; break;
      case u'h': part.kind = Kind::Hour12; break;
      case u'H': part.kind = Kind::Hour24; break;
      case u'm': part.kind = Kind::Minute; break;
      case u's': part.kind = Kind::Second; break;
      case u't': part.kind = Kind::AmPm; break;
      default:
        // The continue skips the push_back below, as the helper has already stored these
        // characters.
        for (int k = 0; k < run; ++k) text(c);
        i += run;
        continue;
    }
    parts.push_back(part);
    i += run;
  }
  return parts;
}

int CDateTimeCtrl::OnCreate() {
  m_time = GetLocalTime();
  m_time.wMilliseconds = 0;
  // The fallback fields run year, month, weekday, day: Saturday, 1 January 2000.
  if (!IsValid(m_time)) m_time = SYSTEMTIME{2000, 1, 6, 1, 0, 0, 0, 0};
  SetWeekday(m_time);
  // Sent without a format, so the handler picks the default for the window's style.
  SendMessage(DTM_SETFORMAT);
  return 0;
}

LRESULT CDateTimeCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case DTM_GETSYSTEMTIME:
      if (!lParam) return GDT_ERROR;
      if (m_bNone) return GDT_NONE;
      *reinterpret_cast<SYSTEMTIME*>(lParam) = m_time;
      return GDT_VALID;
    case DTM_SETSYSTEMTIME: {
      if (static_cast<LRESULT>(wParam) == GDT_NONE) {
        // m_time is kept, so that a later key has a time to start from.
        m_bNone = true;
        m_nTyped = 0;
        Invalidate();
        return TRUE;
      }
      if (static_cast<LRESULT>(wParam) != GDT_VALID || !lParam) return FALSE;
      SYSTEMTIME t = *reinterpret_cast<const SYSTEMTIME*>(lParam);
      if (!IsValid(t)) return FALSE;
      // Stores the time here instead of through Changed, so a time set by message does not send
      // DTN_DATETIMECHANGE.
      SetWeekday(t);
      m_time = t;
      m_bNone = false;
      m_nTyped = 0;
      Invalidate();
      return TRUE;
    }
    case DTM_SETFORMAT: {
      const auto* format = reinterpret_cast<const char16_t*>(lParam);
      CString f = format ? CString(format) : CString();
      if (f.IsEmpty()) {
        DWORD style = m_dwStyle & (DTS_LONGDATEFORMAT | DTS_TIMEFORMAT);
        f = CString(style == DTS_TIMEFORMAT       ? u"HH:mm:ss"
                    : style == DTS_LONGDATEFORMAT ? u"dd MMMM yyyy"
                                                  : u"yyyy-MM-dd");
      }
      m_parts = Parse(f);
      // The new format may have fewer editable parts. With none the index rests at 0, for which
      // PartIndex answers -1.
      m_nPart = std::clamp(m_nPart, 0, std::max(EditableCount() - 1, 0));
      m_nTyped = 0;
      Invalidate();
      return TRUE;
    }
    case WM_GETTEXTLENGTH: return GetText().GetLength();
    // The shown text is built on demand, so m_strText is refreshed before the base class handles
    // the message.
    case WM_GETTEXT: m_strText = GetText(); return CWnd::WindowProc(message, wParam, lParam);
    default: return CWnd::WindowProc(message, wParam, lParam);
  }
}

int CDateTimeCtrl::EditableCount() const {
  return static_cast<int>(
      std::count_if(m_parts.begin(), m_parts.end(), [](const Part& p) { return Editable(p.kind); }));
}

// Counts n down over the editable parts. "yyyy-MM-dd" parses into five parts, and n = 1, the
// month, is index 2.
int CDateTimeCtrl::PartIndex(int n) const {
  for (size_t i = 0; i < m_parts.size(); ++i)
    if (Editable(m_parts[i].kind) && n-- == 0) return static_cast<int>(i);
  return -1;
}

CString CDateTimeCtrl::PartText(const Part& part, bool focused) const {
  const SYSTEMTIME& t = m_time;
  // A number not yet valid is shown as typed, leading zeros included: 0 then 2 in a four-digit
  // year shows "02".
  if (focused && m_nTyped > 0 && !m_bTypedApplied) return Number(m_nTypedValue, m_nTyped);
  int pad = part.letters >= 2 ? 2 : 1;
  switch (part.kind) {
    case Kind::Text: return part.text;
    case Kind::Day: return Number(t.wDay, pad);
    case Kind::Weekday: {
      CString name(kWeekdays[t.wDayOfWeek % 7]);
      return part.letters == 3 ? name.Left(3) : name;
    }
    case Kind::Month: return Number(t.wMonth, pad);
    case Kind::MonthName: {
      // Month 1 maps to index 0 and month 12 to 11; adding 11 instead of subtracting 1 keeps the
      // index from going negative.
      CString name(kMonths[(t.wMonth + 11) % 12]);
      return part.letters == 3 ? name.Left(3) : name;
    }
    case Kind::Year: return part.letters <= 2 ? Number(t.wYear % 100, pad) : Number(t.wYear, 4);
    // Hours 0 and 12 both read 12, and 13 reads 1.
    case Kind::Hour12: return Number(t.wHour % 12 == 0 ? 12 : t.wHour % 12, pad);
    case Kind::Hour24: return Number(t.wHour, pad);
    case Kind::Minute: return Number(t.wMinute, pad);
    case Kind::Second: return Number(t.wSecond, pad);
    case Kind::AmPm: {
      CString s(t.wHour < 12 ? u"AM" : u"PM");
      return part.letters == 1 ? s.Left(1) : s;
    }
  }
  return CString();
}

CString CDateTimeCtrl::GetText() const {
  CString out;
  if (ShowsNothing()) return out;
  int focused = PartIndex(m_nPart);
  for (size_t i = 0; i < m_parts.size(); ++i) out += PartText(m_parts[i], static_cast<int>(i) == focused);
  return out;
}

// Stores the time and tells the parent only if something differs to the second. Coming out of the
// no-time state counts as a change even when the fields are equal, because m_bNone makes same
// false.
void CDateTimeCtrl::Changed(const SYSTEMTIME& next) {
  SYSTEMTIME t = next;
  SetWeekday(t);
  bool same = !m_bNone && t.wYear == m_time.wYear && t.wMonth == m_time.wMonth && t.wDay == m_time.wDay &&
              t.wHour == m_time.wHour && t.wMinute == m_time.wMinute && t.wSecond == m_time.wSecond;
  // Stored before the notification, so a handler that asks for the time gets the new one.
  m_time = t;
  m_bNone = false;
  Invalidate();
  if (same) return;
  NMDATETIMECHANGE change;
  change.st = m_time;
  NotifyParent(change.nmhdr, DTN_DATETIMECHANGE);
}

// Moves the focused part by delta within its own range with no carry into other parts: minute 59
// plus 1 is 0 and the hour stays.
void CDateTimeCtrl::Step(int delta) {
  int index = PartIndex(m_nPart);
  if (index < 0) return;
  SYSTEMTIME t = m_time;
  switch (m_parts[static_cast<size_t>(index)].kind) {
    case Kind::Day: t.wDay = static_cast<WORD>(Wrap(t.wDay + delta, 1, DaysIn(t.wYear, t.wMonth))); break;
    case Kind::Month:
    case Kind::MonthName: t.wMonth = static_cast<WORD>(Wrap(t.wMonth + delta, 1, 12)); break;
    case Kind::Year: t.wYear = static_cast<WORD>(Wrap(t.wYear + delta, kMinYear, kMaxYear)); break;
    // The first term holds the half of the day: 23 (11 PM) plus 1 gives 12 + 0 = 12, which is 12
    // PM.
    case Kind::Hour12: t.wHour = static_cast<WORD>(t.wHour / 12 * 12 + Wrap(t.wHour % 12 + delta, 0, 11)); break;
    case Kind::Hour24: t.wHour = static_cast<WORD>(Wrap(t.wHour + delta, 0, 23)); break;
    case Kind::Minute: t.wMinute = static_cast<WORD>(Wrap(t.wMinute + delta, 0, 59)); break;
    case Kind::Second: t.wSecond = static_cast<WORD>(Wrap(t.wSecond + delta, 0, 59)); break;
    // Up and Down do the same here, as 12 hours either way is the same hour.
    case Kind::AmPm: t.wHour = static_cast<WORD>((t.wHour + 12) % 24); break;
    default: return;
  }
  // A shorter month or a non-leap year takes the day back to its last one.
  t.wDay = static_cast<WORD>(std::min<int>(t.wDay, DaysIn(t.wYear, t.wMonth)));
  Changed(t);
}

// Tries the number on a copy of m_time, so a refused one changes nothing. Month and year break out
// to the day limit at the end, because they can shorten the month; the other accepted parts return
// at once.
bool CDateTimeCtrl::WithTyped(int value, int digits, SYSTEMTIME& t) const {
  int index = PartIndex(m_nPart);
  if (index < 0) return false;
  t = m_time;
  const Part& part = m_parts[static_cast<size_t>(index)];
  switch (part.kind) {
    case Kind::Day:
      if (value < 1 || value > DaysIn(t.wYear, t.wMonth)) return false;
      t.wDay = static_cast<WORD>(value);
      return true;
    case Kind::Month:
    case Kind::MonthName:
      if (value < 1 || value > 12) return false;
      t.wMonth = static_cast<WORD>(value);
      break;
    case Kind::Year:
      if (part.letters <= 2) {
        // One digit is not enough to pick a century. With two, 49 becomes 2049 and 50 becomes
        // 1950.
        if (digits < 2) return false;
        value += value < 50 ? 2000 : 1900;
      }
      if (value < kMinYear || value > kMaxYear) return false;
      t.wYear = static_cast<WORD>(value);
      break;
    case Kind::Hour12:
      if (value < 1 || value > 12) return false;
      // Keeps the current half of the day: in the afternoon 3 gives 15 and 12 gives 12; in the
      // morning 12 gives 0.
      t.wHour = static_cast<WORD>(t.wHour / 12 * 12 + value % 12);
      return true;
    case Kind::Hour24:
      if (value > 23) return false;
      t.wHour = static_cast<WORD>(value);
      return true;
    case Kind::Minute:
      if (value > 59) return false;
      t.wMinute = static_cast<WORD>(value);
      return true;
    case Kind::Second:
      if (value > 59) return false;
      t.wSecond = static_cast<WORD>(value);
      return true;
    default: return false;
  }
  t.wDay = static_cast<WORD>(std::min<int>(t.wDay, DaysIn(t.wYear, t.wMonth)));
  return true;
}

// Adds the digit to the number in progress, or starts one, and applies it as soon as it is valid.
// For a month, 1 sets January at once and a following 2 makes it 12. For a day, 3 then 5 makes 35,
// which is refused and cannot grow, so entry restarts with 5.
void CDateTimeCtrl::TypeDigit(int digit) {
  int index = PartIndex(m_nPart);
  if (index < 0) return;
  const Part& part = m_parts[static_cast<size_t>(index)];
  int width = part.kind == Kind::Year && part.letters > 2 ? 4 : 2;
  int value = m_nTyped > 0 && m_nTyped < width ? m_nTypedValue * 10 + digit : digit;
  int digits = m_nTyped > 0 && m_nTyped < width ? m_nTyped + 1 : 1;
  SYSTEMTIME t;
  bool ok = WithTyped(value, digits, t);
  // A number that can no longer become valid starts again with this digit.
  bool canGrow = digits < width && value * 10 <= (part.kind == Kind::Year ? kMaxYear : 99);
  if (!ok && !canGrow && digits > 1) {
    value = digit, digits = 1;
    ok = WithTyped(value, digits, t);
  }
  // Set before Changed, whose notification can lead the parent to read the text while this call is
  // still running.
  m_nTypedValue = value;
  m_nTyped = digits;
  m_bTypedApplied = ok;
  if (ok) Changed(t);
  Invalidate();
  // Tests the local count, as a handler run by Changed may already have reset m_nTyped by setting
  // a time.
  if (digits == width) m_nTyped = 0;  // the next digit starts a new number
}

// Drops a number that never became valid; one that did is already in m_time.
void CDateTimeCtrl::EndTyping() {
  m_nTyped = 0;
  Invalidate();
}

void CDateTimeCtrl::OnKeyDown(UINT vk, UINT, UINT) {
  int count = EditableCount();
  switch (vk) {
    case VK_LEFT:
    case VK_RIGHT: {
      // The inner max keeps the upper bound at 0 when there is no editable part, since std::clamp
      // needs lo <= hi.
      int next = std::clamp(m_nPart + (vk == VK_LEFT ? -1 : 1), 0, std::max(count - 1, 0));
      EndTyping();
      m_nPart = next;
      break;
    }
    case VK_HOME: EndTyping(), m_nPart = 0; break;
    case VK_END: EndTyping(), m_nPart = std::max(count - 1, 0); break;
    case VK_UP:
    case VK_DOWN:
      // Ends typing first, so the part shows the stepped value and the next digit starts a new
      // number.
      EndTyping();
      Step(vk == VK_UP ? 1 : -1);
      break;
    default: break;
  }
}

void CDateTimeCtrl::OnChar(UINT ch, UINT, UINT) {
  if (ch >= u'0' && ch <= u'9') {
    TypeDigit(static_cast<int>(ch - u'0'));
    return;
  }
  int index = PartIndex(m_nPart);
  if (index < 0 || m_parts[static_cast<size_t>(index)].kind != Kind::AmPm) return;
  // Setting bit 0x20 folds ASCII capitals to lower case, so A and a act alike.
  char16_t c = static_cast<char16_t>(ch | 0x20);
  // Steps only when the time is in the other half, since each step on this part flips it.
  if ((c == u'a' && m_time.wHour >= 12) || (c == u'p' && m_time.wHour < 12)) Step(1);
}

void CDateTimeCtrl::OnKillFocus(CWnd*) { EndTyping(); }

// The text area: inside the border, on the window's middle line.
static CRect TextArea(const CWnd& wnd, CRect& cells) {
  CRect screen;
  wnd.GetWindowRect(&screen);
  cells = ui::CellRect(screen);
  if (wnd.GetStyle() & WS_BORDER) {
    // With fewer than three lines only the sides are taken off, or no line would be left for the
    // text.
    if (cells.Height() >= 3)
      cells.DeflateRect(1, 1);
    else
      cells.DeflateRect(1, 0);
  }
  return cells;
}

void CDateTimeCtrl::OnLButtonDown(UINT, CPoint pt) {
  CRect cells;
  TextArea(*this, cells);
  CRect screen;
  GetWindowRect(&screen);
  int col = (screen.left + pt.x) / ui::kCellWidth - cells.left;
  int at = 0, n = 0;
  for (const Part& part : m_parts) {
    int width = PartText(part, false).GetLength();
    if (Editable(part.kind)) {
      // Stops at the first editable part that ends beyond the click, so a click on plain text
      // picks the editable part after it: in "yyyy-MM-dd" column 4, the first dash, picks the
      // month. Past the end, the last editable part stays chosen.
      if (col < at + width) break;
      if (n + 1 < EditableCount()) ++n;
    }
    at += width;
  }
  // A click on the part already focused leaves a number in progress alone.
  if (n != m_nPart) EndTyping();
  m_nPart = n;
  Invalidate();
}

void CDateTimeCtrl::OnPaint(CDC& dc) {
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(client, ui::kWindowColor);
  CBrush border(ui::kGrayTextColor);
  if (m_dwStyle & WS_BORDER) dc.FrameRect(client, &border);
  CRect cells;
  TextArea(*this, cells);
  if (cells.IsRectEmpty()) return;
  if (ShowsNothing()) return;
  bool focused = HasFocus();
  int focusedIndex = PartIndex(m_nPart);
  // The parts as one line, scrolled so that the focused part shows.
  std::vector<std::pair<CString, bool>> pieces;
  int length = 0, partEnd = 0;
  for (size_t i = 0; i < m_parts.size(); ++i) {
    bool mine = static_cast<int>(i) == focusedIndex;
    pieces.push_back({PartText(m_parts[i], mine), mine && focused});
    length += pieces.back().first.GetLength();
    if (mine) partEnd = length;
  }
  // Moves the line left just enough to show the end of the focused part: if it ends at column 10
  // in a width of 8, the shift is 2.
  int shift = std::max(partEnd - cells.Width(), 0);
  CPoint origin = dc.GetOrigin();
  // The middle line, or the upper of the two middle ones when the height is even.
  int row = cells.top + (cells.Height() - 1) / 2;
  int x = cells.left - shift;
  for (const auto& [text, highlight] : pieces) {
    dc.SetTextColor(highlight ? ui::kHighlightTextColor : ui::kTextColor);
    dc.SetBkColor(highlight ? ui::kHighlightColor : ui::kWindowColor);
    for (int k = 0; k < text.GetLength(); ++k, ++x) {
      // Clips by cell so that scrolled text does not run over the border; x still advances through
      // the loop header.
      if (x < cells.left || x >= cells.right) continue;
      // x and row count screen cells, so the origin is subtracted to get the dc's own coordinates.
      CRect cell(x * ui::kCellWidth - origin.x, row * ui::kCellHeight - origin.y, (x + 1) * ui::kCellWidth - origin.x,
                 (row + 1) * ui::kCellHeight - origin.y);
      dc.DrawText(text.Mid(k, 1), cell, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    }
  }
  dc.SetTextColor(ui::kTextColor);
  dc.SetBkColor(ui::kWindowColor);
}

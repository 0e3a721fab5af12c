/*
 * Parses a typed value into the form a record field is built from, according to the field's type.
 * Small readers for digits, single characters, dates and times share one position in the text,
 * each starting where the last one stopped. They accept a matching prefix, so the caller must
 * check that the position has reached the end.
 */
#include "cli/values.h"

#include <cstdio>

namespace cli {
namespace {

// Reads exactly `digits` decimal digits at text[*pos].
bool Digits(const std::string& text, size_t* pos, int digits, int* out) {
  // On failure *out keeps its old value and *pos stays at the character that did not fit.
  int v = 0;
  for (int i = 0; i < digits; ++i, ++*pos) {
    if (*pos >= text.size() || text[*pos] < '0' || text[*pos] > '9') return false;
    v = v * 10 + (text[*pos] - '0');
  }
  *out = v;
  return true;
}

bool Literal(const std::string& text, size_t* pos, char c) {
  if (*pos >= text.size() || text[*pos] != c) return false;
  ++*pos;
  return true;
}

bool ParseDate(const std::string& text, size_t* pos, SYSTEMTIME* st) {
  int y, m, d;
  // The order matters: the calendar check comes last, when y, m and d have all been set. st is
  // written only after it passes.
  if (!Digits(text, pos, 4, &y) || !Literal(text, pos, '-') || !Digits(text, pos, 2, &m) || !Literal(text, pos, '-') ||
      !Digits(text, pos, 2, &d) || !platform::IsValidCalendarDate(y, m, d)) {
    return false;
  }
  st->wYear = static_cast<WORD>(y);
  st->wMonth = static_cast<WORD>(m);
  st->wDay = static_cast<WORD>(d);
  return true;
}

bool ParseTime(const std::string& text, size_t* pos, SYSTEMTIME* st, bool secondsAllowed) {
  int h, m, s = 0;
  if (!Digits(text, pos, 2, &h) || !Literal(text, pos, ':') || !Digits(text, pos, 2, &m)) return false;
  // Seconds may be absent, but any text left must then be exactly a colon and two digits: 12:30
  // gives second 0, 12:30:5 fails. When seconds are not allowed, the rest is left for the caller
  // to refuse.
  if (secondsAllowed && *pos < text.size() && !(Literal(text, pos, ':') && Digits(text, pos, 2, &s))) return false;
  if (h > 23 || m > 59 || s > 59) return false;
  st->wHour = static_cast<WORD>(h);
  st->wMinute = static_cast<WORD>(m);
  st->wSecond = static_cast<WORD>(s);
  return true;
}

}  // namespace

std::optional<FieldValue> ParseValue(WORD type, const std::string& utf8) {
  FieldValue value;
  value.text = CString::FromUtf8(utf8);
  // The record editor holds a line break as CR LF, and counts it so.
  value.text.Replace(u"\r\n", u"\n");
  // Line breaks were first reduced to a single LF; otherwise an existing CR LF would become CR CR
  // LF here.
  value.text.Replace(u"\n", u"\r\n");
  // Counts bytes of utf8, which the date and time readers use instead of the converted text.
  size_t pos = 0;
  switch (type) {
    case PDB_BOOLEAN: {
      CString upper = value.text;
      upper.MakeUpper();
      if (upper == u"TRUE" || upper == u"1") {
        value.selection = 1;
      } else if (upper == u"FALSE" || upper == u"0") {
        value.selection = 0;
      } else {
        return std::nullopt;
      }
      return value;
    }
    case PDB_DATE:
      if (!ParseDate(utf8, &pos, &value.time) || pos != utf8.size()) return std::nullopt;
      return value;
    case PDB_TIME:
      if (!ParseTime(utf8, &pos, &value.time, false) || pos != utf8.size()) return std::nullopt;
      return value;
    case PDB_TIMESTAMP:
      // The end test must come before utf8[pos] is looked at. A date without a time is refused.
      if (!ParseDate(utf8, &pos, &value.time) || pos >= utf8.size() || (utf8[pos] != ' ' && utf8[pos] != 'T')) {
        return std::nullopt;
      }
      ++pos;
      if (!ParseTime(utf8, &pos, &value.time, true) || pos != utf8.size()) return std::nullopt;
      return value;
    default: return value;
  }
}

}  // namespace cli

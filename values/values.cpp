#include "values/values.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/coding.h"
#include "platform/core/byte_scan.h"

namespace cli {
namespace {

// Reads exactly `digits` decimal digits at text[*pos].
bool Digits(const std::string& text, size_t* pos, int digits, int* out) {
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
  if (secondsAllowed && *pos < text.size() && !(Literal(text, pos, ':') && Digits(text, pos, 2, &s))) return false;
  if (h > 23 || m > 59 || s > 59) return false;
  st->wHour = static_cast<WORD>(h);
  st->wMinute = static_cast<WORD>(m);
  st->wSecond = static_cast<WORD>(s);
  return true;
}

// Reads 1 to maxDigits decimal digits at text[*pos], a number up to limit.
bool Number(const std::string& text, size_t* pos, size_t minDigits, size_t maxDigits, unsigned limit, unsigned* out) {
  unsigned v = 0;
  size_t n = 0;
  for (; n < maxDigits && *pos < text.size() && text[*pos] >= '0' && text[*pos] <= '9'; ++n, ++*pos) {
    v = v * 10 + static_cast<unsigned>(text[*pos] - '0');
  }
  if (n < minDigits || v > limit) return false;
  *out = v;
  return true;
}

// The forms export writes for a DATE, TIME or DATE/TIME whose bytes are no
// calendar date or time: the stored numbers as they are. Empty when text is
// not such a form.
std::vector<BYTE> StoredForm(WORD type, const std::string& text) {
  size_t pos = 0;
  unsigned v[6] = {};
  pdb::Bytes bytes;
  switch (type) {
    case PDB_DATE:
      // The packed date: 7 bits of years from 1904, 4 of month, 5 of day.
      if (Number(text, &pos, 4, 4, 2031, &v[0]) && v[0] >= 1904 && Literal(text, &pos, '-') &&
          Number(text, &pos, 2, 2, 15, &v[1]) && Literal(text, &pos, '-') && Number(text, &pos, 2, 2, 31, &v[2]) &&
          pos == text.size()) {
        pdb::PutWord(bytes, static_cast<WORD>((v[0] - 1904) * 512 + v[1] * 32 + v[2]));
      }
      break;
    case PDB_TIME:
      if (Number(text, &pos, 2, 3, 255, &v[0]) && Literal(text, &pos, ':') && Number(text, &pos, 2, 3, 255, &v[1]) &&
          pos == text.size()) {
        bytes = {static_cast<BYTE>(v[0]), static_cast<BYTE>(v[1])};
      }
      break;
    case PDB_TIMESTAMP: {
      const char separators[] = "-- ::";
      for (int i = 0; i < 6; ++i) {
        if (i > 0 && !(Literal(text, &pos, separators[i - 1]) || (i == 3 && Literal(text, &pos, 'T')))) return {};
        if (!Number(text, &pos, i == 0 ? 4 : 2, 5, 65535, &v[i])) return {};
      }
      if (pos != text.size()) return {};
      for (unsigned part : v) pdb::PutWord(bytes, static_cast<WORD>(part));
      pdb::PutDword(bytes, 0);  // milliseconds, which export does not write
      break;
    }
    default: break;
  }
  return bytes;
}

bool IsAscii(const std::string& s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool EqualsUpper(const std::string& s, const char* upper) {
  size_t i = 0;
  for (; upper[i]; ++i) {
    if (i == s.size() || (s[i] >= 'a' && s[i] <= 'z' ? s[i] - 'a' + 'A' : s[i]) != upper[i]) return false;
  }
  return i == s.size();
}

// 1 for TRUE, 0 for FALSE, -1 for neither; in any case. Beyond ASCII the
// wide upper case decides, as it always has.
int TrueOrFalse(const std::string& utf8) {
  if (IsAscii(utf8)) {
    if (EqualsUpper(utf8, "TRUE") || utf8 == "1") return 1;
    if (EqualsUpper(utf8, "FALSE") || utf8 == "0") return 0;
    return -1;
  }
  CString upper = CString::FromUtf8(utf8);
  upper.MakeUpper();
  if (upper == u"TRUE") return 1;
  if (upper == u"FALSE") return 0;
  return -1;
}

bool EditorValue(WORD type, const std::string& utf8, FieldValue& value) {
  value.selection = -1;
  value.kept.clear();
  value.time = SYSTEMTIME();  // the parts a form leaves out are 0, whatever value held
  size_t pos = 0;
  // A picked value is its selection or time; it has no text.
  switch (type) {
    case PDB_BOOLEAN:
      value.text.Empty();
      value.selection = TrueOrFalse(utf8);
      return value.selection >= 0;
    case PDB_DATE:
      value.text.Empty();
      return ParseDate(utf8, &pos, &value.time) && pos == utf8.size();
    case PDB_TIME:
      value.text.Empty();
      return ParseTime(utf8, &pos, &value.time, false) && pos == utf8.size();
    case PDB_TIMESTAMP:
      value.text.Empty();
      if (!ParseDate(utf8, &pos, &value.time) || pos >= utf8.size() || (utf8[pos] != ' ' && utf8[pos] != 'T')) {
        return false;
      }
      ++pos;
      return ParseTime(utf8, &pos, &value.time, true) && pos == utf8.size();
    default: break;
  }
  value.text = CString::FromUtf8(utf8);
  // The record editor holds a line break as CR LF, and counts it so; a CR
  // alone (an old Mac line end) is a line break too.
  if (utf8.find('\r') != std::string::npos || utf8.find('\n') != std::string::npos) {
    value.text.Replace(u"\r\n", u"\n");
    value.text.Replace(u"\r", u"\n");
    value.text.Replace(u"\n", u"\r\n");
  }
  return true;
}

}  // namespace

bool ParseValue(WORD type, const std::string& utf8, ValueForms forms, FieldValue& value) {
  if (EditorValue(type, utf8, value)) return true;
  if (forms != ValueForms::kExport) return false;
  value.kept = StoredForm(type, utf8);
  return !value.kept.empty();
}

std::optional<FieldValue> ParseValue(WORD type, const std::string& utf8, ValueForms forms) {
  FieldValue value;
  if (!ParseValue(type, utf8, forms, value)) return std::nullopt;
  return value;
}

// Eight bytes at a time: this runs over every byte of every import.
bool IsPlainText(std::string_view utf8) {
  using namespace platform;
  return AllPass(
      utf8.data(), utf8.size(),
      [](uint64_t w) { return !AnyByteHigh(w) && !AnyByteZero(w) && !AnyByteIs(w, '\n') && !AnyByteIs(w, '\r'); },
      [](unsigned char c) { return c < 0x80 && c != '\r' && c != '\n' && c != 0; });
}

std::string Unstorable(char32_t c) {
  char why[96];
  std::snprintf(why, sizeof why, "the character U+%04X cannot be stored (only U+0000 to U+00FF can)",
                static_cast<unsigned>(c));
  return why;
}

std::string Expected(WORD type) {
  switch (type) {
    case PDB_BOOLEAN: return "expected TRUE, FALSE, 1 or 0";
    case PDB_DATE: return "expected a date YYYY-MM-DD from 1904-01-01 to 2031-12-31";
    case PDB_TIME: return "expected a time HH:MM from 00:00 to 23:59";
    case PDB_TIMESTAMP: return "expected a date and time YYYY-MM-DD HH:MM[:SS] from 0100-01-01 00:00";
    case PDB_DOUBLE:
    case PDB_FLOAT: return "expected a number such as 12, -0.5 or 1.5e+07";
    default: return "refused";
  }
}

std::string Refusal(const CPDBDatabase& db, WORD f, const FieldValue& value, ValueForms forms) {
  const WORD type = db.GetFieldType(f);
  const int size = db.GetFieldSize(f), scale = db.GetFieldScale(f);
  const CString& text = value.text;
  switch (type) {
    case PDB_TEXT:
    case PDB_NUMERIC: {
      for (char16_t c : text.str()) {
        if (c > 0xFF) return Unstorable(c);
      }
      if (type == PDB_NUMERIC && !text.IsEmpty() && !IsDecimalNumber(text)) {
        return "expected a decimal number such as 12, -0.5 or 3.25";
      }
      if (text.GetLength() > size - scale) {
        return "expected at most " + std::to_string(std::max(size - scale, 0)) +
               " characters (a line break counts as two)";
      }
      return "expected at most " + std::to_string(scale) + " digits after the point";
    }
    case PDB_DOUBLE:
    case PDB_FLOAT:
      if (ReadNumber(type, text, forms).status == NumberReading::kOutOfRange) {
        return type == PDB_DOUBLE ? "expected a number from 4.9e-324 to 1.8e+308 in size, or 0"
                                  : "expected a number from 1.4e-45 to 3.4e+38 in size, or 0";
      }
      return Expected(type);
    case PDB_CHAR:
    case PDB_SMALLINT:
    case PDB_LONG:
    case PDB_BYTE:
    case PDB_USHORT:
    case PDB_ULONG: {
      const WholeRange range = WholeNumberRange(type, forms);
      return "expected a whole number from " + std::to_string(range.low) + " to " + std::to_string(range.high);
    }
    default: return Expected(type);
  }
}

}  // namespace cli

#include "engine/field_types.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>

#include "engine/coding.h"
#include "engine/pdb_database.h"
#include "engine/record_builder.h"
#include "platform/core/datetime.h"
#include "platform/core/numbers.h"

namespace {

using pdb::GetDword;
using pdb::GetQword;
using pdb::GetWord;

// ---- the stored numbers

double DoubleOf(const BYTE* v) { return std::bit_cast<double>(GetQword(v)); }
float FloatOf(const BYTE* v) { return std::bit_cast<float>(GetDword(v)); }

// ---- display

}  // namespace

void AppendWithDecimalDigits(std::string& out, std::string_view text, int digits) {
  const size_t point = text.find('.');
  const std::string_view mantissa = text.substr(0, text.find('e'));
  if (point == std::string_view::npos || digits < 0 || mantissa.size() < point + digits + 1) {
    out += text;
    return;
  }
  out += mantissa.substr(0, digits == 0 ? point : point + digits + 1);
  out += text.substr(mantissa.size());
}

namespace {

}  // namespace

// In whole-number arithmetic: v is m * 2^e exactly, so v * 10^6 rounded half
// to even, as printf rounds, is m * 10^6 shifted right by -e with the bits
// shifted out deciding.
__extension__ typedef unsigned __int128 Wide;  // m * 10^6 takes 73 bits

size_t FixedSix(double v, char* buf) {
  if (!(std::fabs(v) < 0x1p29)) return 0;
  int e = 0;
  const double fraction = std::frexp(std::fabs(v), &e);  // |v| = fraction * 2^e, fraction in [0.5, 1)
  const auto m = static_cast<unsigned long long>(std::ldexp(fraction, 53));
  const int shift = 53 - e;  // |v| = m / 2^shift, shift >= 24
  Wide millionths = 0;
  if (shift < 128) {
    const Wide n = static_cast<Wide>(m) * 1000000U;
    millionths = n >> shift;
    const Wide rest = n & ((static_cast<Wide>(1) << shift) - 1);
    const Wide half = static_cast<Wide>(1) << (shift - 1);
    if (rest > half || (rest == half && (millionths & 1) != 0)) ++millionths;
  }  // else below 2^-75: 0.000000
  const auto whole = static_cast<unsigned long long>(millionths / 1000000U);
  auto places = static_cast<unsigned>(millionths % 1000000U);
  char* p = buf;
  if (std::signbit(v)) *p++ = '-';
  p = std::to_chars(p, p + 24, whole).ptr;
  *p++ = '.';
  for (int i = 5; i >= 0; --i, places /= 10) p[i] = static_cast<char>('0' + places % 10);
  return static_cast<size_t>(p + 6 - buf);
}

namespace {

// printf's "%f" ("%e" when scientific), without its cost.
void AppendPrintfNumber(std::string& out, double v, bool scientific, int digits) {
  char buf[400];  // %f of the largest double is 316 characters
  size_t n;
  if (!scientific && (n = FixedSix(v, buf)) != 0) {
    // The numbers of a table: the cheap way.
  } else if (std::isfinite(v)) {
    n = static_cast<size_t>(
        std::to_chars(buf, buf + sizeof buf, v, scientific ? std::chars_format::scientific : std::chars_format::fixed, 6)
            .ptr -
        buf);
  } else {
    n = static_cast<size_t>(std::snprintf(buf, sizeof buf, scientific ? "%e" : "%f", v));
  }
  AppendWithDecimalDigits(out, std::string_view(buf, n), digits);
}

void AppendInteger(std::string& out, long long v) {
  char buf[24];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// ---- stored-value text

// Writes d with the fewest digits from which the record builder's reading
// (wcstod) gives d back; "inf", "-inf", "nan" and "-nan" for the rest.
void AppendShortestDouble(std::string& out, double d) {
  char buf[32];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, d).ptr);
}

// The builder reads a FLOAT as a double and narrows it, so the shortest text
// of the float must survive that double rounding; where it would not, more
// digits are written (17 always identify the value exactly).
void AppendShortestFloat(std::string& out, float x) {
  char buf[48];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x);
  if (std::isfinite(x)) {
    for (int precision = 9; precision <= 17; ++precision) {
      const float back = static_cast<float>(platform::WcsToD(CString::FromUtf8(std::string_view(buf, end - buf))));
      if (std::memcmp(&back, &x, sizeof x) == 0) break;
      end = std::to_chars(buf, buf + sizeof buf, static_cast<double>(x), std::chars_format::general, precision).ptr;
    }
  }
  out.append(buf, end);
}

// v in at least `width` digits, zeros in front, written at p: the end.
char* PutDigits(char* p, unsigned v, int width) {
  if (width == 2 && v < 100) return platform::PutTwoDigits(p, v);
  if (width == 4 && v < 10000) return platform::PutTwoDigits(platform::PutTwoDigits(p, v / 100), v);
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  for (int i = n; i < width; ++i) *p++ = '0';
  while (n) *p++ = digits[--n];
  return p;
}

// yyyy-mm-dd
char* PutDate(char* p, unsigned year, unsigned month, unsigned day) {
  p = PutDigits(p, year, 4);
  *p++ = '-';
  p = PutDigits(p, month, 2);
  *p++ = '-';
  return PutDigits(p, day, 2);
}

// hh:mm
char* PutTime(char* p, unsigned hour, unsigned minute) {
  p = PutDigits(p, hour, 2);
  *p++ = ':';
  return PutDigits(p, minute, 2);
}

// ---- typed values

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

// YYYY-MM-DD, a calendar date.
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

// HH:MM[:SS], from 00:00 to 23:59(:59).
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

// A picked value is its selection or time; it has no text. The parts a form
// leaves out are 0, whatever value held.
void Picked(FieldValue& value) {
  value.selection = -1;
  value.kept.clear();
  value.time = SYSTEMTIME();
  value.text.Empty();
}

// 1 for TRUE, 0 for FALSE, -1 for neither; in any case. Beyond ASCII the
// wide upper case decides, as it always has.
bool ParseTruth(const std::string& utf8, FieldValue& value) {
  Picked(value);
  if (IsAscii(utf8)) {
    if (EqualsUpper(utf8, "TRUE") || utf8 == "1") value.selection = 1;
    if (EqualsUpper(utf8, "FALSE") || utf8 == "0") value.selection = 0;
  } else {
    CString upper = CString::FromUtf8(utf8);
    upper.MakeUpper();
    if (upper == u"TRUE") value.selection = 1;
    if (upper == u"FALSE") value.selection = 0;
  }
  return value.selection >= 0;
}

bool ParseDateValue(const std::string& utf8, FieldValue& value) {
  Picked(value);
  size_t pos = 0;
  return ParseDate(utf8, &pos, &value.time) && pos == utf8.size();
}

bool ParseTimeValue(const std::string& utf8, FieldValue& value) {
  Picked(value);
  size_t pos = 0;
  return ParseTime(utf8, &pos, &value.time, false) && pos == utf8.size();
}

// YYYY-MM-DD HH:MM[:SS], a T allowed for the blank.
bool ParseStampValue(const std::string& utf8, FieldValue& value) {
  Picked(value);
  size_t pos = 0;
  if (!ParseDate(utf8, &pos, &value.time) || pos >= utf8.size() || (utf8[pos] != ' ' && utf8[pos] != 'T')) {
    return false;
  }
  ++pos;
  return ParseTime(utf8, &pos, &value.time, true) && pos == utf8.size();
}

// Every other type takes the text as given, each line break (LF, CR LF or a
// CR alone) as the record editor holds it (CR LF), so that it is checked as
// the editor would check it.
bool ParseTextValue(const std::string& utf8, FieldValue& value) {
  Picked(value);
  value.text = CString::FromUtf8(utf8);
  if (utf8.find('\r') != std::string::npos || utf8.find('\n') != std::string::npos) {
    value.text.Replace(u"\r\n", u"\n");
    value.text.Replace(u"\r", u"\n");
    value.text.Replace(u"\n", u"\r\n");
  }
  return true;
}

// ---- the fourteen types

double NoNumber(const BYTE*, size_t) { return 0; }
void NoText(const BYTE*, int, std::string&) {}
void NoStored(const BYTE*, std::string&) {}

double DecimalNumber(const BYTE* v, size_t n) {
  CString text;
  for (size_t i = 0; i < n; ++i) text += static_cast<char16_t>(v[i]);
  return platform::WcsToD(text);
}

void AppendBoolean(const BYTE* v, std::string& out) { out += v[0] ? "TRUE" : "FALSE"; }

// Whole numbers: the stored bits as the type's integer.
long long Long(const BYTE* v) { return static_cast<int32_t>(GetDword(v)); }
long long ULong(const BYTE* v) { return GetDword(v); }
long long SmallInt(const BYTE* v) { return static_cast<int16_t>(GetWord(v)); }
long long UShort(const BYTE* v) { return GetWord(v); }
long long Char(const BYTE* v) { return static_cast<int8_t>(v[0]); }
long long Byte(const BYTE* v) { return v[0]; }

template <long long (*Get)(const BYTE*)>
double WholeNumberOf(const BYTE* v, size_t) {
  return static_cast<double>(Get(v));
}
template <long long (*Get)(const BYTE*)>
void WholeText(const BYTE* v, int, std::string& out) {
  AppendInteger(out, Get(v));
}
template <long long (*Get)(const BYTE*)>
void WholeStored(const BYTE* v, std::string& out) {
  AppendInteger(out, Get(v));
}

// Year down to the millisecond, each part in its own decimal places: exact
// in a double (below 2^53).
double StampNumber(const SYSTEMTIME& st) {
  return ((((st.wYear * 100.0 + st.wMonth) * 100.0 + st.wDay) * 100.0 + st.wHour) * 100.0 + st.wMinute) * 100.0 +
         st.wSecond + st.wMilliseconds / 1000.0;
}

constexpr long long kInt32Min = -2147483648LL;

// Indexed by type code. Entry 0 stands for every code that is no type: it
// holds no value, and a typed text is only checked for being one.
const FieldType kTypes[] = {
    {0, u"", u"", 0, TypeClass::kNone, FieldEditor::kLine, nullptr, false, "", "refused", 0, 0, 0, NoNumber, NoText,
     NoStored, ParseTextValue},
    {PDB_TEXT, u"TEXT", u"", 0, TypeClass::kText, FieldEditor::kTextArea, nullptr, false, " TEXT", "refused", 0, 0, 0,
     NoNumber, NoText, NoStored, ParseTextValue},
    {PDB_DOUBLE, u"DOUBLE", u"8", 8, TypeClass::kReal, FieldEditor::kLine, nullptr, true, " REAL",
     "expected a number such as 12, -0.5 or 1.5e+07", 0, 0, 0,
     [](const BYTE* v, size_t) { return DoubleOf(v); },
     [](const BYTE* v, int digits, std::string& out) {
       const double d = DoubleOf(v);
       AppendPrintfNumber(out, d, !(d < 9999999), digits);
     },
     [](const BYTE* v, std::string& out) { AppendShortestDouble(out, DoubleOf(v)); }, ParseTextValue},
    {PDB_FLOAT, u"FLOAT", u"4", 4, TypeClass::kReal, FieldEditor::kLine, nullptr, true, " REAL",
     "expected a number such as 12, -0.5 or 1.5e+07", 0, 0, 0,
     [](const BYTE* v, size_t) { return static_cast<double>(FloatOf(v)); },
     [](const BYTE* v, int digits, std::string& out) {
       AppendPrintfNumber(out, static_cast<double>(FloatOf(v)), false, digits);
     },
     [](const BYTE* v, std::string& out) { AppendShortestFloat(out, FloatOf(v)); }, ParseTextValue},
    {PDB_LONG, u"LONG", u"4", 4, TypeClass::kWhole, FieldEditor::kLine, nullptr, true, " INTEGER", "refused",
     -2147483647LL, 2147483647LL, kInt32Min, WholeNumberOf<Long>, WholeText<Long>, WholeStored<Long>, ParseTextValue},
    {PDB_SMALLINT, u"SMALLINT", u"2", 2, TypeClass::kWhole, FieldEditor::kLine, nullptr, false, " INTEGER", "refused",
     -32768, 32767, -32768, WholeNumberOf<SmallInt>, WholeText<SmallInt>, WholeStored<SmallInt>, ParseTextValue},
    {PDB_TIMESTAMP, u"TIMESTAMP", u"18", 16, TypeClass::kTimestamp, FieldEditor::kPicker, u"dd-MMM-yyyy hh:mm tt",
     false, " TEXT", "expected a date and time YYYY-MM-DD HH:MM[:SS] from 0100-01-01 00:00", 0, 0, 0,
     [](const BYTE* v, size_t) { return StampNumber(TimestampFromBytes(v)); },
     [](const BYTE* v, int, std::string& out) { AppendSystemTimeText(out, TimestampFromBytes(v)); },
     [](const BYTE* v, std::string& out) {
       const SYSTEMTIME st = TimestampFromBytes(v);
       char buf[48];
       char* p = PutDate(buf, st.wYear, st.wMonth, st.wDay);
       *p++ = 'T';
       p = PutTime(p, st.wHour, st.wMinute);
       *p++ = ':';
       out.append(buf, PutDigits(p, st.wSecond, 2));
     },
     ParseStampValue},
    {PDB_TIME, u"TIME", u"2", 2, TypeClass::kTime, FieldEditor::kPicker, u"hh:mm tt", false, " TEXT",
     "expected a time HH:MM from 00:00 to 23:59", 0, 0, 0,
     [](const BYTE* v, size_t) { return v[0] * 60.0 + v[1]; },
     [](const BYTE* v, int, std::string& out) {
       AppendInteger(out, v[0]);
       out += ':';
       AppendInteger(out, v[1]);
     },
     [](const BYTE* v, std::string& out) {
       char buf[8];
       out.append(buf, PutTime(buf, v[0], v[1]));
     },
     ParseTimeValue},
    {PDB_DATE, u"DATE", u"2", 2, TypeClass::kDate, FieldEditor::kPicker, u"dd-MMMM-yyyy", false, " TEXT",
     "expected a date YYYY-MM-DD from 1904-01-01 to 2031-12-31", 0, 0, 0,
     [](const BYTE* v, size_t) {
       const PDBDate d = DecodeDate(GetWord(v));
       return (d.year * 100.0 + d.month) * 100.0 + d.day;
     },
     [](const BYTE* v, int, std::string& out) { AppendSystemTimeText(out, DateOnly(DecodeDate(GetWord(v)))); },
     [](const BYTE* v, std::string& out) {
       const PDBDate d = DecodeDate(GetWord(v));
       char buf[24];
       out.append(buf, PutDate(buf, d.year, d.month, d.day));
     },
     ParseDateValue},
    {PDB_CHAR, u"CHAR", u"1", 1, TypeClass::kWhole, FieldEditor::kLine, nullptr, false, " INTEGER", "refused", -128,
     127, -128, WholeNumberOf<Char>, WholeText<Char>, WholeStored<Char>, ParseTextValue},
    {PDB_BOOLEAN, u"BOOLEAN", u"1", 1, TypeClass::kTruth, FieldEditor::kTruthList, nullptr, false, " INTEGER",
     "expected TRUE, FALSE, 1 or 0", 0, 0, 0, [](const BYTE* v, size_t) { return static_cast<double>(v[0]); },
     [](const BYTE* v, int, std::string& out) { AppendBoolean(v, out); }, AppendBoolean, ParseTruth},
    {PDB_NUMERIC, u"NUMERIC", u"", 0, TypeClass::kDecimal, FieldEditor::kLine, nullptr, true, " TEXT", "refused", 0,
     0, 0, DecimalNumber, NoText, NoStored, ParseTextValue},
    {PDB_ULONG, u"ULONG", u"4", 4, TypeClass::kWhole, FieldEditor::kLine, nullptr, true, " INTEGER", "refused", 0,
     4294967295LL, 0, WholeNumberOf<ULong>, WholeText<ULong>, WholeStored<ULong>, ParseTextValue},
    {PDB_USHORT, u"USHORT", u"2", 2, TypeClass::kWhole, FieldEditor::kLine, nullptr, true, " INTEGER", "refused", 0,
     65535, 0, WholeNumberOf<UShort>, WholeText<UShort>, WholeStored<UShort>, ParseTextValue},
    {PDB_BYTE, u"BYTE", u"1", 1, TypeClass::kWhole, FieldEditor::kLine, nullptr, false, " INTEGER", "refused", 0, 255,
     0, WholeNumberOf<Byte>, WholeText<Byte>, WholeStored<Byte>, ParseTextValue},
};

}  // namespace

double ValueNumber(CPDBDatabase& db, DWORD recordOffset, WORD field, const FieldType& type, std::string* text) {
  if (!type.HasValue()) return 0;
  db.Seek(db.GetFieldPosition(recordOffset, field), CFile::begin);
  if (type.IsText()) {
    const std::string bytes = db.ReadTextBytes();
    const double number = type.number(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
    if (text) *text = bytes;
    return number;
  }
  BYTE v[kWidestValue] = {};  // bytes past the record read as zeros
  for (UINT got = 0, n = 0; got < type.storedSize; got += n) {
    if ((n = db.ReadValueBytes(v + got, type.storedSize - got)) == 0) break;
  }
  return type.number(v, type.storedSize);
}

const FieldType& FieldTypeOf(WORD code) { return kTypes[code < std::size(kTypes) ? code : 0]; }

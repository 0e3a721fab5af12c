// Stored values to display text, and the date conversions.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "engine/coding.h"
#include "engine/pdb_database.h"
#include "platform/core/byte_scan.h"

namespace {

struct TypeInfo {
  const char16_t* name;
  const char16_t* sizeText;
};

// Indexed by type code.
constexpr TypeInfo kTypes[] = {
    {u"", u""},          {u"TEXT", u""},        {u"DOUBLE", u"8"}, {u"FLOAT", u"4"},  {u"LONG", u"4"},
    {u"SMALLINT", u"2"}, {u"TIMESTAMP", u"18"}, {u"TIME", u"2"},   {u"DATE", u"2"},   {u"CHAR", u"1"},
    {u"BOOLEAN", u"1"},  {u"NUMERIC", u""},     {u"ULONG", u"4"},  {u"USHORT", u"2"}, {u"BYTE", u"1"},
};

const TypeInfo* FindType(int code) {
  return code >= 0 && code < static_cast<int>(std::size(kTypes)) ? &kTypes[code] : nullptr;
}

}  // namespace

CString CDatatypeConversion::GetTypeName(int code) {
  const TypeInfo* t = FindType(code);
  return t ? CString(t->name) : CString();
}

CString CDatatypeConversion::GetTypeSizeText(int code) {
  const TypeInfo* t = FindType(code);
  return t ? CString(t->sizeText) : CString();
}

PDBDate DecodeDate(WORD v) {
  PDBDate d;
  d.year = static_cast<WORD>(1904 + (v >> 9));
  d.month = static_cast<WORD>((v >> 5) & 0x0F);
  d.day = static_cast<WORD>(v & 0x1F);
  return d;
}

WORD EncodeDate(const SYSTEMTIME& st) {
  return static_cast<WORD>((static_cast<int>(st.wYear) - 1904) * 512 + st.wMonth * 32 + st.wDay);
}

void TimestampToSystemTime(const PDBTimestamp& ts, SYSTEMTIME& st) {
  st = SYSTEMTIME();
  st.wYear = ts.year;
  st.wMonth = ts.month;
  st.wDay = ts.day;
  st.wHour = ts.hour;
  st.wMinute = ts.minute;
  st.wSecond = ts.second;
  st.wMilliseconds = static_cast<WORD>(ts.milliseconds);
}

void SystemTimeToTimestamp(const SYSTEMTIME& st, PDBTimestamp& ts) {
  ts.year = st.wYear;
  ts.month = st.wMonth;
  ts.day = st.wDay;
  ts.hour = st.wHour;
  ts.minute = st.wMinute;
  ts.second = st.wSecond;
  ts.milliseconds = st.wMilliseconds;
}

void SwapTimestamp(PDBTimestamp& ts) {
  for (WORD* w : {&ts.year, &ts.month, &ts.day, &ts.hour, &ts.minute, &ts.second}) {
    *w = static_cast<WORD>((*w >> 8) | (*w << 8));
  }
  DWORD m = ts.milliseconds;
  ts.milliseconds = (m >> 24) | ((m >> 8) & 0xFF00) | ((m << 8) & 0xFF0000) | (m << 24);
}

namespace {

SYSTEMTIME DateOnly(const PDBDate& date) {
  SYSTEMTIME st;
  st.wYear = date.year;
  st.wMonth = date.month;
  st.wDay = date.day;
  return st;
}

// The decimal-digits preference applied to a number's text: the fraction cut
// to `digits` places (an exponent kept); shorter fractions, texts without a
// '.' and digits < 0 stay as they are.
void AppendWithDigits(std::string& out, std::string_view text, int digits) {
  const size_t point = text.find('.');
  const std::string_view mantissa = text.substr(0, text.find('e'));
  if (point == std::string_view::npos || digits < 0 || mantissa.size() < point + digits + 1) {
    out += text;
    return;
  }
  out += mantissa.substr(0, digits == 0 ? point : point + digits + 1);
  out += text.substr(mantissa.size());
}

// printf's "%f" of v below 2^29 in size, in whole-number arithmetic: v is
// m * 2^e exactly, so v * 10^6 rounded half to even, as printf rounds, is
// m * 10^6 shifted right by -e with the bits shifted out deciding. 0 when v
// is not such a number.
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
  AppendWithDigits(out, std::string_view(buf, n), digits);
}

void AppendInteger(std::string& out, long long v) {
  char buf[24];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

}  // namespace

// An impossible date (month 0, 31 February) shows as the time of day 0.
CString FormatDateTime(const SYSTEMTIME& st) {
  std::string text;
  AppendSystemTimeText(text, st);
  return CString::FromUtf8(text);
}

CString FormatDate(const PDBDate& date) { return FormatDateTime(DateOnly(date)); }

CString CPDBDatabase::ApplyDecimalDigits(const CString& text) const {
  std::string out;
  AppendWithDigits(out, text.ToUtf8(), DecimalDigits());
  return CString::FromUtf8(out);
}

CString CPDBDatabase::GetFieldText(DWORD recordOffset, WORD field, int nMode) {
  std::string text;
  AppendFieldText(recordOffset, field, nMode, text);
  return CString::FromUtf8(text);
}

void CPDBDatabase::AppendFieldText(DWORD recordOffset, WORD field, int nMode, std::string& out) {
  Seek(GetFieldPosition(recordOffset, field), begin);
  const WORD type = GetFieldType(field);
  if (type == PDB_TEXT || type == PDB_NUMERIC) {
    // A grid entry needs 51 characters of a text: they tell one of more than 50.
    const std::string bytes = ReadTextUpTo<std::string>(type == PDB_TEXT && nMode == 0 ? 51 : pdb::kMaxTextChars);
    const auto* text = reinterpret_cast<const BYTE*>(bytes.data());
    return AppendValueText(text, text + bytes.size(), field, nMode, out);
  }
  BYTE fixed[kTimestampSize];  // the widest value of a fixed size
  ReadValueExact(fixed, sizeof fixed);
  AppendValueText(fixed, fixed + sizeof fixed, field, nMode, out);
}

void CPDBDatabase::AppendValueText(const BYTE* value, const BYTE* valueEnd, WORD field, int nMode, std::string& out) const {
  const WORD type = GetFieldType(field);
  const auto size = static_cast<size_t>(valueEnd - value);
  if (type == PDB_TEXT || type == PDB_NUMERIC) {
    const bool text = type == PDB_TEXT;
    const auto* nul = size ? static_cast<const BYTE*>(std::memchr(value, 0, size)) : nullptr;
    // No more than a field can hold, however far a damaged record runs.
    const size_t length = std::min(nul ? static_cast<size_t>(nul - value) : size, pdb::kMaxTextChars);
    // A grid entry shows a text of more than 50 characters as its first 51
    // and "...".
    constexpr size_t kShortChars = 50;
    const bool isShort = text && nMode == 0;
    const size_t taken = isShort ? std::min(length, kShortChars + 1) : length;
    const char* lineFeed = nMode == 0 ? "  " : "\r\n";
    for (size_t i = 0; i < taken;) {
      // A run of ASCII goes out as it is.
      using namespace platform;
      const size_t run =
          i + (text ? CountWhile(
                          value + i, taken - i, [](uint64_t w) { return !AnyByteHigh(w) && !AnyByteIs(w, '\n'); },
                          [](unsigned char c) { return c < 0x80 && c != '\n'; })
                    : CountWhile(
                          value + i, taken - i, [](uint64_t w) { return !AnyByteHigh(w); },
                          [](unsigned char c) { return c < 0x80; }));
      out.append(reinterpret_cast<const char*>(value + i), run - i);
      if (run == taken) break;
      const BYTE b = value[run];
      i = run + 1;
      if (b == '\n') {
        out += lineFeed;
      } else {
        out += static_cast<char>(0xC0 | (b >> 6));
        out += static_cast<char>(0x80 | (b & 0x3F));
      }
    }
    if (isShort && length > kShortChars) out += "...";
    return;
  }
  BYTE v[kTimestampSize] = {};  // a value cut short by its record reads as zeros
  if (size) std::memcpy(v, value, std::min(size, sizeof v));
  switch (type) {
    case PDB_DOUBLE: {
      const double d = std::bit_cast<double>(pdb::GetQword(v));
      return AppendPrintfNumber(out, d, !(d < 9999999), DecimalDigits());
    }
    case PDB_FLOAT:
      return AppendPrintfNumber(out, static_cast<double>(std::bit_cast<float>(pdb::GetDword(v))), false,
                                DecimalDigits());
    case PDB_LONG: return AppendInteger(out, static_cast<int32_t>(pdb::GetDword(v)));
    case PDB_SMALLINT: return AppendInteger(out, static_cast<int16_t>(pdb::GetWord(v)));
    case PDB_TIMESTAMP: return AppendSystemTimeText(out, TimestampFromBytes(v));
    case PDB_TIME:
      AppendInteger(out, v[0]);
      out += ':';
      return AppendInteger(out, v[1]);
    case PDB_DATE: return AppendSystemTimeText(out, DateOnly(DecodeDate(pdb::GetWord(v))));
    case PDB_BOOLEAN: out += v[0] ? "TRUE" : "FALSE"; return;
    case PDB_CHAR: return AppendInteger(out, static_cast<int8_t>(v[0]));
    case PDB_BYTE: return AppendInteger(out, v[0]);
    case PDB_ULONG: return AppendInteger(out, pdb::GetDword(v));
    case PDB_USHORT: return AppendInteger(out, pdb::GetWord(v));
    default: return;
  }
}

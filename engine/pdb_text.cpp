// Stored values to display text, and the date conversions.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "engine/pdb_database.h"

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
  switch (type) {
    case PDB_TEXT:
    case PDB_NUMERIC: {
      const bool text = type == PDB_TEXT;
      // A grid entry shows a text of more than 50 characters as its first 51
      // and "...".
      constexpr size_t kShortChars = 50;
      const bool isShort = text && nMode == 0;
      const size_t limit = isShort ? kShortChars + 1 : SIZE_MAX;
      const char* lineFeed = nMode == 0 ? "  " : "\r\n";
      size_t taken = 0;
      BYTE chunk[64];
      for (;;) {
        const UINT got = Read(chunk, sizeof chunk);
        UINT i = 0;
        while (i < got && chunk[i] && taken < limit) {
          // A run of ASCII goes out as it is.
          const UINT runMax = static_cast<UINT>(std::min<size_t>(got, i + (limit - taken)));
          UINT runEnd = i;
          while (runEnd < runMax && chunk[runEnd] && chunk[runEnd] < 0x80 && (chunk[runEnd] != '\n' || !text)) ++runEnd;
          out.append(reinterpret_cast<const char*>(chunk + i), runEnd - i);
          taken += runEnd - i;
          i = runEnd;
          if (i == runMax || !chunk[i]) continue;
          const BYTE b = chunk[i++];
          ++taken;
          if (b == '\n') {
            out += lineFeed;
          } else {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
          }
        }
        if (i < got || got < sizeof chunk || taken == limit) break;
      }
      if (isShort && taken > kShortChars) out += "...";
      return;
    }
    case PDB_DOUBLE: {
      const double v = ReadDouble();
      return AppendPrintfNumber(out, v, !(v < 9999999), DecimalDigits());
    }
    case PDB_FLOAT: return AppendPrintfNumber(out, static_cast<double>(ReadFloat()), false, DecimalDigits());
    case PDB_LONG: return AppendInteger(out, static_cast<long>(ReadLong()));
    case PDB_SMALLINT: return AppendInteger(out, static_cast<int16_t>(ReadWord()));
    case PDB_TIMESTAMP: {
      SYSTEMTIME st;
      ReadTimestamp(st);
      return AppendSystemTimeText(out, st);
    }
    case PDB_TIME: {
      BYTE hm[2];
      ReadTime(hm);
      AppendInteger(out, hm[0]);
      out += ':';
      return AppendInteger(out, hm[1]);
    }
    case PDB_DATE: {
      PDBDate d;
      ReadDate(d);
      return AppendSystemTimeText(out, DateOnly(d));
    }
    case PDB_CHAR:
    case PDB_BOOLEAN:
    case PDB_BYTE: {
      BYTE b = 0;
      ReadValueExact(&b, 1);
      if (type == PDB_BOOLEAN) {
        out += b ? "TRUE" : "FALSE";
      } else {
        AppendInteger(out, type == PDB_CHAR ? static_cast<int8_t>(b) : b);
      }
      return;
    }
    case PDB_ULONG: return AppendInteger(out, static_cast<DWORD>(ReadLong()));
    case PDB_USHORT: return AppendInteger(out, ReadWord());
    default: return;
  }
}

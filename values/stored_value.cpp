#include "values/stored_value.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "engine/coding.h"
#include "platform/core/numbers.h"

namespace cli {
namespace {

void AppendNumber(std::string& out, auto value) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, end);
}

// Writes d with the fewest digits from which the record builder's reading
// (wcstod) gives d back; "inf", "-inf", "nan" and "-nan" for the rest.
void AppendDouble(std::string& out, double d) { AppendNumber(out, d); }

// The builder reads a FLOAT as a double and narrows it, so the shortest text
// of the float must survive that double rounding; where it would not, more
// digits are written (17 always identify the value exactly).
void AppendFloat(std::string& out, float x) {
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

// YYYY-MM-DDThh:mm:ss
void AppendStamp(std::string& out, const SYSTEMTIME& st) {
  char buf[48];
  char* p = PutDate(buf, st.wYear, st.wMonth, st.wDay);
  *p++ = 'T';
  p = PutTime(p, st.wHour, st.wMinute);
  *p++ = ':';
  out.append(buf, PutDigits(p, st.wSecond, 2));
}

}  // namespace

double StoredDouble(const BYTE* value, const BYTE* end) {
  BYTE v[8] = {};
  if (end > value) std::memcpy(v, value, std::min<size_t>(static_cast<size_t>(end - value), sizeof v));
  return std::bit_cast<double>(pdb::GetQword(v));
}

std::string_view StoredText(const BYTE* value, const BYTE* end) {
  const auto size = static_cast<size_t>(end - value);
  const void* nul = size ? std::memchr(value, 0, size) : nullptr;
  return {reinterpret_cast<const char*>(value), nul ? static_cast<size_t>(static_cast<const BYTE*>(nul) - value) : size};
}

void AppendStoredValue(CPDBDatabase& db, DWORD record, WORD f, WORD type, std::string& out) {
  if (type < PDB_TEXT || type > PDB_BYTE) return;  // the display has no form for it
  db.Seek(db.GetFieldPosition(record, f), CFile::begin);
  if (KindOf(type) == ValueKind::kText) {
    out += db.ReadTextBytes();
    return;
  }
  BYTE fixed[kTimestampSize] = {};  // the widest value of a fixed size
  for (UINT got = 0, n = 0; got < sizeof fixed; got += n) {
    if ((n = db.Read(fixed + got, static_cast<UINT>(sizeof fixed - got))) == 0) break;
  }
  AppendValueBytes(fixed, fixed + sizeof fixed, type, out);
}

void AppendValueBytes(const BYTE* value, const BYTE* end, WORD type, std::string& out) {
  if (KindOf(type) == ValueKind::kText) {
    out += StoredText(value, end);
    return;
  }
  BYTE v[kTimestampSize] = {};  // a value cut short by its record reads as zeros
  const auto size = static_cast<size_t>(end - value);
  if (size) std::memcpy(v, value, std::min(size, sizeof v));
  switch (type) {
    case PDB_DOUBLE: AppendDouble(out, StoredDouble(v, v + 8)); break;
    case PDB_FLOAT: AppendFloat(out, std::bit_cast<float>(pdb::GetDword(v))); break;
    case PDB_LONG: AppendNumber(out, static_cast<long>(static_cast<int32_t>(pdb::GetDword(v)))); break;
    case PDB_ULONG: AppendNumber(out, static_cast<unsigned long>(pdb::GetDword(v))); break;
    case PDB_SMALLINT: AppendNumber(out, static_cast<int>(static_cast<int16_t>(pdb::GetWord(v)))); break;
    case PDB_USHORT: AppendNumber(out, static_cast<unsigned>(pdb::GetWord(v))); break;
    case PDB_CHAR: AppendNumber(out, static_cast<int>(static_cast<int8_t>(v[0]))); break;
    case PDB_BYTE: AppendNumber(out, static_cast<int>(v[0])); break;
    case PDB_BOOLEAN: out += v[0] ? "TRUE" : "FALSE"; break;
    case PDB_DATE: {
      const PDBDate d = DecodeDate(pdb::GetWord(v));
      char buf[24];
      out.append(buf, PutDate(buf, d.year, d.month, d.day));
      break;
    }
    case PDB_TIME: {
      char buf[8];
      out.append(buf, PutTime(buf, v[0], v[1]));
      break;
    }
    case PDB_TIMESTAMP: AppendStamp(out, TimestampFromBytes(v)); break;
    default: break;
  }
}

ValueKind KindOf(WORD type) {
  switch (type) {
    case PDB_TEXT:
    case PDB_NUMERIC: return ValueKind::kText;
    case PDB_DOUBLE:
    case PDB_FLOAT: return ValueKind::kReal;
    case PDB_LONG:
    case PDB_ULONG:
    case PDB_SMALLINT:
    case PDB_USHORT:
    case PDB_CHAR:
    case PDB_BYTE: return ValueKind::kInteger;
    case PDB_BOOLEAN: return ValueKind::kBoolean;
    case PDB_DATE:
    case PDB_TIME:
    case PDB_TIMESTAMP: return ValueKind::kIsoText;
    default: return ValueKind::kNone;
  }
}

}  // namespace cli

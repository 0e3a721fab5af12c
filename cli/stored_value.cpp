/*
 * Turns stored field values into text, from either of two sources: a record in the open database,
 * reached by a seek, or a range of bytes already in memory. Both paths switch on the field's type
 * and end in the same small formatters for numbers, dates and times. Text is passed on as its
 * stored 8-bit characters, without conversion to UTF-8. Reading from the database moves its file
 * position, so each such read seeks first. A separate mapping sorts the types into broad kinds of
 * value.
 */
#include "cli/stored_value.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "engine/coding.h"
#include "platform/core/numbers.h"

namespace cli {
namespace {

// The buffer holds the longest shortest-form double, 24 characters as in -1.7976931348623157e+308,
// so ec needs no test. std::to_chars writes no NUL; end alone marks where the text stops.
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
    // Each pass tests the text written before it, first the shortest form, then 9 digits, 10 and
    // so on. The 17-digit text is the last and goes out untested, since it gives back the exact
    // double.
    for (int precision = 9; precision <= 17; ++precision) {
      const float back = static_cast<float>(platform::WcsToD(CString::FromUtf8(std::string_view(buf, end - buf))));
      // Compares bits rather than values, so that -0 and 0 count as different.
      if (std::memcmp(&back, &x, sizeof x) == 0) break;
      end = std::to_chars(buf, buf + sizeof buf, static_cast<double>(x), std::chars_format::general, precision).ptr;
    }
  }
  out.append(buf, end);
}

// Width is a minimum: 7 with width 2 gives 07, while 12345 with width 4 keeps all five digits. The
// digits are gathered lowest first and then written out backwards; the do loop gives 0 its one
// digit.
void AppendDigits(std::string& out, unsigned v, int width) {
  char buf[12];
  int n = 0;
  do {
    buf[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  for (int i = n; i < width; ++i) out += '0';
  while (n) out += buf[--n];
}

// yyyy-mm-dd
void AppendDate(std::string& out, unsigned year, unsigned month, unsigned day) {
  AppendDigits(out, year, 4);
  out += '-';
  AppendDigits(out, month, 2);
  out += '-';
  AppendDigits(out, day, 2);
}

// hh:mm
void AppendTime(std::string& out, unsigned hour, unsigned minute) {
  AppendDigits(out, hour, 2);
  out += ':';
  AppendDigits(out, minute, 2);
}

// YYYY-MM-DDThh:mm:ss
void AppendStamp(std::string& out, const SYSTEMTIME& st) {
  AppendDate(out, st.wYear, st.wMonth, st.wDay);
  out += 'T';
  AppendTime(out, st.wHour, st.wMinute);
  out += ':';
  // The milliseconds of st are not written.
  AppendDigits(out, st.wSecond, 2);
}

// The 8-bit text at the current position, up to its NUL or the file's end.
void ReadLatin1(CPDBDatabase& db, std::string& text) {
  text.clear();
  char chunk[64];
  for (;;) {
    // A text may span several chunks: with 100 characters, the first read brings 64 without a NUL
    // and the second finds the NUL at index 36. The read usually runs past the NUL, so the file
    // position afterwards is no guide to the text's end.
    const UINT got = db.Read(chunk, sizeof chunk);
    const void* nul = std::memchr(chunk, 0, got);
    if (nul) {
      text.append(chunk, static_cast<size_t>(static_cast<const char*>(nul) - chunk));
      return;
    }
    text.append(chunk, got);
    // A short read means the file has ended, so an unterminated text stops here.
    if (got < sizeof chunk) return;
  }
}

}  // namespace

// Replaces what latin1 held. The field's type is not looked at, so the caller must pass a field
// that holds text.
void ReadStoredText(CPDBDatabase& db, DWORD record, WORD f, std::string& latin1) {
  db.Seek(db.GetFieldPosition(record, f), CFile::begin);
  ReadLatin1(db, latin1);
}

// Appends to out and leaves what is there. The type comes from the caller and must be that of
// field f, because it decides how the bytes are read. scratch is only a buffer for text,
// overwritten by each text value, so a caller can reuse one across many calls.
void AppendStoredValue(CPDBDatabase& db, DWORD record, WORD f, WORD type, std::string& out, std::string& scratch) {
  if (type < PDB_TEXT || type > PDB_BYTE) return;  // the display has no form for it
  db.Seek(db.GetFieldPosition(record, f), CFile::begin);
  switch (type) {
    case PDB_TEXT:
    case PDB_NUMERIC:
      ReadLatin1(db, scratch);
      out += scratch;
      break;
    case PDB_DOUBLE: AppendDouble(out, db.ReadDouble()); break;
    case PDB_FLOAT: AppendFloat(out, db.ReadFloat()); break;
    case PDB_LONG: AppendNumber(out, static_cast<long>(db.ReadLong())); break;
    // Goes through DWORD before widening: where unsigned long has 64 bits, a ReadLong result of -1
    // must give 4294967295, not a 20-digit number.
    case PDB_ULONG: AppendNumber(out, static_cast<unsigned long>(static_cast<DWORD>(db.ReadLong()))); break;
    // The word is reinterpreted as signed, so 0xFFFE gives -2.
    case PDB_SMALLINT: AppendNumber(out, static_cast<int>(static_cast<int16_t>(db.ReadWord()))); break;
    case PDB_USHORT: AppendNumber(out, static_cast<unsigned>(db.ReadWord())); break;
    case PDB_CHAR:
    case PDB_BYTE:
    case PDB_BOOLEAN: {
      // Starts at 0, so a read that brings no byte gives 0 or FALSE.
      BYTE b = 0;
      db.Read(&b, 1);
      if (type == PDB_BOOLEAN) {
        out += b ? "TRUE" : "FALSE";
      } else {
        // The byte is written as a number, not as a character: 0xFF gives -1 for CHAR and 255 for
        // BYTE.
        AppendNumber(out, type == PDB_CHAR ? static_cast<int>(static_cast<int8_t>(b)) : static_cast<int>(b));
      }
      break;
    }
    case PDB_DATE: {
      PDBDate d;
      db.ReadDate(d);
      AppendDate(out, d.year, d.month, d.day);
      break;
    }
    case PDB_TIME: {
      BYTE t[2];
      db.ReadTime(t);
      AppendTime(out, t[0], t[1]);
      break;
    }
    case PDB_TIMESTAMP: {
      SYSTEMTIME st;
      db.ReadTimestamp(st);
      AppendStamp(out, st);
      break;
    }
    default: break;
  }
}

// The value lies in [value, end), and end must not come before value, since the difference is
// turned into an unsigned size. A fixed-width value with too few bytes appends nothing; bytes
// beyond its width are ignored.
void AppendValueBytes(const BYTE* value, const BYTE* end, WORD type, std::string& out) {
  const auto size = static_cast<size_t>(end - value);
  auto fits = [&](size_t width) { return size >= width; };
  switch (type) {
    case PDB_TEXT:
    case PDB_NUMERIC: {
      const void* nul = std::memchr(value, 0, size);
      // Without a NUL the whole range is the text.
      out.append(reinterpret_cast<const char*>(value), nul ? static_cast<const BYTE*>(nul) - value : size);
      break;
    }
    case PDB_DOUBLE:
      if (fits(8)) {
        const ULONGLONG bits = pdb::GetQword(value);
        double d;
        // Copies the bits instead of converting the integer, which would give a different number.
        std::memcpy(&d, &bits, sizeof d);
        AppendDouble(out, d);
      }
      break;
    case PDB_FLOAT:
      if (fits(4)) {
        const DWORD bits = pdb::GetDword(value);
        float x;
        std::memcpy(&x, &bits, sizeof x);
        AppendFloat(out, x);
      }
      break;
    case PDB_LONG:
      // The int32_t step carries the sign into a 64-bit long: 0xFFFFFFFF gives -1, not 4294967295.
      if (fits(4)) AppendNumber(out, static_cast<long>(static_cast<int32_t>(pdb::GetDword(value))));
      break;
    case PDB_ULONG:
      if (fits(4)) AppendNumber(out, static_cast<unsigned long>(pdb::GetDword(value)));
      break;
    case PDB_SMALLINT:
      if (fits(2)) AppendNumber(out, static_cast<int>(static_cast<int16_t>(pdb::GetWord(value))));
      break;
    case PDB_USHORT:
      if (fits(2)) AppendNumber(out, static_cast<unsigned>(pdb::GetWord(value)));
      break;
    case PDB_CHAR:
    case PDB_BYTE:
    case PDB_BOOLEAN:
      if (!fits(1)) break;
      if (type == PDB_BOOLEAN) {
        out += value[0] ? "TRUE" : "FALSE";
      } else {
        AppendNumber(out, type == PDB_CHAR ? static_cast<int>(static_cast<int8_t>(value[0])) : static_cast<int>(value[0]));
      }
      break;
    case PDB_DATE:
      if (fits(2)) {
        const PDBDate d = DecodeDate(pdb::GetWord(value));
        AppendDate(out, d.year, d.month, d.day);
      }
      break;
    case PDB_TIME:
      if (fits(2)) AppendTime(out, value[0], value[1]);
      break;
    case PDB_TIMESTAMP:
      if (fits(kTimestampSize)) AppendStamp(out, TimestampFromBytes(value));
      break;
    default: break;
  }
}

// NUMERIC counts as text because its value is stored as characters, and CHAR as an integer because
// it is written as a number.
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

// Stored values to display text, and the date conversions.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "engine/coding.h"
#include "engine/field_types.h"
#include "engine/pdb_database.h"
#include "platform/core/byte_scan.h"

// Turns stored field values into display text and converts between packed dates, timestamps and
// SYSTEMTIME. GetFieldText wraps AppendFieldText, which seeks to the field and reads its bytes,
// and AppendValueText then formats them without touching the file position. Text is built as UTF-8
// in a std::string, appended to what the caller already has there, and becomes a CString only at
// the outer calls.
CString CDatatypeConversion::GetTypeName(int code) {
  // The range is checked before the cast, since 65537 would otherwise wrap to 1 and be named as
  // PDB_TEXT.
  return code >= 0 && code <= 0xFFFF ? CString(FieldTypeOf(static_cast<WORD>(code)).name) : CString();
}

CString CDatatypeConversion::GetTypeSizeText(int code) {
  return code >= 0 && code <= 0xFFFF ? CString(FieldTypeOf(static_cast<WORD>(code)).sizeText) : CString();
}

// Unpacks 7 bits of year counted from 1904, 4 of month and 5 of day, so years run from 1904 to
// 2031. 0xF06F gives 120, 3 and 15: 15 March 2024. Month and day are not validated.
PDBDate DecodeDate(WORD v) {
  PDBDate d;
  d.year = static_cast<WORD>(1904 + (v >> 9));
  d.month = static_cast<WORD>((v >> 5) & 0x0F);
  d.day = static_cast<WORD>(v & 0x1F);
  return d;
}

// The inverse packing: 15 March 2024 is 120 * 512 + 3 * 32 + 15 = 61551, or 0xF06F.
WORD EncodeDate(const SYSTEMTIME& st) {
  return static_cast<WORD>((static_cast<int>(st.wYear) - 1904) * 512 + st.wMonth * 32 + st.wDay);
}

void TimestampToSystemTime(const PDBTimestamp& ts, SYSTEMTIME& st) {
  // Clears wDayOfWeek too, which a timestamp does not carry.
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

// Reverses the bytes of each field in place. Applying it twice restores the original, so one
// function serves both directions.
void SwapTimestamp(PDBTimestamp& ts) {
  for (WORD* w : {&ts.year, &ts.month, &ts.day, &ts.hour, &ts.minute, &ts.second}) {
    *w = static_cast<WORD>((*w >> 8) | (*w << 8));
  }
  // All four bytes trade places: 500, 0x000001F4, becomes 0xF4010000.
  DWORD m = ts.milliseconds;
  ts.milliseconds = (m >> 24) | ((m >> 8) & 0xFF00) | ((m << 8) & 0xFF0000) | (m << 24);
}

SYSTEMTIME DateOnly(const PDBDate& date) {
  SYSTEMTIME st;
  st.wYear = date.year;
  st.wMonth = date.month;
  st.wDay = date.day;
  return st;
}

// An impossible date (month 0, 31 February) shows as the time of day 0.
CString FormatDateTime(const SYSTEMTIME& st) {
  std::string text;
  AppendSystemTimeText(text, st);
  return CString::FromUtf8(text);
}

CString FormatDate(const PDBDate& date) { return FormatDateTime(DateOnly(date)); }

CString CPDBDatabase::ApplyDecimalDigits(const CString& text) const {
  std::string out;
  AppendWithDecimalDigits(out, text.ToUtf8(), DecimalDigits());
  return CString::FromUtf8(out);
}

CString CPDBDatabase::GetFieldText(DWORD recordOffset, WORD field, FieldText form) {
  std::string text;
  AppendFieldText(recordOffset, field, form, text);
  return CString::FromUtf8(text);
}

void CPDBDatabase::AppendFieldText(DWORD recordOffset, WORD field, FieldText form, std::string& out) {
  // Both reads below start from this position, so the seek must come first.
  Seek(GetFieldPosition(recordOffset, field), begin);
  const WORD type = GetFieldType(field);
  if (FieldTypeOf(type).IsText()) {
    // A grid entry needs 51 characters of a text: they tell one of more than 50.
    const bool cut = type == PDB_TEXT && form == FieldText::kShort;
    // The 51 must stay one above kShortChars in AppendValueText, or a long text would lose its
    // "...".
    const std::string bytes = ReadTextUpTo<std::string>(cut ? 51 : pdb::kMaxTextChars);
    const auto* text = reinterpret_cast<const BYTE*>(bytes.data());
    return AppendValueText(text, text + bytes.size(), field, form, out);
  }
  // Reads the widest value whatever the type; the type's display function gets the whole buffer.
  BYTE fixed[kWidestValue];
  ReadValueExact(fixed, sizeof fixed);
  AppendValueText(fixed, fixed + sizeof fixed, field, form, out);
}

void CPDBDatabase::AppendValueText(const BYTE* value, const BYTE* valueEnd, WORD field, FieldText form,
                                   std::string& out) const {
  const FieldType& type = FieldTypeOf(GetFieldType(field));
  const auto size = static_cast<size_t>(valueEnd - value);
  if (type.IsText()) {
    const bool text = type.typeClass == TypeClass::kText;
    // Text ends at the first NUL, or at the end of the span when there is none.
    const auto* nul = size ? static_cast<const BYTE*>(std::memchr(value, 0, size)) : nullptr;
    // No more than a field can hold, however far a damaged record runs.
    const size_t length = std::min(nul ? static_cast<size_t>(nul - value) : size, pdb::kMaxTextChars);
    // A grid entry shows a text of more than 50 characters as its first 51
    // and "...".
    constexpr size_t kShortChars = 50;
    const bool isShort = text && form == FieldText::kShort;
    // With 50 characters all are shown and nothing is added; with 60, 51 are taken and "..."
    // follows.
    const size_t taken = isShort ? std::min(length, kShortChars + 1) : length;
    const char* lineFeed = form == FieldText::kShort ? "  " : "\r\n";
    for (size_t i = 0; i < taken;) {
      // A run of ASCII goes out as it is.
      using namespace platform;
      // Only kText stops at a line feed; other text types pass it through within the run.
      const size_t run =
          i + (text ? CountWhile(
                          value + i, taken - i, [](uint64_t w) { return !AnyByteHigh(w) && !AnyByteIs(w, '\n'); },
                          [](unsigned char c) { return c < 0x80 && c != '\n'; })
                    : CountWhile(
                          value + i, taken - i, [](uint64_t w) { return !AnyByteHigh(w); },
                          [](unsigned char c) { return c < 0x80; }));
      out.append(reinterpret_cast<const char*>(value + i), run - i);
      // Nothing is left to convert, and value[run] would lie beyond the part taken.
      if (run == taken) break;
      const BYTE b = value[run];
      i = run + 1;
      if (b == '\n') {
        out += lineFeed;
      } else {
        // Bytes from 0x80 up become two UTF-8 bytes with the same code point: 0xE9 gives 0xC3
        // 0xA9.
        out += static_cast<char>(0xC0 | (b >> 6));
        out += static_cast<char>(0x80 | (b & 0x3F));
      }
    }
    if (isShort && length > kShortChars) out += "...";
    return;
  }
  if (!type.HasValue()) return;
  BYTE v[kWidestValue] = {};  // a value cut short by its record reads as zeros
  // Bytes beyond the widest value are ignored.
  if (size) std::memcpy(v, value, std::min(size, sizeof v));
  type.display(v, DecimalDigits(), out);
}

#include "engine/record_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwctype>
#include <string_view>
#include <type_traits>

#include "engine/coding.h"
#include "engine/field_types.h"
#include "platform/core/numbers.h"

using namespace pdb;

const char16_t kRecordTooLargeMessage[] = u"The record is too large to be stored";

namespace {

constexpr int kMaxStoredTextChars = 32767;
constexpr int kCutTextChars = 32766;

// The file keeps one byte per character: anything above U+00FF would be
// stored as its low byte, a different character.
bool FitsInBytes(const CString& text) {
  for (char16_t c : text.str()) {
    if (c > 0xFF) return false;
  }
  return true;
}

// The number rule reads device text (char16_t) and, for the many plain
// values of an import, ASCII (char) alike: the same code for both.
template <typename C>
using View = std::basic_string_view<C>;

std::u16string_view ViewOf(const CString& text) { return text.str(); }

template <typename C>
bool IsDigit(C c) {
  return c >= '0' && c <= '9';
}

// The length of the digits at text[i...].
template <typename C>
size_t Digits(View<C> text, size_t i) {
  size_t n = 0;
  while (i + n < text.size() && IsDigit(text[i + n])) ++n;
  return n;
}

// An optional '-', digits with at most one '.' among them and, when allowed,
// an exponent: true when text is all of that.
template <typename C>
bool IsDecimalForm(View<C> text, bool exponent) {
  const size_t n = text.size();
  size_t i = n > 0 && text[0] == '-' ? 1 : 0;
  size_t digits = Digits(text, i);
  i += digits;
  if (i < n && text[i] == '.') {
    const size_t fraction = Digits(text, i + 1);
    digits += fraction;
    i += 1 + fraction;
  }
  if (digits == 0) return false;
  if (exponent && i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    const size_t e = Digits(text, i);
    if (e == 0) return false;
    i += e;
  }
  return i == n;
}

template <typename C>
bool HasNonZeroDigit(View<C> text) {
  for (C c : text) {
    if (c == 'e' || c == 'E') break;
    if (c >= '1' && c <= '9') return true;
  }
  return false;
}

template <typename C>
bool Is(View<C> text, std::string_view ascii) {
  return std::equal(text.begin(), text.end(), ascii.begin(), ascii.end(),
                    [](C a, char b) { return a == static_cast<unsigned char>(b); });
}

// The texts export and the display write for the numbers that are no numbers.
template <typename C>
std::optional<double> NonFinite(View<C> text) {
  if (text.empty() || (text[0] != 'i' && text[0] != 'n' && text[0] != '-')) return std::nullopt;
  if (Is(text, "inf")) return HUGE_VAL;
  if (Is(text, "-inf")) return -HUGE_VAL;
  if (Is(text, "nan")) return std::copysign(std::nan(""), 1.0);
  if (Is(text, "-nan")) return std::copysign(std::nan(""), -1.0);
  return std::nullopt;
}

// A text of the decimal form, which is ASCII, as the C library reads it.
template <typename C>
double DecimalValue(View<C> text) {
  if constexpr (std::is_same_v<C, char>) {
    return platform::DecimalToDouble(text);
  } else {
    std::string ascii(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i) ascii[i] = static_cast<char>(text[i]);
    return platform::DecimalToDouble(ascii);
  }
}

template <typename C>
NumberReading Real(WORD type, View<C> text) {
  NumberReading reading;
  double d = 0;
  if (text.empty()) {
    d = 0;
  } else if (std::optional<double> special = NonFinite(text)) {
    d = *special;
  } else if (IsDecimalForm(text, true)) {
    d = DecimalValue(text);
    // A number too large becomes infinite, one too small 0: neither is what was written.
    const double held = type == PDB_FLOAT ? static_cast<double>(static_cast<float>(d)) : d;
    if (std::isinf(held) || (held == 0 && HasNonZeroDigit(text))) {
      reading.status = NumberReading::kOutOfRange;
      return reading;
    }
  } else {
    return reading;
  }
  reading.status = NumberReading::kNumber;
  if (type == PDB_FLOAT) {
    const float x = static_cast<float>(d);
    DWORD bits;
    std::memcpy(&bits, &x, sizeof bits);
    reading.bits = bits;
  } else {
    std::memcpy(&reading.bits, &d, sizeof d);
  }
  return reading;
}

template <typename C>
std::optional<long long> WholeNumber(View<C> text) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && std::iswspace(static_cast<wint_t>(static_cast<std::make_unsigned_t<C>>(text[i])))) ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Checked before each step, so no length of digits can wrap around.
  constexpr unsigned long long kLimit = 1ULL << 62;  // beyond every range checked
  unsigned long long v = 0;
  for (; i < n && IsDigit(text[i]); ++i) {
    const auto digit = static_cast<unsigned>(text[i] - '0');
    if (v > (kLimit - digit) / 10) return std::nullopt;
    v = v * 10 + digit;
  }
  return negative ? -static_cast<long long>(v) : static_cast<long long>(v);
}

template <typename C>
NumberReading Whole(WORD type, View<C> text, ValueForms forms) {
  NumberReading reading;
  if (text.empty()) {
    reading.status = NumberReading::kNumber;
    return reading;
  }
  const size_t start = text[0] == '-' ? 1 : 0;
  if (start == text.size() || Digits(text, start) != text.size() - start) return reading;
  const WholeRange range = WholeNumberRange(type, forms);
  std::optional<long long> v = WholeNumber(text);
  if (!v || *v < range.low || *v > range.high) {
    reading.status = NumberReading::kOutOfRange;
    return reading;
  }
  reading.status = NumberReading::kNumber;
  reading.bits = static_cast<ULONGLONG>(*v);
  return reading;
}

template <typename C>
NumberReading Number(WORD type, View<C> text, ValueForms forms) {
  if (FieldTypeOf(type).typeClass == TypeClass::kReal) return Real(type, text);
  if (IsNumberType(type)) return Whole(type, text, forms);
  return {};
}

// A number's bytes as its field stores them: its low bits, big-endian.
void PutNumber(Bytes& out, WORD type, ULONGLONG bits) {
  for (int shift = 8 * (FieldTypeOf(type).storedSize - 1); shift >= 0; shift -= 8) {
    out.push_back(static_cast<BYTE>(bits >> shift));
  }
}

// The file keeps a line break as LF alone; a text beyond its longest is cut.
void PutText(Bytes& out, const CString& text) {
  const std::u16string& s = text.str();
  const size_t breaks = static_cast<size_t>(std::count(s.begin(), s.end(), u'\r'));
  const size_t kept = s.size() - breaks > size_t{kMaxStoredTextChars} ? size_t{kCutTextChars} : s.size() - breaks;
  size_t at = out.size();
  out.resize(at + kept + 1);  // the NUL included
  for (auto it = s.begin(); at < out.size() - 1; ++it) {
    if (*it != u'\r') out[at++] = static_cast<BYTE>(*it & 0xFF);
  }
}

// Appends field f's stored bytes for value to out, and says whether its type,
// size and scale take the value. A number they refuse is stored as 0 and a
// text too long is cut, for the callers that build without checking.
bool PutValue(Bytes& out, const CPDBDatabase& db, WORD f, const FieldValue& value, ValueForms forms) {
  if (!value.kept.empty()) {
    out.insert(out.end(), value.kept.begin(), value.kept.end());
    return true;
  }
  const CString& text = value.text;
  const WORD type = db.GetFieldType(f);
  const int len = text.GetLength();
  const int size = db.GetFieldSize(f);
  const int scale = db.GetFieldScale(f);
  switch (FieldTypeOf(type).typeClass) {
    case TypeClass::kReal:
    case TypeClass::kWhole: {
      const NumberReading reading = ReadNumber(type, text, forms);
      PutNumber(out, type, reading.bits);
      return reading.status == NumberReading::kNumber;
    }
    case TypeClass::kText:
      PutText(out, text);
      return len <= size - scale && FitsInBytes(text);
    case TypeClass::kDecimal: {
      PutText(out, text);
      // Empty is the empty number, as a whole-number field takes empty as 0.
      if (!text.IsEmpty() && !IsDecimalNumber(text)) return false;
      int point = text.Find(u'.');
      return len <= size - scale && (point < 0 || len - point - 1 <= scale);
    }
    case TypeClass::kTruth:
      // Nothing chosen stores FALSE: a stray 255 would read back as TRUE.
      out.push_back(value.selection == 1 ? 1 : 0);
      return true;
    case TypeClass::kTimestamp: {
      PDBTimestamp ts;
      SystemTimeToTimestamp(value.time, ts);
      PutWord(out, ts.year);
      PutWord(out, ts.month);
      PutWord(out, ts.day);
      PutWord(out, ts.hour);
      PutWord(out, ts.minute);
      PutWord(out, ts.second);
      PutDword(out, ts.milliseconds);
      // What the display cannot convert (years before 100) would show as
      // another time; the calendar date must also be one.
      DATE d;
      return SystemTimeToVariantTime(value.time, &d) != FALSE;
    }
    case TypeClass::kTime:
      out.push_back(static_cast<BYTE>(value.time.wHour));
      out.push_back(static_cast<BYTE>(value.time.wMinute));
      return value.time.wHour <= 23 && value.time.wMinute <= 59;
    case TypeClass::kDate:
      PutWord(out, EncodeDate(value.time));
      // The packed date holds the years 1904 to 2031 only.
      return value.time.wYear >= 1904 && value.time.wYear <= 2031 &&
             platform::IsValidCalendarDate(value.time.wYear, value.time.wMonth, value.time.wDay);
    case TypeClass::kNone: break;
  }
  return true;  // an unknown type has no stored form
}

// Builds the record into record and returns the first refused field (-1:
// none). With check false every value is stored as PutValue stores it.
int Build(const CPDBDatabase& db, const std::vector<FieldValue>& values, ValueForms forms, Bytes& record,
          bool* tooLarge) {
  const WORD n = db.m_nFieldCount;
  record.assign(size_t{n} * 2, 0);
  int refused = -1;
  *tooLarge = false;
  for (WORD f = 0; f < n && f < values.size(); ++f) {
    if (record.size() > kMaxBlockOffset) *tooLarge = true;
    if (!*tooLarge) SetWord(record.data() + 2 * f, static_cast<WORD>(record.size()));
    if (!PutValue(record, db, f, values[f], forms) && refused < 0) refused = f;
  }
  return refused;
}

}  // namespace

std::optional<long long> ReadWholeNumber(const CString& text) { return WholeNumber(ViewOf(text)); }

bool IsDecimalNumber(const CString& text) { return IsDecimalForm(ViewOf(text), false); }

bool IsNumberType(WORD type) { return FieldTypeOf(type).IsNumber(); }

WholeRange WholeNumberRange(WORD type, ValueForms forms) {
  // A negative number in an unsigned type would be stored as its low bits,
  // another number (-1 as the highest): refused.
  const FieldType& t = FieldTypeOf(type);
  return {forms == ValueForms::kExport ? t.storedLow : t.low, t.high};
}

NumberReading ReadNumber(WORD type, const CString& text, ValueForms forms) {
  return Number(type, ViewOf(text), forms);
}

bool PlainValueBytes(const CPDBDatabase& db, WORD f, std::string_view ascii, ValueForms forms,
                     std::vector<BYTE>& bytes) {
  const WORD type = db.GetFieldType(f);
  bytes.clear();
  if (IsNumberType(type)) {
    bytes.reserve(8);
    const NumberReading reading = Number(type, ascii, forms);
    if (reading.status != NumberReading::kNumber) return false;
    PutNumber(bytes, type, reading.bits);
    return true;
  }
  // A text no longer than the field takes and than a text is ever stored.
  if (type != PDB_TEXT || ascii.size() > size_t{kMaxStoredTextChars} ||
      static_cast<int>(ascii.size()) > db.GetFieldSize(f) - db.GetFieldScale(f)) {
    return false;
  }
  bytes.assign(ascii.begin(), ascii.end());
  bytes.push_back(0);
  return true;
}

int ValidateRecord(const CPDBDatabase& db, const std::vector<FieldValue>& values, ValueForms forms) {
  Bytes record;
  bool tooLarge;
  return Build(db, values, forms, record, &tooLarge);
}

int CheckAndBuildRecord(const CPDBDatabase& db, const std::vector<FieldValue>& values, ValueForms forms,
                        std::vector<BYTE>& record) {
  bool tooLarge;
  const int refused = Build(db, values, forms, record, &tooLarge);
  if (refused >= 0) return refused;
  return tooLarge ? kRecordTooLarge : -1;
}

CString InvalidValueMessage(const CPDBDatabase& db, int field) {
  return CString(u"The value you entered isn't valid for [") + db.GetFieldName(static_cast<WORD>(field)) + u"]";
}

std::vector<BYTE> StoredValueBytes(CPDBDatabase& db, WORD r, WORD f) {
  std::vector<BYTE> record, bytes;
  db.ReadRecordBytes(r, record);
  const BYTE* end = record.data() + record.size();
  StoredValueBytesIn(FieldValueIn(record.data(), end, f), end, db.GetFieldType(f), bytes);
  return bytes;
}

void StoredValueBytesIn(const BYTE* value, const BYTE* end, WORD type, std::vector<BYTE>& bytes) {
  const auto available = static_cast<size_t>(end - value);
  if (FieldTypeOf(type).IsText()) {
    const auto* nul = available ? static_cast<const BYTE*>(std::memchr(value, 0, available)) : nullptr;
    bytes.assign(value, nul ? nul : end);
    bytes.push_back(0);
    return;
  }
  const size_t size = FieldTypeOf(type).storedSize;
  bytes.assign(size, 0);  // as the readers take bytes beyond the end
  if (size && available) std::memcpy(bytes.data(), value, std::min(size, available));
}

std::optional<std::vector<BYTE>> BuildRecord(const CPDBDatabase& db, const std::vector<FieldValue>& values) {
  Bytes record;
  bool tooLarge;
  Build(db, values, ValueForms::kExport, record, &tooLarge);
  if (tooLarge) return std::nullopt;
  return record;
}

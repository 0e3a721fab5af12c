#include "engine/record_builder.h"

#include <cmath>
#include <cwctype>

#include "engine/coding.h"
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

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The length of the digits at text[i...].
int Digits(const CString& text, int i) {
  int n = 0;
  while (i + n < text.GetLength() && IsDigit(text[i + n])) ++n;
  return n;
}

// An optional '-', digits with at most one '.' among them and, when allowed,
// an exponent: true when text is all of that.
bool IsDecimalForm(const CString& text, bool exponent) {
  const int n = text.GetLength();
  int i = text.Find(u'-') == 0 ? 1 : 0;
  int digits = Digits(text, i);
  i += digits;
  if (i < n && text[i] == u'.') {
    const int fraction = Digits(text, i + 1);
    digits += fraction;
    i += 1 + fraction;
  }
  if (digits == 0) return false;
  if (exponent && i < n && (text[i] == u'e' || text[i] == u'E')) {
    ++i;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) ++i;
    const int e = Digits(text, i);
    if (e == 0) return false;
    i += e;
  }
  return i == n;
}

bool HasNonZeroDigit(const CString& text) {
  for (char16_t c : text.str()) {
    if (c == u'e' || c == u'E') break;
    if (c >= u'1' && c <= u'9') return true;
  }
  return false;
}

// The texts export and the display write for the numbers that are no numbers.
std::optional<double> NonFinite(const CString& text) {
  if (text == u"inf") return HUGE_VAL;
  if (text == u"-inf") return -HUGE_VAL;
  if (text == u"nan") return std::copysign(std::nan(""), 1.0);
  if (text == u"-nan") return std::copysign(std::nan(""), -1.0);
  return std::nullopt;
}

NumberReading Real(WORD type, const CString& text) {
  NumberReading reading;
  double d = 0;
  if (text.IsEmpty()) {
    d = 0;
  } else if (std::optional<double> special = NonFinite(text)) {
    d = *special;
  } else if (IsDecimalForm(text, true)) {
    int end = 0;
    d = platform::WcsToD(text, &end);
    if (end != text.GetLength()) return reading;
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

NumberReading Whole(WORD type, const CString& text, ValueForms forms) {
  NumberReading reading;
  if (text.IsEmpty()) {
    reading.status = NumberReading::kNumber;
    return reading;
  }
  const bool negative = text[0] == u'-';
  const int start = negative ? 1 : 0;
  if (start == text.GetLength() || Digits(text, start) != text.GetLength() - start) return reading;
  const WholeRange range = WholeNumberRange(type, forms);
  std::optional<long long> v = ReadWholeNumber(text);
  if (!v || *v < range.low || *v > range.high) {
    reading.status = NumberReading::kOutOfRange;
    return reading;
  }
  reading.status = NumberReading::kNumber;
  reading.bits = static_cast<ULONGLONG>(*v);
  return reading;
}

bool IsValid(const CPDBDatabase& db, WORD f, const FieldValue& value, ValueForms forms) {
  if (!value.kept.empty()) return true;
  const CString& text = value.text;
  const int len = text.GetLength();
  const int size = db.GetFieldSize(f);
  const int scale = db.GetFieldScale(f);
  const WORD type = db.GetFieldType(f);
  if (IsNumberType(type)) return ReadNumber(type, text, forms).status == NumberReading::kNumber;
  switch (type) {
    case PDB_TEXT: return len <= size - scale && FitsInBytes(text);
    case PDB_NUMERIC: {
      // Empty is the empty number, as a whole-number field takes empty as 0.
      if (!text.IsEmpty() && !IsDecimalNumber(text)) return false;
      int point = text.Find(u'.');
      return len <= size - scale && (point < 0 || len - point - 1 <= scale || forms == ValueForms::kExport);
    }
    case PDB_TIMESTAMP: {
      // What the display cannot convert (years before 100) would show as
      // another time; the calendar date must also be one.
      DATE d;
      return SystemTimeToVariantTime(value.time, &d) != FALSE;
    }
    case PDB_DATE:
      // The packed date holds the years 1904 to 2031 only.
      return value.time.wYear >= 1904 && value.time.wYear <= 2031 &&
             platform::IsValidCalendarDate(value.time.wYear, value.time.wMonth, value.time.wDay);
    default: return true;
  }
}

void PutText(Bytes& out, CString text) {
  text.Remove(u'\r');
  if (text.GetLength() > kMaxStoredTextChars) text = text.Left(kCutTextChars);
  std::string bytes = text.ToLatin1();
  out.insert(out.end(), bytes.begin(), bytes.end());
  out.push_back(0);
}

}  // namespace

std::optional<long long> ReadWholeNumber(const CString& text) {
  int i = 0;
  const int n = text.GetLength();
  while (i < n && std::iswspace(static_cast<wint_t>(text[i]))) ++i;
  bool negative = false;
  if (i < n && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  // Checked before each step, so no length of digits can wrap around.
  constexpr unsigned long long kLimit = 1ULL << 62;  // beyond every range checked
  unsigned long long v = 0;
  for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    const unsigned digit = static_cast<unsigned>(text[i] - u'0');
    if (v > (kLimit - digit) / 10) return std::nullopt;
    v = v * 10 + digit;
  }
  return negative ? -static_cast<long long>(v) : static_cast<long long>(v);
}

bool IsDecimalNumber(const CString& text) { return IsDecimalForm(text, false); }

bool IsNumberType(WORD type) {
  switch (type) {
    case PDB_DOUBLE:
    case PDB_FLOAT:
    case PDB_LONG:
    case PDB_SMALLINT:
    case PDB_CHAR:
    case PDB_ULONG:
    case PDB_USHORT:
    case PDB_BYTE: return true;
    default: return false;
  }
}

WholeRange WholeNumberRange(WORD type, ValueForms forms) {
  // A negative number in an unsigned type would be stored as its low bits,
  // another number (-1 as the highest): refused.
  switch (type) {
    case PDB_CHAR: return {-128, 127};
    case PDB_SMALLINT: return {-32768, 32767};
    case PDB_LONG: return {forms == ValueForms::kExport ? -2147483648LL : -2147483647LL, 2147483647LL};
    case PDB_BYTE: return {0, 255};
    case PDB_USHORT: return {0, 65535};
    case PDB_ULONG: return {0, 4294967295LL};
    default: return {0, 0};
  }
}

NumberReading ReadNumber(WORD type, const CString& text, ValueForms forms) {
  if (type == PDB_DOUBLE || type == PDB_FLOAT) return Real(type, text);
  if (IsNumberType(type)) return Whole(type, text, forms);
  return {};
}

int ValidateRecord(const CPDBDatabase& db, const std::vector<FieldValue>& values, ValueForms forms) {
  for (WORD f = 0; f < db.m_nFieldCount && f < values.size(); ++f) {
    if (!IsValid(db, f, values[f], forms)) return f;
  }
  return -1;
}

CString InvalidValueMessage(const CPDBDatabase& db, int field) {
  return CString(u"The value you entered isn't valid for [") + db.GetFieldName(static_cast<WORD>(field)) + u"]";
}

std::vector<BYTE> StoredValueBytes(CPDBDatabase& db, WORD r, WORD f) {
  const WORD type = db.GetFieldType(f);
  db.Seek(db.GetFieldPosition(db.GetRecordOffset(r), f), CFile::begin);
  if (type == PDB_TEXT || type == PDB_NUMERIC) {
    const std::string text = db.ReadText().ToLatin1();
    Bytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
  }
  UINT size = 0;
  switch (type) {
    case PDB_TIMESTAMP: size = 16; break;
    case PDB_DOUBLE: size = 8; break;
    case PDB_FLOAT:
    case PDB_LONG:
    case PDB_ULONG: size = 4; break;
    case PDB_SMALLINT:
    case PDB_USHORT:
    case PDB_DATE:
    case PDB_TIME: size = 2; break;
    case PDB_CHAR:
    case PDB_BOOLEAN:
    case PDB_BYTE: size = 1; break;
    default: return {};
  }
  Bytes bytes(size);
  const UINT got = db.Read(bytes.data(), size);
  std::fill(bytes.begin() + got, bytes.end(), BYTE{0});  // as the readers take bytes beyond the end
  return bytes;
}

std::optional<std::vector<BYTE>> BuildRecord(const CPDBDatabase& db, const std::vector<FieldValue>& values) {
  const WORD n = db.m_nFieldCount;
  Bytes record(size_t{n} * 2);
  for (WORD f = 0; f < n; ++f) {
    if (record.size() > kMaxBlockOffset) return std::nullopt;
    SetWord(record.data() + 2 * f, static_cast<WORD>(record.size()));
    const FieldValue& value = values[f];
    if (!value.kept.empty()) {
      record.insert(record.end(), value.kept.begin(), value.kept.end());
      continue;
    }
    switch (db.GetFieldType(f)) {
      case PDB_TEXT:
      case PDB_NUMERIC: PutText(record, value.text); break;
      // Validated first: a text the rule refuses stores 0.
      case PDB_DOUBLE: PutQword(record, ReadNumber(PDB_DOUBLE, value.text, ValueForms::kExport).bits); break;
      case PDB_FLOAT:
      case PDB_LONG:
      case PDB_ULONG:
        PutDword(record, static_cast<DWORD>(ReadNumber(db.GetFieldType(f), value.text, ValueForms::kExport).bits));
        break;
      case PDB_SMALLINT:
      case PDB_USHORT:
        PutWord(record, static_cast<WORD>(ReadNumber(db.GetFieldType(f), value.text, ValueForms::kExport).bits));
        break;
      case PDB_CHAR:
      case PDB_BYTE:
        record.push_back(static_cast<BYTE>(ReadNumber(db.GetFieldType(f), value.text, ValueForms::kExport).bits));
        break;
      case PDB_BOOLEAN:
        // Nothing chosen stores FALSE: a stray 255 would read back as TRUE.
        record.push_back(value.selection == 1 ? 1 : 0);
        break;
      case PDB_TIMESTAMP: {
        PDBTimestamp ts;
        SystemTimeToTimestamp(value.time, ts);
        PutWord(record, ts.year);
        PutWord(record, ts.month);
        PutWord(record, ts.day);
        PutWord(record, ts.hour);
        PutWord(record, ts.minute);
        PutWord(record, ts.second);
        PutDword(record, ts.milliseconds);
        break;
      }
      case PDB_TIME:
        record.push_back(static_cast<BYTE>(value.time.wHour));
        record.push_back(static_cast<BYTE>(value.time.wMinute));
        break;
      case PDB_DATE: PutWord(record, EncodeDate(value.time)); break;
      default: break;  // an unknown type has no stored form
    }
  }
  return record;
}

#include "engine/record_builder.h"

#include <cwctype>

#include "engine/coding.h"
#include "platform/core/numbers.h"

using namespace pdb;

const char16_t kRecordTooLargeMessage[] = u"The record is too large to be stored";

namespace {

constexpr int kMaxStoredTextChars = 32767;
constexpr int kCutTextChars = 32766;

bool InRange(const std::optional<long long>& v, long long lo, long long hi) { return v && *v >= lo && *v <= hi; }

// The file keeps one byte per character: anything above U+00FF would be
// stored as its low byte, a different character.
bool FitsInBytes(const CString& text) {
  for (char16_t c : text.str()) {
    if (c > 0xFF) return false;
  }
  return true;
}

bool IsValid(const CPDBDatabase& db, WORD f, const FieldValue& value) {
  const CString& text = value.text;
  const int len = text.GetLength();
  const int size = db.GetFieldSize(f);
  const int scale = db.GetFieldScale(f);
  constexpr long long kNoLowerBound = -(1LL << 62);
  switch (db.GetFieldType(f)) {
    case PDB_TEXT: return len <= size - scale && FitsInBytes(text);
    case PDB_NUMERIC: {
      int point = text.Find(u'.');
      return len <= size - scale && (point < 0 || len - point - 1 <= scale) && FitsInBytes(text);
    }
    case PDB_CHAR: return InRange(ReadWholeNumber(text), -128, 127);
    case PDB_SMALLINT: return InRange(ReadWholeNumber(text), -32768, 32767);
    case PDB_LONG: return InRange(ReadWholeNumber(text), -2147483647LL, 2147483647LL);
    case PDB_BYTE: return InRange(ReadWholeNumber(text), kNoLowerBound, 255);
    case PDB_USHORT: return InRange(ReadWholeNumber(text), kNoLowerBound, 65535);
    case PDB_ULONG: return InRange(ReadWholeNumber(text), kNoLowerBound, 4294967295LL);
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
  unsigned long long v = 0;
  for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    v = v * 10 + static_cast<unsigned>(text[i] - u'0');
    if (v > (1ULL << 62)) return std::nullopt;  // beyond every range checked
  }
  return negative ? -static_cast<long long>(v) : static_cast<long long>(v);
}

int ValidateRecord(const CPDBDatabase& db, const std::vector<FieldValue>& values) {
  for (WORD f = 0; f < db.m_nFieldCount && f < values.size(); ++f) {
    if (!IsValid(db, f, values[f])) return f;
  }
  return -1;
}

CString InvalidValueMessage(const CPDBDatabase& db, int field) {
  return CString(u"The value you entered isn't valid for [") + db.GetFieldName(static_cast<WORD>(field)) + u"]";
}

std::vector<BYTE> StoredTimeBytes(CPDBDatabase& db, WORD r, WORD f) {
  const WORD type = db.GetFieldType(f);
  const UINT size = type == PDB_TIMESTAMP ? 16 : type == PDB_DATE || type == PDB_TIME ? 2 : 0;
  Bytes bytes(size);
  if (size == 0) return bytes;
  db.Seek(db.GetFieldPosition(db.GetRecordOffset(r), f), CFile::begin);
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
      case PDB_DOUBLE: {
        double d = platform::WcsToD(value.text);
        ULONGLONG bits;
        std::memcpy(&bits, &d, sizeof bits);
        PutQword(record, bits);
        break;
      }
      case PDB_FLOAT: {
        float x = static_cast<float>(platform::WcsToD(value.text));
        DWORD bits;
        std::memcpy(&bits, &x, sizeof bits);
        PutDword(record, bits);
        break;
      }
      case PDB_LONG:
      case PDB_ULONG: PutDword(record, static_cast<DWORD>(ReadWholeNumber(value.text).value_or(0))); break;
      case PDB_SMALLINT:
      case PDB_USHORT: PutWord(record, static_cast<WORD>(ReadWholeNumber(value.text).value_or(0))); break;
      case PDB_CHAR:
      case PDB_BYTE: record.push_back(static_cast<BYTE>(ReadWholeNumber(value.text).value_or(0))); break;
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

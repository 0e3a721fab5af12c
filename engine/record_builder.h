// Turning the values a user typed or picked into a record's bytes, and the
// checks that come first. The record edit dialog and the command line both
// build records through these.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "engine/pdb_database.h"

// One field's value as its editor holds it: the text of a text or number
// editor, the SYSTEMTIME of a date, time or date-and-time picker, the
// selection index of a TRUE/FALSE list (-1 when nothing is selected).
struct FieldValue {
  CString text;
  SYSTEMTIME time;
  int selection = -1;
  // Not empty: the field's bytes as stored, written back as they are (a value
  // the user left as it was shown, or a date or time no picker could show).
  std::vector<BYTE> kept;
};

// The stored bytes of field f of record r: a text with its NUL; empty for a
// type that has no stored form.
std::vector<BYTE> StoredValueBytes(CPDBDatabase& db, WORD r, WORD f);
// The same for a value of type `type` found in its record's bytes (see
// ReadRecordBytes and FieldValueIn) at [value, end), into bytes: for a caller
// that takes several fields of one record. Bytes past end read as zero.
void StoredValueBytesIn(const BYTE* value, const BYTE* end, WORD type, std::vector<BYTE>& bytes);

// Reads a whole number as the edit dialog does: blanks, a sign, digits; stops
// at the first other character; no digits reads as 0. nullopt when the value
// is too large to read at all.
std::optional<long long> ReadWholeNumber(const CString& text);

// Which texts a value may take. kEditor: what the record editor and the
// command line's values take. kExport: also the lowest LONG (-2147483648),
// which export writes for a stored value and which reads back to the same
// bytes. Every other value is checked alike, whoever gives it.
enum class ValueForms { kEditor, kExport };

// What the text of a DOUBLE, FLOAT or whole-number field stands for. The
// one rule for a number, wherever one is typed or read: an optional '-',
// then digits with at most one '.' among them (as the number editor types
// them); for DOUBLE and FLOAT also an exponent (1.5e+07) and inf, -inf, nan
// and -nan, the forms that export and the display write. Nothing else: no
// blanks, no '+', no trailing text. An empty text is 0.
struct NumberReading {
  enum Status {
    kNumber,      // bits holds the value to store
    kNotNumber,   // not a number of the field's form
    kOutOfRange,  // a number the field cannot hold (or that would become 0 or infinite)
  };
  Status status = kNotNumber;
  // The stored value: the bits of the double or of the float, or the whole
  // number (its low bits are stored).
  ULONGLONG bits = 0;
};
NumberReading ReadNumber(WORD type, const CString& text, ValueForms forms = ValueForms::kEditor);

// The one rule for a number without an exponent: an optional '-', then
// digits with at most one '.' among them. What a NUMERIC field takes (or empty).
bool IsDecimalNumber(const CString& text);

// The stored bytes of field f for a value typed as plain ASCII (no line
// break, no NUL), when it is a number or a TEXT the field takes as it
// stands: what ParseValue, CheckAndBuildRecord would store for it, without
// the detour through device text. False otherwise (the full reading then
// decides, and says why when it refuses).
bool PlainValueBytes(const CPDBDatabase& db, WORD f, std::string_view ascii, ValueForms forms,
                     std::vector<BYTE>& bytes);

// True for the types whose value ReadNumber reads.
bool IsNumberType(WORD type);

// The range a whole-number type takes, as ReadNumber checks it.
struct WholeRange {
  long long low, high;
};
WholeRange WholeNumberRange(WORD type, ValueForms forms = ValueForms::kEditor);

// The index of the first field whose value its type, size and scale refuse;
// -1 when every field is valid. TEXT and NUMERIC values must also fit the
// file's one byte per character (nothing above U+00FF). A value that is
// kept (FieldValue::kept) is stored as it was and not checked.
// REQUIRES: values.size() == db.m_nFieldCount.
int ValidateRecord(const CPDBDatabase& db, const std::vector<FieldValue>& values,
                   ValueForms forms = ValueForms::kEditor);

// "The value you entered isn't valid for [NAME]".
CString InvalidValueMessage(const CPDBDatabase& db, int field);

// The record's bytes: one 16-bit offset per field, then the values. nullopt
// when a value would begin beyond byte 65,535 of the record, which the
// format's offsets cannot reach. REQUIRES: values.size() == db.m_nFieldCount.
std::optional<std::vector<BYTE>> BuildRecord(const CPDBDatabase& db, const std::vector<FieldValue>& values);

// ValidateRecord and BuildRecord in one pass, each value read once: -1 with
// the record's bytes in record; the index of the first field refused; or
// kRecordTooLarge when every value is valid but the record cannot hold them.
constexpr int kRecordTooLarge = -2;
int CheckAndBuildRecord(const CPDBDatabase& db, const std::vector<FieldValue>& values, ValueForms forms,
                        std::vector<BYTE>& record);

extern const char16_t kRecordTooLargeMessage[];

// What the program knows of each of the fourteen field types, in one table:
// how a value is stored, shown, exported, typed, ordered, summed and edited.
// A type's behaviour is changed here; the readers, the record builder, the
// value codec, the SQLite bridge and the screens look it up.
#pragma once

#include <string>
#include <string_view>

#include "engine/pdb_types.h"
#include "platform/core/cstring.h"

class CPDBDatabase;
struct FieldValue;

// What kind of value a type holds.
enum class TypeClass : BYTE {
  kNone,       // an unknown type code: no value, nothing stored
  kText,       // TEXT: 8-bit characters to a NUL
  kDecimal,    // NUMERIC: a decimal number kept as its text
  kReal,       // DOUBLE, FLOAT
  kWhole,      // the integer types
  kTruth,      // TRUE/FALSE
  kDate,       // DATE
  kTime,       // TIME
  kTimestamp,  // DATE/TIME
};

// The control the record form gives a field.
enum class FieldEditor : BYTE {
  kLine,        // one line of text, for a number (and any type without one of its own)
  kTextArea,    // several lines
  kPicker,      // a date and time picker, in FieldType::pickerFormat
  kTruthList,   // FALSE and TRUE to choose from
};

struct FieldType {
  WORD code;
  const char16_t* name;      // the catalogue's name, "TIMESTAMP"; "" for an unknown code
  const char16_t* sizeText;  // the catalogue's size column ("18"); "" for texts
  BYTE storedSize;           // the bytes of a fixed-size value; 0 for a text (to its NUL) and no value
  TypeClass typeClass;
  FieldEditor editor;
  const char16_t* pickerFormat;  // kPicker: the picker's format
  bool summable;                 // Arithmetic and stats take its values
  const char* sqlType;           // its column's declared type in SQLite ("" for none)
  // What a typed value must look like, in the command line's words.
  const char* expected;
  // Whole numbers: the range a typed value takes, and the lowest stored value
  // (which export writes for LONG, one below what can be typed).
  long long low, high, storedLow;

  // The value as a number, from its storedSize bytes (a text's to its NUL,
  // given as [v, v + n)): how the browser orders a column and stats sums it.
  // Texts give 0; NUMERIC its number as the C library reads it.
  double (*number)(const BYTE* v, size_t n);
  // Appends the display text of a fixed-size value's bytes: digits is the
  // decimal-digits preference. Not called for texts.
  void (*display)(const BYTE* v, int digits, std::string& out);
  // Appends the text export and SQL write for a fixed-size value's bytes,
  // which reads back to the same bytes where the type allows. Not called for
  // texts.
  void (*stored)(const BYTE* v, std::string& out);
  // Reads a typed value (UTF-8) into what its editor would hold: false when
  // the text has not the type's form (then value is unspecified).
  bool (*parse)(const std::string& utf8, FieldValue& value);

  bool IsText() const { return typeClass == TypeClass::kText || typeClass == TypeClass::kDecimal; }
  // ReadNumber reads its values.
  bool IsNumber() const { return typeClass == TypeClass::kReal || typeClass == TypeClass::kWhole; }
  bool HasValue() const { return typeClass != TypeClass::kNone; }
};

// The entry of a type code; every code outside 1 to 14 shares one entry,
// which holds no value.
const FieldType& FieldTypeOf(WORD code);

// Field f's value in the record at recordOffset as a number (FieldType::number),
// read from the file: what the browser orders by and stats sums. A text's
// stored bytes are also given in *text when asked for. REQUIRES: type is
// the field's. Raises CFileException.
double ValueNumber(CPDBDatabase& db, DWORD recordOffset, WORD field, const FieldType& type,
                   std::string* text = nullptr);

// The decimal-digits preference applied to a number's text: the fraction cut
// to `digits` places (an exponent kept); shorter fractions, texts without a
// '.' and digits < 0 stay as they are.
void AppendWithDecimalDigits(std::string& out, std::string_view text, int digits);

// printf's "%f" of v below 2^29 in size, written at buf (at least 40 bytes):
// its length, or 0 when v is not such a number. The display's way for the
// numbers of a table (bench/number_text_bench.cpp weighs it against
// std::to_chars).
size_t FixedSix(double v, char* buf);

// The widest fixed-size value, a DATE/TIME's.
constexpr size_t kWidestValue = kTimestampSize;

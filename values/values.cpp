/*
 * Reads text into a FieldValue through the type's own parse function, and words the message for a
 * value that was refused. Refusal takes the failure as given: it repeats checks only to find which
 * reason to name, so the order of its tests decides the message.
 */
#include "values/values.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/field_types.h"
#include "platform/core/byte_scan.h"

namespace cli {

bool ParseValue(WORD type, const std::string& utf8, FieldValue& value) { return FieldTypeOf(type).parse(utf8, value); }

std::optional<FieldValue> ParseValue(WORD type, const std::string& utf8) {
  FieldValue value;
  if (!ParseValue(type, utf8, value)) return std::nullopt;
  return value;
}

// Eight bytes at a time: this runs over every byte of every import.
bool IsPlainText(std::string_view utf8) {
  using namespace platform;
  // Both tests must reject the same bytes, or the answer would depend on where in the text a byte
  // falls.
  return AllPass(
      utf8.data(), utf8.size(),
      [](uint64_t w) { return !AnyByteHigh(w) && !AnyByteZero(w) && !AnyByteIs(w, '\n') && !AnyByteIs(w, '\r'); },
      [](unsigned char c) { return c < 0x80 && c != '\r' && c != '\n' && c != 0; });
}

std::string Unstorable(char32_t c) {
  char why[96];
  // Pads to four hex digits, so 0x20AC gives U+20AC; even eight digits fit the buffer.
  std::snprintf(why, sizeof why, "the character U+%04X cannot be stored (only U+0000 to U+00FF can)",
                static_cast<unsigned>(c));
  return why;
}

std::string Expected(WORD type) { return FieldTypeOf(type).expected; }

std::string Refusal(const CPDBDatabase& db, WORD f, const FieldValue& value, ValueForms forms) {
  const WORD type = db.GetFieldType(f);
  const int size = db.GetFieldSize(f), scale = db.GetFieldScale(f);
  const CString& text = value.text;
  switch (FieldTypeOf(type).typeClass) {
    case TypeClass::kText:
    case TypeClass::kDecimal: {
      for (char16_t c : text.str()) {
        if (c > 0xFF) return Unstorable(c);
      }
      if (FieldTypeOf(type).typeClass == TypeClass::kDecimal && !text.IsEmpty() && !IsDecimalNumber(text)) {
        return "expected a decimal number such as 12, -0.5 or 3.25";
      }
      // With size 10 and scale 2 the limit is 8 characters, sign and point included. The max below
      // keeps a scale larger than size from showing a negative limit.
      if (text.GetLength() > size - scale) {
        return "expected at most " + std::to_string(std::max(size - scale, 0)) +
               " characters (a line break counts as two)";
      }
      // Reached by elimination, once characters, form and length have passed.
      return "expected at most " + std::to_string(scale) + " digits after the point";
    }
    case TypeClass::kReal:
      if (ReadNumber(type, text, forms).status == NumberReading::kOutOfRange) {
        // The lower limits are the smallest subnormal double and float, the upper ones their
        // rounded maxima.
        return type == PDB_DOUBLE ? "expected a number from 4.9e-324 to 1.8e+308 in size, or 0"
                                  : "expected a number from 1.4e-45 to 3.4e+38 in size, or 0";
      }
      return Expected(type);
    case TypeClass::kWhole: {
      // The range depends on forms too, so pass the forms the value was refused under, or the
      // message may name other limits.
      const WholeRange range = WholeNumberRange(type, forms);
      return "expected a whole number from " + std::to_string(range.low) + " to " + std::to_string(range.high);
    }
    default: break;
  }
  return Expected(type);
}

}  // namespace cli

/*
 * Turns a field's stored bytes into unquoted text by two routes: one seeks and reads through the
 * database, the other takes bytes already in memory. Both look the type up with FieldTypeOf,
 * append a text directly and pass other values through a zero-filled buffer to the type's stored
 * function. The database route moves the file position of db.
 */
#include "values/stored_value.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/coding.h"
#include "engine/field_types.h"

namespace cli {

double StoredDouble(const BYTE* value, const BYTE* end) {
  BYTE v[8] = {};
  // An end at or before value copies nothing, leaving 0.0.
  if (end > value) std::memcpy(v, value, std::min<size_t>(static_cast<size_t>(end - value), sizeof v));
  return std::bit_cast<double>(pdb::GetQword(v));
}

// REQUIRES: value <= end, as a negative difference would become a huge size. The view points into
// the caller's bytes and lasts only as long as they do.
std::string_view StoredText(const BYTE* value, const BYTE* end) {
  // No more than a field can hold, however far a damaged record runs.
  const auto size = std::min(static_cast<size_t>(end - value), pdb::kMaxTextChars);
  const void* nul = size ? std::memchr(value, 0, size) : nullptr;
  return {reinterpret_cast<const char*>(value), nul ? static_cast<size_t>(static_cast<const BYTE*>(nul) - value) : size};
}

void AppendStoredValue(CPDBDatabase& db, DWORD record, WORD f, WORD type, std::string& out) {
  const FieldType& t = FieldTypeOf(type);
  if (!t.HasValue()) return;  // the display has no form for it
  db.Seek(db.GetFieldPosition(record, f), CFile::begin);
  if (t.IsText()) {
    out += db.ReadTextBytes();
    return;
  }
  BYTE fixed[kWidestValue] = {};
  // A read may return fewer bytes than asked, so this repeats until the buffer is full or a read
  // gives 0; the rest stays zero.
  for (UINT got = 0, n = 0; got < sizeof fixed; got += n) {
    if ((n = db.ReadValueBytes(fixed + got, static_cast<UINT>(sizeof fixed - got))) == 0) break;
  }
  t.stored(fixed, out);
}

void AppendValueBytes(const BYTE* value, const BYTE* end, WORD type, std::string& out) {
  const FieldType& t = FieldTypeOf(type);
  if (t.IsText()) {
    out += StoredText(value, end);
    return;
  }
  BYTE v[kWidestValue] = {};  // a value cut short by its record reads as zeros
  const auto size = static_cast<size_t>(end - value);
  if (size) std::memcpy(v, value, std::min(size, sizeof v));
  t.stored(v, out);
}

ValueKind KindOf(WORD type) {
  switch (FieldTypeOf(type).typeClass) {
    case TypeClass::kText:
    case TypeClass::kDecimal: return ValueKind::kText;
    case TypeClass::kReal: return ValueKind::kReal;
    case TypeClass::kWhole: return ValueKind::kInteger;
    case TypeClass::kTruth: return ValueKind::kBoolean;
    case TypeClass::kDate:
    case TypeClass::kTime:
    case TypeClass::kTimestamp: return ValueKind::kIsoText;
    case TypeClass::kNone: break;
  }
  return ValueKind::kNone;
}

}  // namespace cli

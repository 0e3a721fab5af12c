// A field's stored value as export writes it, for the writers that keep its
// type: JSON, TSV and SQLite.
#pragma once

#include <string>
#include <string_view>

#include "engine/pdb_database.h"

namespace cli {

enum class ValueKind {
  kText,     // TEXT, NUMERIC: the stored 8-bit characters
  kReal,     // NUMBER, FLOAT: shortest decimal that reads back; inf, -inf, nan, -nan
  kInteger,  // the integer types: decimal
  kBoolean,  // TRUE or FALSE
  kIsoText,  // DATE YYYY-MM-DD, TIME HH:MM, DATE/TIME YYYY-MM-DDTHH:MM:SS
  kNone,     // a type that holds no value: nothing is appended
};

ValueKind KindOf(WORD type);

// Appends field f (of type `type`) of the record at offset `record` as export
// writes it, a text as its stored 8-bit characters (Latin-1), unquoted.
// Raises CFileException.
void AppendStoredValue(CPDBDatabase& db, DWORD record, WORD f, WORD type, std::string& out);

// Appends a value of type `type` from its stored bytes, [value, end) (end
// the end of its record), as AppendStoredValue writes it: bytes past end
// read as zero, as the file's readers give them.
void AppendValueBytes(const BYTE* value, const BYTE* end, WORD type, std::string& out);

// The number a DOUBLE's stored bytes [value, end) hold, bytes past end
// reading as zero: the number AppendValueBytes writes the shortest text of.
double StoredDouble(const BYTE* value, const BYTE* end);

// A text's stored 8-bit characters in [value, end): up to its NUL or end.
std::string_view StoredText(const BYTE* value, const BYTE* end);

}  // namespace cli

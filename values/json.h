// Machine-readable output: JSON strings and values, and the records of a
// table as JSON Lines (one object per record, field names as keys, values
// typed) or as TSV. `dump --json`, `export --format jsonl|tsv`, `find --json`
// and `sql --json` all write through here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/pdb_database.h"

namespace cli::json {

// Appends utf8 as a JSON string; every control character (C0, DEL and C1) and
// U+2028/U+2029 escaped; a byte that begins no UTF-8 character as U+FFFD.
void AppendString(std::string& out, std::string_view utf8);
// The same for 8-bit text, byte b standing for U+0000 + b.
void AppendLatin1String(std::string& out, std::string_view latin1);
// The same for an engine string; a host byte that is not UTF-8 becomes U+FFFD.
void AppendString(std::string& out, const CString& value);
// Appends "key": (key a JSON string) and a comma before it unless first.
void AppendKey(std::string& out, std::string_view key, bool first = false);

// A number's text as a JSON value: the number itself, or a string for the
// forms JSON has no number for (inf, nan).
void AppendNumber(std::string& out, std::string_view number);

// Field f of the record at offset, typed: TEXT as a string, numbers as
// numbers, TRUE/FALSE as true/false, dates and times as ISO 8601 strings, a
// type without values as null. Raises CFileException.
void AppendValue(std::string& out, CPDBDatabase& db, DWORD record, WORD f);

}  // namespace cli::json

namespace cli {

// Writes a table's records in one of the typed line formats.
class RecordWriter {
 public:
  enum class Format { kTsv, kJsonl };

  // REQUIRES: db is open and outlives the writer.
  RecordWriter(CPDBDatabase& db, Format format);

  // The header line: the field names for TSV, nothing for JSON Lines.
  void AppendHeader(std::string& out) const;
  // One line for record r. Raises CFileException.
  void AppendRecord(std::string& out, WORD r);

 private:
  CPDBDatabase& m_db;
  Format m_format;
  std::vector<WORD> m_types;
  std::vector<std::string> m_keys;  // JSON: "name": for each field
  std::vector<BYTE> m_record;
  std::string m_value;
};

}  // namespace cli

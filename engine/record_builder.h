// Turning the values a user typed or picked into a record's bytes, and the
// checks that come first. The record edit dialog and the command line both
// build records through these.
#pragma once

#include <optional>
#include <vector>

#include "engine/pdb_database.h"

// One field's value as its editor holds it: the text of a text or number
// editor, the SYSTEMTIME of a date, time or date-and-time picker, the
// selection index of a TRUE/FALSE list (-1 when nothing is selected).
struct FieldValue {
  CString text;
  SYSTEMTIME time;
  int selection = -1;
  // Not empty: the field's bytes as stored, written back as they are (a date
  // or time that no picker could show, left alone by the user).
  std::vector<BYTE> kept;
};

// The stored bytes of field f (DATE, TIME or DATE/TIME) of record r; empty
// for any other type.
std::vector<BYTE> StoredTimeBytes(CPDBDatabase& db, WORD r, WORD f);

// Reads a whole number as the edit dialog does: blanks, a sign, digits; stops
// at the first other character; no digits reads as 0. nullopt when the value
// is too large to read at all.
std::optional<long long> ReadWholeNumber(const CString& text);

// The index of the first field whose value its type, size and scale refuse;
// -1 when every field is valid. TEXT and NUMERIC values must also fit the
// file's one byte per character (nothing above U+00FF). REQUIRES: values.size() == db.m_nFieldCount.
int ValidateRecord(const CPDBDatabase& db, const std::vector<FieldValue>& values);

// "The value you entered isn't valid for [NAME]".
CString InvalidValueMessage(const CPDBDatabase& db, int field);

// The record's bytes: one 16-bit offset per field, then the values. nullopt
// when a value would begin beyond byte 65,535 of the record, which the
// format's offsets cannot reach. REQUIRES: values.size() == db.m_nFieldCount.
std::optional<std::vector<BYTE>> BuildRecord(const CPDBDatabase& db, const std::vector<FieldValue>& values);

extern const char16_t kRecordTooLargeMessage[];

// How often each value of a column occurs, as its display text.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/pdb_database.h"

struct ValueCount {
  std::string text;  // the full display text (GetFieldText FieldText::kFull) as UTF-8; "" for an empty value
  size_t count = 0;
  friend bool operator==(const ValueCount&, const ValueCount&) = default;
};

// The distinct display texts of field over the records of order (nullptr:
// every record in the file's order), each with its count: most frequent
// first, equal counts in the order their first record comes in order.
// Numbers, dates and truth values are grouped by the text shown for them, so
// 1.5 and 1.50 stored alike are one entry. Reads one value a record.
// REQUIRES: db is open and field exists.
std::vector<ValueCount> CountValues(CPDBDatabase& db, WORD field, const std::vector<WORD>* order = nullptr);

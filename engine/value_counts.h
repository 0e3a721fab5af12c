// How often each value of a column occurs, as its display text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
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

// The same counts, in the same order, with every text in one run of bytes
// the object owns instead of a string a value: what a screen that lists
// every value of a long table takes. Texts stay valid as long as the object.
class ValueCounts {
 public:
  size_t size() const { return m_entries.size(); }
  bool empty() const { return m_entries.empty(); }
  std::string_view Text(size_t i) const {
    const Entry& e = m_entries[i];
    return std::string_view(m_bytes).substr(e.at, e.size);
  }
  size_t Count(size_t i) const { return m_entries[i].count; }

 private:
  friend ValueCounts CountColumnValues(CPDBDatabase&, WORD, const std::vector<WORD>*);
  struct Entry {
    uint32_t at;  // in m_bytes
    uint32_t size;
    uint32_t hash;
    uint32_t count;
  };
  std::string m_bytes;
  std::vector<Entry> m_entries;
};

// REQUIRES: db is open and field exists.
ValueCounts CountColumnValues(CPDBDatabase& db, WORD field, const std::vector<WORD>* order = nullptr);

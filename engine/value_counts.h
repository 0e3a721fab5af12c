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

// The distinct display texts of a column with their counts, in CountValues'
// order, kept in one string: what a column of tens of thousands of distinct
// texts is counted into without an allocation per value.
class ValueTally {
 public:
  size_t size() const { return m_order.size(); }
  // The i-th most frequent text, valid while the tally lives; and its count.
  std::string_view Text(size_t i) const { return TextOf(m_order[i]); }
  size_t Count(size_t i) const { return m_entries[m_order[i]].count; }

 private:
  friend ValueTally TallyValues(CPDBDatabase&, WORD, const std::vector<WORD>*);
  // Sixteen bytes a distinct value: a column of distinct texts is as many
  // entries as records, and every page of them is one more page written.
  struct Entry {
    uint64_t offset;  // in m_texts; the text ends where the next one starts
    uint32_t hash;
    uint32_t count;  // at most the record count
  };
  std::string_view TextOf(uint32_t entry) const {
    const size_t end = entry + 1 < m_entries.size() ? m_entries[entry + 1].offset : m_texts.size();
    return std::string_view(m_texts).substr(m_entries[entry].offset, end - m_entries[entry].offset);
  }

  std::string m_texts;            // every distinct text once, end to end, in first-seen order
  std::vector<Entry> m_entries;   // first-seen order
  std::vector<uint32_t> m_order;  // m_entries, most frequent first
};

// The distinct display texts of field over the records of order (nullptr:
// every record in the file's order), each with its count: most frequent
// first, equal counts in the order their first record comes in order.
// Numbers, dates and truth values are grouped by the text shown for them, so
// 1.5 and 1.50 stored alike are one entry. Reads one value a record; raises
// CFileException (ChangedWhileRead) when the file changed since it was read.
// REQUIRES: db is open and field exists.
ValueTally TallyValues(CPDBDatabase& db, WORD field, const std::vector<WORD>* order = nullptr);
// The same as a list of texts and counts.
std::vector<ValueCount> CountValues(CPDBDatabase& db, WORD field, const std::vector<WORD>* order = nullptr);

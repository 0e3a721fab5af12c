#include "engine/value_counts.h"

#include <algorithm>
#include <functional>

ValueCounts CountColumnValues(CPDBDatabase& db, WORD field, const std::vector<WORD>* order) {
  ValueCounts counts;
  std::string& bytes = counts.m_bytes;
  std::vector<ValueCounts::Entry>& entries = counts.m_entries;
  // An open-addressed table of indices into entries, at most half full: a
  // column of 64,001 distinct values costs a few allocations, not one a value.
  constexpr uint32_t kFree = UINT32_MAX;
  std::vector<uint32_t> slots(64, kFree);
  auto place = [&](std::vector<uint32_t>& table, uint32_t index) {
    const size_t mask = table.size() - 1;
    size_t at = entries[index].hash & mask;
    while (table[at] != kFree) at = (at + 1) & mask;
    table[at] = index;
  };
  std::vector<BYTE> record;
  std::string text;
  const int records = db.GetRecordCount();
  const size_t steps = order ? order->size() : static_cast<size_t>(records);
  // Room for a distinct value a record, which is only address space until
  // used: growing would copy everything again, onto fresh pages each time.
  entries.reserve(steps);
  bytes.reserve(steps * 24);
  for (size_t step = 0; step < steps; ++step) {
    const WORD r = order ? (*order)[step] : static_cast<WORD>(step);
    if (r >= records) continue;
    db.ReadRecordBytes(r, record);
    const BYTE* end = record.data() + record.size();
    text.clear();
    db.AppendValueText(FieldValueIn(record.data(), end, field), end, field, FieldText::kFull, text);
    const uint32_t hash = static_cast<uint32_t>(std::hash<std::string>{}(text));
    const size_t mask = slots.size() - 1;
    size_t at = hash & mask;
    for (; slots[at] != kFree; at = (at + 1) & mask) {
      ValueCounts::Entry& e = entries[slots[at]];
      if (e.hash == hash && std::string_view(bytes).substr(e.at, e.size) == text) break;
    }
    if (slots[at] != kFree) {
      ++entries[slots[at]].count;
      continue;
    }
    slots[at] = static_cast<uint32_t>(entries.size());
    entries.push_back({static_cast<uint32_t>(bytes.size()), static_cast<uint32_t>(text.size()), hash, 1});
    bytes += text;
    if (2 * entries.size() > slots.size()) {
      std::vector<uint32_t> bigger(2 * slots.size(), kFree);
      for (uint32_t i = 0; i < entries.size(); ++i) place(bigger, i);
      slots.swap(bigger);
    }
  }
  // Most frequent first, equal counts in first-seen order (the order entries
  // are in); a column of distinct values is in that order already.
  auto more = [](const ValueCounts::Entry& a, const ValueCounts::Entry& b) { return a.count > b.count; };
  if (!std::is_sorted(entries.begin(), entries.end(), more)) std::stable_sort(entries.begin(), entries.end(), more);
  return counts;
}

std::vector<ValueCount> CountValues(CPDBDatabase& db, WORD field, const std::vector<WORD>* order) {
  const ValueCounts counts = CountColumnValues(db, field, order);
  std::vector<ValueCount> out;
  out.reserve(counts.size());
  for (size_t i = 0; i < counts.size(); ++i) out.push_back({std::string(counts.Text(i)), counts.Count(i)});
  return out;
}

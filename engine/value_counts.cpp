#include "engine/value_counts.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

std::vector<ValueCount> CountValues(CPDBDatabase& db, WORD field, const std::vector<WORD>* order) {
  std::vector<ValueCount> counts;
  // Text to its entry in counts, which holds the entries in first-seen order.
  std::unordered_map<std::string, size_t> index;
  std::vector<BYTE> bytes;
  std::string text;
  const int records = db.GetRecordCount();
  const size_t steps = order ? order->size() : static_cast<size_t>(records);
  for (size_t at = 0; at < steps; ++at) {
    const WORD record = order ? (*order)[at] : static_cast<WORD>(at);
    if (record >= records) continue;
    db.ReadRecordBytes(record, bytes);
    const BYTE* end = bytes.data() + bytes.size();
    text.clear();
    db.AppendValueText(FieldValueIn(bytes.data(), end, field), end, field, FieldText::kFull, text);
    const auto [it, added] = index.try_emplace(text, counts.size());
    if (added) counts.push_back({text, 0});
    ++counts[it->second].count;
  }
  std::stable_sort(counts.begin(), counts.end(),
                   [](const ValueCount& a, const ValueCount& b) { return a.count > b.count; });
  return counts;
}

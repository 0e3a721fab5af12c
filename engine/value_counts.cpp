#include "engine/value_counts.h"

#include <algorithm>
#include <functional>

ValueTally TallyValues(CPDBDatabase& db, WORD field, const std::vector<WORD>* order) {
  ValueTally tally;
  const int records = db.GetRecordCount();
  const size_t steps = order ? order->size() : static_cast<size_t>(records);
  // Room for a distinct text of some 32 bytes a record, so that neither grows
  // by copying on common tables; reserved pages never written cost nothing.
  tally.m_entries.reserve(steps);
  tally.m_texts.reserve(steps * 32);
  // The entries found again by an open-addressing table of their numbers,
  // a power of two at least twice the records, so never more than half full.
  constexpr uint32_t kFree = UINT32_MAX;
  size_t size = 64;
  while (size < 2 * steps) size *= 2;
  std::vector<uint32_t> slots(size, kFree);
  const size_t mask = size - 1;
  std::vector<BYTE> bytes;
  std::string text;
  for (size_t at = 0; at < steps; ++at) {
    const WORD record = order ? (*order)[at] : static_cast<WORD>(at);
    if (record >= records) continue;
    db.ReadRecordBytes(record, bytes);
    const BYTE* end = bytes.data() + bytes.size();
    text.clear();
    db.AppendValueText(FieldValueIn(bytes.data(), end, field), end, field, FieldText::kFull, text);

    const auto hash = static_cast<uint32_t>(std::hash<std::string_view>{}(text));
    size_t s = hash & mask;
    while (slots[s] != kFree && (tally.m_entries[slots[s]].hash != hash || tally.TextOf(slots[s]) != text)) {
      s = (s + 1) & mask;
    }
    if (slots[s] != kFree) {
      ++tally.m_entries[slots[s]].count;
      continue;
    }
    slots[s] = static_cast<uint32_t>(tally.m_entries.size());
    tally.m_entries.push_back({tally.m_texts.size(), hash, 1});
    tally.m_texts += text;
  }
  // What was counted came from one version of the file, or the count fails.
  db.ConfirmUnchanged();
  // Most frequent first, equal counts in first-seen order: a counting sort
  // by count, which keeps that order.
  uint32_t most = 0;
  for (const ValueTally::Entry& e : tally.m_entries) most = std::max(most, e.count);
  std::vector<uint32_t> starts(most + 2, 0);
  for (const ValueTally::Entry& e : tally.m_entries) ++starts[most - e.count + 1];
  for (size_t c = 1; c < starts.size(); ++c) starts[c] += starts[c - 1];
  tally.m_order.resize(tally.m_entries.size());
  for (uint32_t i = 0; i < tally.m_entries.size(); ++i) tally.m_order[starts[most - tally.m_entries[i].count]++] = i;
  return tally;
}

std::vector<ValueCount> CountValues(CPDBDatabase& db, WORD field, const std::vector<WORD>* order) {
  const ValueTally tally = TallyValues(db, field, order);
  std::vector<ValueCount> counts;
  counts.reserve(tally.size());
  for (size_t i = 0; i < tally.size(); ++i) counts.push_back({std::string(tally.Text(i)), tally.Count(i)});
  return counts;
}

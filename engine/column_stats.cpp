/*
 * Computes the extremes, sum and average of a numeric column in one pass over its values, after a
 * first step that counts the records to include. The text version formats the results of the
 * numeric one, so both rest on the same figures.
 */
#include "engine/column_stats.h"

#include <cmath>

#include "engine/field_types.h"

bool IsSummableType(WORD type) { return FieldTypeOf(type).summable; }

std::optional<ColumnValues> ComputeColumnValues(CPDBDatabase& db, int field, const std::vector<WORD>* order) {
  if (field < 0 || field >= db.m_nFieldCount) return std::nullopt;
  const WORD f = static_cast<WORD>(field);
  const FieldType& type = FieldTypeOf(db.GetFieldType(f));
  const WORD records = db.GetRecordCount();
  size_t count = 0;
  if (order) {
    // Counts only existing records, since this count divides the sum; a number listed twice counts
    // twice, as it does in the loop below.
    for (WORD r : *order) count += r < records;
  } else {
    count = records;
  }
  if (!type.summable || count == 0) return std::nullopt;

  ColumnValues v;
  // Neumaier's compensated sum: the low-order bits each addition loses are
  // kept apart, so 1e16 + 1 - 1e16 is 1, not 0. plain serves when a value
  // is not finite, where the compensation itself would become NaN.
  double plain = 0, compensation = 0;
  const size_t steps = order ? order->size() : records;
  bool first = true;
  for (size_t at = 0; at < steps; ++at) {
    const WORD r = order ? (*order)[at] : static_cast<WORD>(at);
    if (r >= records) continue;
    const double x = ValueNumber(db, db.GetRecordOffset(r), f, type);
    if (first) {
      // The first value seeds the extremes; starting from 0 would give a column of negative
      // numbers a maximum of 0.
      plain = v.maximum = v.minimum = x;
      first = false;
      continue;
    }
    const double t = plain + x;
    // Recovers what t lost, subtracting from the larger operand. For 1e16, 1, -1e16: adding 1
    // leaves t at 1e16 and puts 1 in compensation; the last step brings plain to 0, and the sum is
    // 0 + 1.
    compensation += std::fabs(plain) >= std::fabs(x) ? (plain - t) + x : (x - t) + plain;
    plain = t;
    if (v.maximum < x) v.maximum = x;
    if (v.minimum > x) v.minimum = x;
  }
  v.sum = std::isfinite(plain) && std::isfinite(compensation) ? plain + compensation : plain;
  v.average = v.sum / static_cast<double>(count);
  db.ConfirmUnchanged();
  return v;
}

ColumnStatistics ComputeColumnStatistics(CPDBDatabase& db, int field, const std::vector<WORD>* order) {
  const std::optional<ColumnValues> v = ComputeColumnValues(db, field, order);
  if (!v) return {};
  auto text = [&](double x) { return db.ApplyDecimalDigits(CString::Format("%f", x)); };
  return {text(v->maximum), text(v->minimum), text(v->sum), text(v->average)};
}

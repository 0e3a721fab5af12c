#include "engine/column_stats.h"

#include <cmath>

#include "platform/core/numbers.h"

bool IsSummableType(WORD type) {
  switch (type) {
    case PDB_DOUBLE:
    case PDB_FLOAT:
    case PDB_LONG:
    case PDB_ULONG:
    case PDB_USHORT:
    case PDB_NUMERIC: return true;
    default: return false;
  }
}

std::optional<ColumnValues> ComputeColumnValues(CPDBDatabase& db, int field) {
  if (field < 0 || field >= db.m_nFieldCount) return std::nullopt;
  const WORD f = static_cast<WORD>(field);
  const WORD type = db.GetFieldType(f);
  const WORD count = db.GetRecordCount();
  if (!IsSummableType(type) || count == 0) return std::nullopt;

  ColumnValues v;
  // Neumaier's compensated sum: the low-order bits each addition loses are
  // kept apart, so 1e16 + 1 - 1e16 is 1, not 0. plain serves when a value
  // is not finite, where the compensation itself would become NaN.
  double plain = 0, compensation = 0;
  for (WORD r = 0; r < count; ++r) {
    db.Seek(db.GetFieldPosition(db.GetRecordOffset(r), f), CFile::begin);
    double x = 0;
    switch (type) {
      case PDB_DOUBLE: x = db.ReadDouble(); break;
      case PDB_FLOAT: x = static_cast<double>(db.ReadFloat()); break;
      case PDB_LONG: x = static_cast<double>(static_cast<int32_t>(db.ReadLong())); break;
      case PDB_ULONG: x = static_cast<double>(static_cast<uint32_t>(db.ReadLong())); break;
      case PDB_USHORT: x = static_cast<double>(db.ReadWord()); break;
      default: x = platform::WcsToD(db.ReadText()); break;  // PDB_NUMERIC
    }
    if (r == 0) {
      plain = v.maximum = v.minimum = x;
      continue;
    }
    const double t = plain + x;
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

ColumnStatistics ComputeColumnStatistics(CPDBDatabase& db, int field) {
  const std::optional<ColumnValues> v = ComputeColumnValues(db, field);
  if (!v) return {};
  auto text = [&](double x) { return db.ApplyDecimalDigits(CString::Format("%f", x)); };
  return {text(v->maximum), text(v->minimum), text(v->sum), text(v->average)};
}

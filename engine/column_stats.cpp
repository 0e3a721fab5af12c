#include "engine/column_stats.h"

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
      v.sum = v.maximum = v.minimum = x;
      continue;
    }
    v.sum += x;
    if (v.maximum < x) v.maximum = x;
    if (v.minimum > x) v.minimum = x;
  }
  v.average = v.sum / static_cast<double>(count);
  return v;
}

ColumnStatistics ComputeColumnStatistics(CPDBDatabase& db, int field) {
  const std::optional<ColumnValues> v = ComputeColumnValues(db, field);
  if (!v) return {};
  auto text = [&](double x) { return db.ApplyDecimalDigits(CString::Format("%f", x)); };
  return {text(v->maximum), text(v->minimum), text(v->sum), text(v->average)};
}

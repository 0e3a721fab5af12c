// quorva stats: the statistics dialog's figures for scripts.
#include <charconv>
#include <cstring>
#include <optional>
#include <string>

#include "cli/cli_internal.h"
#include "engine/column_stats.h"
#include "values/json.h"

namespace cli {
namespace {

// "; its fields of numbers: A, B", for a message that names the wrong one.
std::string NumberFields(const CPDBDatabase& db) {
  std::string names;
  for (WORD f = 0; f < db.m_nFieldCount; ++f) {
    if (!IsSummableType(db.GetFieldType(f))) continue;
    names += names.empty() ? "" : ", ";
    names += Shown(db.GetFieldName(f));
  }
  return names.empty() ? "; it has no field of numbers" : "; its fields of numbers: " + names;
}

}  // namespace

int Stats(int argc, char** argv) {
  bool asJson = false;
  const char* digitsText = nullptr;
  if (int rc = ReadOptions(argc, argv, {{"--json", &asJson}, {"--digits", nullptr, &digitsText}})) return rc;
  int digits = 2;
  if (int rc = ReadDigits(digitsText, &digits)) return rc;
  if (argc != 2) return Usage(argc < 1 ? "missing FILE" : argc < 2 ? "missing FIELD" : "one FILE and one FIELD only");
  CPDBDatabase db;
  db.UseDecimalDigits(&digits);
  if (int rc = OpenTable(db, argv[0], false)) return rc;
  std::optional<WORD> f = FieldNamed(db, argv[1]);
  if (!f) {
    return Fail(ShownFile(argv[0]) + " has no field named \"" + Shown(std::string(argv[1])) + "\"" + NumberFields(db));
  }
  if (!IsSummableType(db.GetFieldType(*f))) {
    // Built up in steps: g++ 12 warns (-Wrestrict, falsely) on "..." + a temporary here.
    std::string why = "\"";
    why += Shown(std::string(argv[1]));
    why += "\" is not a field of numbers (DOUBLE, FLOAT, LONG, ULONG, USHORT or NUMERIC)";
    why += NumberFields(db);
    return Fail(why);
  }
  if (asJson) {
    // Numbers in full; null for a table without records.
    const std::optional<ColumnValues> values = ComputeColumnValues(db, *f);
    std::string out = "{";
    const std::pair<const char*, double> figures[] = {{"maximum", values ? values->maximum : 0},
                                                      {"minimum", values ? values->minimum : 0},
                                                      {"sum", values ? values->sum : 0},
                                                      {"average", values ? values->average : 0}};
    for (const auto& [key, value] : figures) {
      json::AppendKey(out, key, out.size() == 1);
      if (!values) {
        out += "null";
        continue;
      }
      char buf[32];
      json::AppendNumber(out, std::string_view(buf, std::to_chars(buf, buf + sizeof buf, value).ptr - buf));
    }
    return WriteOut(out + "}\n");
  }
  // A table without records has no values: the four lines stay empty.
  const ColumnStatistics stats = ComputeColumnStatistics(db, *f);
  return WriteOut("maximum\t" + stats.maximum.ToUtf8() + "\nminimum\t" + stats.minimum.ToUtf8() + "\nsum\t" +
                  stats.sum.ToUtf8() + "\naverage\t" + stats.average.ToUtf8() + "\n");
}

}  // namespace cli

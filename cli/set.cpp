// quorva set: one record replaced.
#include <optional>
#include <vector>

#include "cli/cli_internal.h"
#include "engine/record_builder.h"
#include "values/values.h"

namespace cli {

int Set(int argc, char** argv) {
  if (int rc = ReadOptions(argc, argv, {})) return rc;
  if (argc < 2) return Usage(argc < 1 ? "missing FILE" : "missing N");
  std::optional<long> n = RecordNumber(argv[1]);
  if (!n) return Usage("N is a record number, counted from 1");
  CPDBDatabase db;
  if (int rc = OpenTable(db, argv[0], true)) return rc;
  std::optional<WORD> r = RecordIndex(db, argv[0], *n);
  if (!r) return kUsage;
  std::vector<FieldValue> values;
  if (int rc = ReadValues(db, argc - 2, argv + 2, &values)) return rc;
  std::optional<std::vector<BYTE>> record = BuildRecord(db, values);
  if (!record) return Fail("the record would be larger than a record can be (64 KB)");
  if (db.ModifyRecord(*r, record->data(), static_cast<int>(record->size())) < 0) {
    return Fail("the record could not be changed: " + ChangeRefusal(db));
  }
  return Done(db);
}

}  // namespace cli

// quorva add: one record appended.
#include <optional>
#include <vector>

#include "cli/cli_internal.h"
#include "engine/record_builder.h"
#include "values/values.h"

namespace cli {

// Takes the options out of argv, opens FILE for writing, checks the values against its fields,
// then builds and appends the record; each step returns its status at once, so a refused value
// ends the run before anything is appended.
int Add(int argc, char** argv) {
  if (int rc = ReadOptions(argc, argv, {})) return rc;
  if (argc < 1) return Usage("missing FILE");
  CPDBDatabase db;
  if (int rc = OpenTable(db, argv[0], true)) return rc;
  std::vector<FieldValue> values;
  if (int rc = ReadValues(db, argc - 1, argv + 1, &values)) return rc;
  std::optional<std::vector<BYTE>> record = BuildRecord(db, values);
  if (!record) return Fail("the record would be larger than a record can be (64 KB)");
  // Tested before the append, so a table of exactly kMaxRecordsBeforeAppend records still takes
  // one more.
  if (db.GetRecordCount() > pdb::kMaxRecordsBeforeAppend) return Fail("the table holds as many records as it can");
  if (!db.AppendRecord(record->data(), static_cast<int>(record->size()))) {
    return RefusedChange(db, "the record could not be added");
  }
  return Done(db);
}

}  // namespace cli

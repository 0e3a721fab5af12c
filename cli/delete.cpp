// quorva delete: one record removed.
#include <optional>

#include "cli/cli_internal.h"

namespace cli {

// N is checked as a number before the file is opened for writing, and against the table only
// afterwards, since its record count is needed.
int Delete(int argc, char** argv) {
  if (int rc = ReadOptions(argc, argv, {})) return rc;
  if (argc != 2) return Usage(argc < 1 ? "missing FILE" : argc < 2 ? "missing N" : "one FILE and one N");
  std::optional<long> n = RecordNumber(argv[1]);
  if (!n) return Usage("N is a record number, counted from 1");
  CPDBDatabase db;
  if (int rc = OpenTable(db, argv[0], true)) return rc;
  std::optional<WORD> r = RecordIndex(db, argv[0], *n);
  // RecordIndex has already printed why, so only the exit code is left.
  if (!r) return kUsage;
  if (db.DeleteRecord(*r) <= 0) return RefusedChange(db, "the record could not be deleted");
  return Done(db);
}

}  // namespace cli

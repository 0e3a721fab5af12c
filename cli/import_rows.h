// Rows to append to a table, from a CSV or an SQLite table: each value is
// checked by the same rules, all rows go in one rebuild or none does.
#pragma once

#include <string>
#include <vector>

#include "engine/pdb_database.h"

namespace cli {

class RowSource {
 public:
  enum class Status { kRow, kEnd, kBad };

  virtual ~RowSource() = default;
  // The next row's values (UTF-8 texts; an empty one is a field without a
  // value). The first row is the column names when the source has them.
  // kBad when the row cannot be read: Problem() says why.
  virtual Status Next(std::vector<std::string>& cells) = 0;
  // The number of the row Next read last, as messages count it.
  virtual long Row() const = 0;
  // After kBad: the column it lies in, counted from 0, and why.
  virtual size_t Column() const = 0;
  virtual std::string Problem() const = 0;
  // About how many bytes the rows take; 0 when not known.
  virtual size_t Length() { return 0; }
};

// Appends every row of source to db (open for writing). header: the first
// row names the columns, matched to fields by name. kOk, or the exit code
// after a message; db is unchanged unless every row was taken.
int AppendRows(CPDBDatabase& db, RowSource& source, bool header);

}  // namespace cli

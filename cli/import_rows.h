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
  // How many values the row Next read last has: more than it gave when the
  // source stops keeping them past a limit.
  virtual size_t Count() const { return 0; }
  // Called once every row is read, before the database is changed.
  virtual void Close() {}
};

// Appends every row of source to db (open, for reading will do). Every row is
// read, checked and built first, with db's file let go (db keeps only its
// fields); then the file is opened for writing for one rebuild. header: the
// first row names the columns, matched to fields by name. An input without a
// single row (a header row counts) is refused. kOk, or the exit code after a
// message; the file is unchanged unless every row was taken.
int AppendRows(CPDBDatabase& db, RowSource& source, bool header);

}  // namespace cli

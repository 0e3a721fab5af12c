// The `pdb` virtual-table module: a database file as an SQLite table where
// it lies.
//
//   CREATE VIRTUAL TABLE books USING pdb('Books.pdb');
//
// One row per record in file order, rowid the record's number counted from
// 1, one column per field (see ColumnList). The CREATE reads the header and
// the field list only; a statement opens the file for reading beside other
// readers when it first reads the table, reads the records it needs one at a
// time, and lets the file go when it ends.
#pragma once

#include <string>

struct sqlite3;

namespace qsql {

// Registers the module on sql (direct use only: never from a trigger or a
// view). An SQLite result code.
int RegisterPdbModule(sqlite3* sql);

// The CREATE VIRTUAL TABLE statement that makes `table` (UTF-8) a `pdb`
// table over the database file at path.
std::string DeclarePdbTable(const std::string& table, const std::string& path);

}  // namespace qsql

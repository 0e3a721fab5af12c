// A Quorva table as an SQLite table: its columns and its values as SQLite
// sees them, for the `pdb` module, `export --format sqlite` and `sql`.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/pdb_database.h"
#include "values/stored_value.h"

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_context;

namespace qsql {

// Sets SQLite up for this process; before any other SQLite call. The
// program's only: an extension's host sets SQLite up.
void ConfigureSqlite();

// name as an SQL identifier: in double quotes, its double quotes doubled.
std::string QuoteIdentifier(std::string_view utf8);

// The database's name from its header, as UTF-8.
std::string HeaderName(const CPDBDatabase& db);

// The names of db's columns, one per field in field order: the field's name,
// "Field N" (N from 1) for a blank one, and a name met before in any ASCII
// case with "_2", "_3", ... added, so that SQLite takes every one.
std::vector<std::string> ColumnNames(const CPDBDatabase& db);

// The column list of db's table: "(\"Name\" TEXT, \"Price\" REAL, ...)", one
// column per field in field order, named after it and typed by what it holds
// (TEXT, REAL, INTEGER; dates and times as ISO 8601 TEXT; no type for a field
// that holds no value).
std::string ColumnList(const CPDBDatabase& db);

// A stored value (as AppendStoredValue writes it for a field of kind) as
// the SQLite value export writes: a text as UTF-8, a number as INTEGER or
// REAL (a NaN as its text: SQLite holds none), TRUE/FALSE as 1 or 0. The
// text set may point into value or utf8, which must not change until SQLite
// has taken it. Convert gives the value itself, as BindValue binds it.
struct Converted {
  enum { kNull, kInteger, kReal, kText } type = kNull;
  long long integer = 0;
  double real = 0;
  std::string_view text;
};
Converted Convert(cli::ValueKind kind, const std::string& value, std::string& utf8);
int BindValue(sqlite3_stmt* statement, int i, cli::ValueKind kind, const std::string& value, std::string& utf8);
// The value as a result of an SQL function or a virtual table's column.
void ResultConverted(sqlite3_context* context, const Converted& value);

// Creates table `name` (UTF-8) in sql with ColumnList's columns and inserts
// every record of db. The caller holds the transaction. false, with *error
// set, when SQLite refuses. Raises CFileException when db cannot be read.
bool LoadTable(sqlite3* sql, CPDBDatabase& db, const std::string& name, std::string* error);

// A statement run to its end: false, with *error set, when it fails.
bool Exec(sqlite3* sql, const char* statement, std::string* error);

// 8-bit text (byte b standing for U+0000 + b) as UTF-8, into out.
void Latin1ToUtf8(std::string_view latin1, std::string& out);

}  // namespace qsql

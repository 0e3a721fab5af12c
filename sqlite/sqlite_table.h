// A Quorva table as an SQLite table, for `export --format sqlite` and `sql`.
#pragma once

#include <string>
#include <string_view>

#include "engine/pdb_database.h"

struct sqlite3;

namespace cli {

// Sets SQLite up for this process; before any other SQLite call.
void ConfigureSqlite();

// name as an SQL identifier: in double quotes, its double quotes doubled.
std::string QuoteIdentifier(std::string_view utf8);

// The database's name from its header, as UTF-8.
std::string HeaderName(const CPDBDatabase& db);

// Creates table `name` (UTF-8) in sql with one column per field, in field
// order, named after it and typed by what it holds (TEXT, REAL, INTEGER;
// dates and times as ISO 8601 TEXT), and inserts every record of db. The
// caller holds the transaction. false, with *error set, when SQLite refuses.
// Raises CFileException when db cannot be read.
bool LoadTable(sqlite3* sql, CPDBDatabase& db, const std::string& name, std::string* error);

// A statement run to its end: false, with *error set, when it fails.
bool Exec(sqlite3* sql, const char* statement, std::string* error);

}  // namespace cli

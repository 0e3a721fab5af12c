// A Quorva table written into an SQLite database file.
#pragma once

#include <string>

#include "engine/pdb_database.h"

namespace qsql {

// Writes db as one table of the SQLite database out, named after the
// database; out may be new or an SQLite database without a table of that
// name (force: a table of that name is replaced). One transaction: a failure
// leaves out as it was, and removes it when this call created it. false,
// with *message saying why ("OUT: ...").
bool ExportTable(CPDBDatabase& db, const char* out, bool force, std::string* message);

}  // namespace qsql

// quorva export --format sqlite --output OUT.db FILE: the table as one SQLite
// table named after the database. OUT.db may be new or an SQLite database
// that has no table of that name yet; --force replaces a table of that name.
// Everything happens in one transaction: a failure leaves OUT.db as it was,
// and removes it when the export created it.
#include "sqlite/sqlite_export.h"

#include <string>

#include "platform/core/device.h"
#include "platform/core/process.h"
#include "sqlite/sqlite_api.h"
#include "sqlite/sqlite_table.h"

namespace qsql {
namespace {

// A table or view named name (SQLite compares names without regard to ASCII
// case) exists in sql; error set when the question failed.
bool HasTable(sqlite3* sql, const std::string& name, std::string* error) {
  sqlite3_stmt* query = nullptr;
  if (sqlite3_prepare_v2(sql, "SELECT 1 FROM sqlite_schema WHERE name = ?1 COLLATE NOCASE", -1, &query, nullptr) !=
      SQLITE_OK) {
    *error = sqlite3_errmsg(sql);
    return false;
  }
  sqlite3_bind_text(query, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
  const int rc = sqlite3_step(query);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) *error = sqlite3_errmsg(sql);
  sqlite3_finalize(query);
  return rc == SQLITE_ROW;
}

}  // namespace

bool ExportTable(CPDBDatabase& db, const char* out, bool force, std::string* message) {
  if (db.m_nFieldCount == 0) {
    *message = std::string(out) + ": the table has no fields, and an SQLite table needs a column";
    return false;
  }
  std::string name = HeaderName(db);
  platform::FileSystem& fs = platform::Device::Current().Fs();
  platform::FileInfo info;
  const bool existed = fs.Inspect(out, true, &info) == 0;
  // SQLite reads and writes its file at offsets and beside it: a FIFO, a
  // device or a folder cannot hold one (and reading a FIFO would wait forever).
  if (existed && info.kind != platform::FileKind::kFile) {
    *message = std::string(out) + ": not a regular file but " + platform::KindName(info.kind) +
               ", and an SQLite database is one";
    return false;
  }
  ConfigureSqlite();
  sqlite3* sql = nullptr;
  if (sqlite3_open_v2(out, &sql, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    const std::string why = sql ? sqlite3_errmsg(sql) : "out of memory";
    sqlite3_close(sql);
    *message = std::string("cannot open ") + out + ": " + why;
    return false;
  }
  sqlite3_busy_timeout(sql, 2000);
  std::string error;
  bool done = Exec(sql, "BEGIN IMMEDIATE", &error);
  bool refused = false;
  if (done) {
    const bool exists = HasTable(sql, name, &error);
    if (!error.empty()) {
      done = false;
    } else if (exists && !force) {
      refused = true;
      done = false;
      error = "already has a table named " + name + " (--force replaces it)";
    } else if (exists) {
      done = Exec(sql, ("DROP TABLE " + QuoteIdentifier(name)).c_str(), &error);
    }
  }
  try {
    done = done && LoadTable(sql, db, name, &error) && Exec(sql, "COMMIT", &error);
  } catch (const CFileException& e) {
    done = false;
    error = std::string("cannot read the database: ") + e.what();
  }
  if (!done && !refused) {
    // SQLite says "disk I/O error"; the system's words for the file's last
    // failed call say which limit.
    int err = 0;
    if (sqlite3_file_control(sql, "main", SQLITE_FCNTL_LAST_ERRNO, &err) != SQLITE_OK || err == 0) {
      err = sqlite3_system_errno(sql);
    }
    if (err) error += ": " + platform::ErrorText(err);
  }
  if (!done) {
    std::string ignored;
    if (!sqlite3_get_autocommit(sql)) Exec(sql, "ROLLBACK", &ignored);
  }
  const bool closed = sqlite3_close(sql) == SQLITE_OK;
  if (done && !closed) {
    done = false;
    error = "cannot close it";
  }
  if (done) return true;
  if (!existed && !refused) {
    fs.Remove(out);
    fs.Remove(std::string(out) + "-journal");
  }
  *message = std::string(out) + ": " + error;
  return false;
}

}  // namespace qsql

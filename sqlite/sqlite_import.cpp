// quorva import FILE SOURCE.db [--table T]: the rows of an SQLite table
// appended as CSV import appends a CSV's, by the same rules. Values go by
// their storage class: INTEGER and REAL as numbers, TEXT as typed, NULL as a
// field without a value; a BLOB is refused.
#include <sqlite3.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/cli_internal.h"
#include "cli/import_rows.h"
#include "cli/sqlite_table.h"

namespace cli {
namespace {

// The rows of one table; row 0 is its column names.
class SqliteSource : public RowSource {
 public:
  explicit SqliteSource(sqlite3_stmt* select) : m_select(select) {}
  Status Next(std::vector<std::string>& cells) override {
    const int columns = sqlite3_column_count(m_select);
    cells.assign(static_cast<size_t>(columns), std::string());
    if (!m_namesGiven) {
      m_namesGiven = true;
      for (int c = 0; c < columns; ++c) {
        const char* name = sqlite3_column_name(m_select, c);
        cells[static_cast<size_t>(c)] = name ? name : "";
      }
      return Status::kRow;
    }
    const int rc = sqlite3_step(m_select);
    if (rc == SQLITE_DONE) return Status::kEnd;
    ++m_row;
    if (rc != SQLITE_ROW) {
      m_column = 0;
      m_problem = std::string("cannot be read: ") + sqlite3_errmsg(sqlite3_db_handle(m_select));
      return Status::kBad;
    }
    for (int c = 0; c < columns; ++c) {
      std::string& cell = cells[static_cast<size_t>(c)];
      switch (sqlite3_column_type(m_select, c)) {
        case SQLITE_NULL: break;
        case SQLITE_INTEGER: cell = std::to_string(sqlite3_column_int64(m_select, c)); break;
        case SQLITE_FLOAT: {
          // The shortest text that reads back as the same double.
          char buf[32];
          cell.assign(buf, std::to_chars(buf, buf + sizeof buf, sqlite3_column_double(m_select, c)).ptr);
          break;
        }
        case SQLITE_TEXT:
          cell.assign(reinterpret_cast<const char*>(sqlite3_column_text(m_select, c)),
                      static_cast<size_t>(sqlite3_column_bytes(m_select, c)));
          break;
        default:
          m_column = static_cast<size_t>(c);
          m_problem = "a BLOB cannot be stored";
          return Status::kBad;
      }
    }
    return Status::kRow;
  }
  long Row() const override { return m_row; }
  size_t Column() const override { return m_column; }
  std::string Problem() const override { return m_problem; }

 private:
  sqlite3_stmt* m_select;
  bool m_namesGiven = false;
  long m_row = 0;
  size_t m_column = 0;
  std::string m_problem;
};

// The one table of sql; empty, after a message, when it has none or several.
std::string OnlyTable(sqlite3* sql, const char* source) {
  sqlite3_stmt* query = nullptr;
  std::vector<std::string> tables;
  if (sqlite3_prepare_v2(sql,
                         "SELECT name FROM sqlite_schema WHERE type IN ('table', 'view') "
                         "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name",
                         -1, &query, nullptr) == SQLITE_OK) {
    while (sqlite3_step(query) == SQLITE_ROW) tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)));
  }
  const int rc = sqlite3_finalize(query);
  if (rc != SQLITE_OK) {
    Fail(std::string("quorva: import: ") + source + ": " + sqlite3_errmsg(sql));
    return {};
  }
  if (tables.size() == 1) return tables[0];
  if (tables.empty()) {
    Fail(std::string("quorva: import: ") + source + " has no table");
  } else {
    std::string names;
    for (const std::string& t : tables) names += (names.empty() ? "" : ", ") + t;
    Fail(std::string("quorva: import: ") + source + " has " + std::to_string(tables.size()) + " tables (" + names +
         "): name one with --table");
  }
  return {};
}

}  // namespace

bool IsSqliteFile(const char* path) {
  if (std::strcmp(path, "-") == 0) return false;
  FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  char magic[16] = {};
  const bool sqlite = std::fread(magic, 1, sizeof magic, file) == sizeof magic &&
                      std::memcmp(magic, "SQLite format 3", sizeof magic) == 0;
  std::fclose(file);
  return sqlite;
}

int ImportSqlite(CPDBDatabase& db, const char* source, const char* table) {
  ConfigureSqlite();
  sqlite3* sql = nullptr;
  // Read only: the source is never changed, nor created when it is missing.
  if (sqlite3_open_v2(source, &sql, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    const std::string why = sql ? sqlite3_errmsg(sql) : "out of memory";
    sqlite3_close(sql);
    return Fail(std::string("quorva: import: cannot open ") + source + ": " + why);
  }
  sqlite3_busy_timeout(sql, 2000);
  int rc = kUsage;
  const std::string name = table ? std::string(table) : OnlyTable(sql, source);
  if (!name.empty()) {
    sqlite3_stmt* select = nullptr;
    if (sqlite3_prepare_v2(sql, ("SELECT * FROM " + QuoteIdentifier(name)).c_str(), -1, &select, nullptr) !=
        SQLITE_OK) {
      rc = Fail(std::string("quorva: import: ") + source + ": " + sqlite3_errmsg(sql));
    } else {
      SqliteSource rows(select);
      rc = AppendRows(db, rows, true);
    }
    sqlite3_finalize(select);
  }
  sqlite3_close(sql);
  return rc;
}

}  // namespace cli

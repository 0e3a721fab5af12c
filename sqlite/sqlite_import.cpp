/*
 * Reads one table or view of an SQLite file and gives each value back as text. Open opens the
 * file, settles the table name (the caller's, or the one OnlyTable finds) and leaves a SELECT
 * prepared; Next gives the column names first, then steps that statement once per call. Open has
 * to return true before Next is called. After kBad, Row, Column and Problem tell where and why.
 */
#include "sqlite/sqlite_import.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "sqlite/sqlite_api.h"
#include "sqlite/sqlite_table.h"

namespace qsql {
namespace {

// The one table of sql; empty, with *message set, when it has none or several.
std::string OnlyTable(sqlite3* sql, const char* source, std::string* message) {
  sqlite3_stmt* query = nullptr;
  std::vector<std::string> tables;
  if (sqlite3_prepare_v2(sql,
                         "SELECT name FROM sqlite_schema WHERE type IN ('table', 'view') "
                         "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name",
                         -1, &query, nullptr) == SQLITE_OK) {
    while (sqlite3_step(query) == SQLITE_ROW) tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)));
  }
  // Finalize returns the error of the last step, so a list that broke off halfway is told apart
  // from one that simply ended.
  const int rc = sqlite3_finalize(query);
  if (rc != SQLITE_OK) {
    *message = std::string(source) + ": " + sqlite3_errmsg(sql);
    return {};
  }
  if (tables.size() == 1) return tables[0];
  if (tables.empty()) {
    *message = std::string(source) + " has no table";
  } else {
    std::string names;
    for (const std::string& t : tables) names += (names.empty() ? "" : ", ") + t;
    *message = std::string(source) + " has " + std::to_string(tables.size()) + " tables (" + names +
               "): name one with --table";
  }
  return {};
}

}  // namespace

bool IsSqliteFile(const char* path) {
  if (std::strcmp(path, "-") == 0) return false;
  FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  char magic[16] = {};
  // All 16 bytes count: the 15 characters and the zero byte that ends the literal. A shorter file
  // fails the size check first.
  const bool sqlite = std::fread(magic, 1, sizeof magic, file) == sizeof magic &&
                      std::memcmp(magic, "SQLite format 3", sizeof magic) == 0;
  std::fclose(file);
  return sqlite;
}

TableReader::~TableReader() {
  // The statement goes first: sqlite3_close refuses while one is open. Both calls accept null, so
  // a reader whose Open failed is destroyed the same way.
  sqlite3_finalize(m_select);
  sqlite3_close(m_sql);
}

bool TableReader::Open(const char* source, const char* table, std::string* message) {
  ConfigureSqlite();
  // Read only: the source is never changed, nor created when it is missing.
  if (sqlite3_open_v2(source, &m_sql, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    *message = std::string("cannot open ") + source + ": " + (m_sql ? sqlite3_errmsg(m_sql) : "out of memory");
    return false;
  }
  sqlite3_busy_timeout(m_sql, 2000);
  const std::string name = table ? std::string(table) : OnlyTable(m_sql, source, message);
  if (name.empty()) return false;
  if (sqlite3_prepare_v2(m_sql, ("SELECT * FROM " + QuoteIdentifier(name)).c_str(), -1, &m_select, nullptr) !=
      SQLITE_OK) {
    *message = std::string(source) + ": " + sqlite3_errmsg(m_sql);
    return false;
  }
  return true;
}

TableReader::Status TableReader::Next(std::vector<std::string>& cells) {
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
  // Rows count from 1, the names row left out. Counting before the error check makes Row name the
  // row that failed, not the last good one.
  ++m_row;
  if (rc != SQLITE_ROW) {
    m_column = 0;
    m_problem = std::string("cannot be read: ") + sqlite3_errmsg(m_sql);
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
        // to_chars writes no ending zero, so the text stops at the returned ptr. The longest
        // result for a double has 24 characters, as in -2.2250738585072014e-308.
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

}  // namespace qsql

// The rows of a table of an SQLite database file, as texts, for import.
#pragma once

#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace qsql {

// True when path starts as an SQLite database does.
bool IsSqliteFile(const char* path);

class TableReader {
 public:
  enum class Status { kRow, kEnd, kBad };

  TableReader() = default;
  ~TableReader();
  TableReader(const TableReader&) = delete;
  TableReader& operator=(const TableReader&) = delete;

  // Opens the SQLite database source for reading only (never created nor
  // changed) and its table `table`, or its only table when table is null.
  // false, with *message saying why ("cannot open SOURCE: ...", "SOURCE has
  // no table", "SOURCE has 2 tables (a, b): name one with --table").
  bool Open(const char* source, const char* table, std::string* message);

  // The next row: first the column names, then each row's values, INTEGER
  // and REAL as numbers (the shortest text that reads back), TEXT as stored,
  // NULL as empty. kBad when a row cannot be read or holds a BLOB: Column()
  // and Problem() say where and why.
  Status Next(std::vector<std::string>& cells);
  long Row() const { return m_row; }
  size_t Column() const { return m_column; }
  const std::string& Problem() const { return m_problem; }

 private:
  sqlite3* m_sql = nullptr;
  sqlite3_stmt* m_select = nullptr;
  bool m_namesGiven = false;
  long m_row = 0;
  size_t m_column = 0;
  std::string m_problem;
};

}  // namespace qsql

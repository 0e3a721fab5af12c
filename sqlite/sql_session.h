// An in-memory SQLite whose tables are database files (the `pdb` module),
// for `quorva sql`: tables declared, one statement compiled under the rules
// of what it may do, its rows read.
#pragma once

#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace qsql {

// One value of a result row. bytes: TEXT as UTF-8, or a BLOB's bytes.
struct SqlCell {
  enum Type { kNull, kInteger, kReal, kText, kBlob } type = kNull;
  long long integer = 0;
  double real = 0;
  std::string_view bytes;
};

class SqlSession {
 public:
  SqlSession() = default;
  ~SqlSession();
  SqlSession(const SqlSession&) = delete;
  SqlSession& operator=(const SqlSession&) = delete;

  // false, with *message, when SQLite cannot start.
  bool Open(std::string* message);

  // Declares table `name` (UTF-8) over the database file at path: its header
  // and field list are read, no record. false, with *message, when the file
  // or SQLite refuses it (two field names that differ only in letter case).
  bool Declare(const std::string& name, const std::string& path, std::string* message);

  enum class Compiled {
    kOk,
    kEmpty,    // no statement in the text
    kRefused,  // a statement it may not run; *message says which and why
    kFailed,   // SQLite's own error (*message)
  };
  // Compiles the one statement of text (again: the last one compiled goes). It may read; with write, it may also
  // be one INSERT, UPDATE or DELETE on the declared tables. Nothing else: no
  // schema change, ATTACH, transaction, PRAGMA but table_info, table_xinfo
  // and table_list, no second statement.
  Compiled Compile(const char* text, bool write, std::string* message);

  int ColumnCount() const;
  // True for a statement that changes rows (its RETURNING rows too).
  bool Changes() const;
  std::string_view ColumnName(int c) const;

  enum class Step { kRow, kDone, kFailed };
  // The next row of the compiled statement (kFailed: *message says why).
  Step Next(std::string* message);
  // Column c of the row Next gave; valid until the next call.
  SqlCell Cell(int c) const;

 private:
  sqlite3* m_sql = nullptr;
  sqlite3_stmt* m_statement = nullptr;
};

}  // namespace qsql

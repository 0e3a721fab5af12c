// What `quorva sql` runs: every database declared as a `pdb` table of an
// in-memory SQLite, and one statement compiled under rules set before it is
// compiled. An authorizer denies every action but reading (and, with write,
// changing the declared tables' rows), so INSERT, UPDATE, DELETE, CREATE,
// DROP, ALTER, ATTACH, PRAGMA, transactions ... are refused before they run;
// a statement that starts as none it may run does is refused too.
#include "sqlite/sql_session.h"

#include <cstring>
#include <string>

#include "sqlite/pdb_module.h"
#include "sqlite/sqlite_api.h"
#include "sqlite/sqlite_table.h"

namespace qsql {
namespace {

struct Rules {
  bool write = false;
  bool pragma = false;  // a PRAGMA that only reads was allowed
  std::string refused;  // the first action denied, in words
};

bool Equal(const char* a, const char* b) { return a && sqlite3_stricmp(a, b) == 0; }

std::string Words(int action, const char* arg1, const char* arg2) {
  auto with = [](const char* what, const char* name) { return name ? std::string(what) + " " + name : std::string(what); };
  switch (action) {
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TEMP_INDEX: return with("CREATE INDEX", arg1);
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_TABLE: return with("CREATE TABLE", arg1);
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_TEMP_TRIGGER: return with("CREATE TRIGGER", arg1);
    case SQLITE_CREATE_VIEW:
    case SQLITE_CREATE_TEMP_VIEW: return with("CREATE VIEW", arg1);
    case SQLITE_CREATE_VTABLE: return with("CREATE VIRTUAL TABLE", arg1);
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TEMP_INDEX: return with("DROP INDEX", arg1);
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_VTABLE: return with("DROP TABLE", arg1);
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_TEMP_TRIGGER: return with("DROP TRIGGER", arg1);
    case SQLITE_DROP_VIEW:
    case SQLITE_DROP_TEMP_VIEW: return with("DROP VIEW", arg1);
    case SQLITE_ALTER_TABLE: return with("ALTER TABLE", arg2);
    case SQLITE_INSERT: return with("INSERT INTO", arg1);
    case SQLITE_UPDATE: return with("UPDATE", arg1);
    case SQLITE_DELETE: return with("DELETE FROM", arg1);
    case SQLITE_PRAGMA: return with("PRAGMA", arg1);
    case SQLITE_TRANSACTION: return with("a transaction:", arg1);
    case SQLITE_SAVEPOINT: return "a savepoint";
    case SQLITE_ATTACH: return "ATTACH";
    case SQLITE_DETACH: return "DETACH";
    case SQLITE_REINDEX: return "REINDEX";
    case SQLITE_ANALYZE: return "ANALYZE";
    default: return "a change";
  }
}

int Authorize(void* data, int action, const char* arg1, const char* arg2, const char* database, const char*) {
  Rules& rules = *static_cast<Rules*>(data);
  switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE: return SQLITE_OK;
    case SQLITE_PRAGMA:
      if ((Equal(arg1, "table_info") || Equal(arg1, "table_xinfo") || Equal(arg1, "table_list")) &&
          (!database || Equal(database, "main"))) {
        rules.pragma = true;
        return SQLITE_OK;
      }
      break;
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
      // SQLite asks this as it first sets up a table-valued PRAGMA
      // (pragma_table_info): ignored, it changes nothing, and the schema
      // cannot be written here (SQLITE_DBCONFIG_DEFENSIVE).
      if (action == SQLITE_UPDATE && (Equal(arg1, "sqlite_master") || Equal(arg1, "sqlite_schema"))) return SQLITE_IGNORE;
      if (rules.write && Equal(database, "main") && arg1 && sqlite3_strnicmp(arg1, "sqlite_", 7) != 0) return SQLITE_OK;
      break;
    default: break;
  }
  // A schema change writes SQLite's own tables first: name the change itself.
  const bool ownTable = (action == SQLITE_INSERT || action == SQLITE_UPDATE || action == SQLITE_DELETE) && arg1 &&
                        sqlite3_strnicmp(arg1, "sqlite_", 7) == 0;
  if (rules.refused.empty() && !ownTable) rules.refused = Words(action, arg1, arg2);
  return SQLITE_DENY;
}

// The statement's first keyword, upper case; comments and blanks skipped.
std::string FirstKeyword(const char* text) {
  for (;;) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    if (text[0] == '-' && text[1] == '-') {
      while (*text && *text != '\n') ++text;
    } else if (text[0] == '/' && text[1] == '*') {
      const char* end = std::strstr(text + 2, "*/");
      text = end ? end + 2 : text + std::strlen(text);
    } else {
      break;
    }
  }
  std::string word;
  for (; (*text >= 'A' && *text <= 'Z') || (*text >= 'a' && *text <= 'z'); ++text) {
    word += static_cast<char>(*text & ~0x20);
  }
  return word;
}

std::string Refusal(bool write, const std::string& what) {
  std::string message = write ? "only a statement that reads, or one INSERT, UPDATE or DELETE, is run; "
                                "this one would change something"
                              : "only a statement that reads is run; this one would change something";
  // A change of rows needs no more words; anything else is named.
  if (!what.empty() && what.rfind("INSERT", 0) != 0 && what.rfind("UPDATE", 0) != 0 && what.rfind("DELETE", 0) != 0) {
    message += " (" + what + ")";
  }
  return message;
}

}  // namespace

SqlSession::~SqlSession() {
  sqlite3_finalize(m_statement);
  sqlite3_close(m_sql);
}

bool SqlSession::Open(std::string* message) {
  ConfigureSqlite();
  if (sqlite3_open_v2(":memory:", &m_sql, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr) != SQLITE_OK ||
      RegisterPdbModule(m_sql) != SQLITE_OK) {
    *message = "cannot open an in-memory database";
    return false;
  }
  sqlite3_db_config(m_sql, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(m_sql, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_limit(m_sql, SQLITE_LIMIT_ATTACHED, 0);
  return true;
}

bool SqlSession::Declare(const std::string& name, const std::string& path, std::string* message) {
  return Exec(m_sql, DeclarePdbTable(name, path).c_str(), message);
}

SqlSession::Compiled SqlSession::Compile(const char* text, bool write, std::string* message) {
  sqlite3_finalize(m_statement);
  m_statement = nullptr;
  Rules rules;
  rules.write = write;
  sqlite3_set_authorizer(m_sql, Authorize, &rules);
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v2(m_sql, text, -1, &m_statement, &tail);
  if (rc != SQLITE_OK) {
    const bool denied = sqlite3_errcode(m_sql) == SQLITE_AUTH;
    *message = denied ? Refusal(write, rules.refused.empty() ? FirstKeyword(text) : rules.refused) : sqlite3_errmsg(m_sql);
    sqlite3_set_authorizer(m_sql, nullptr, nullptr);
    return denied ? Compiled::kRefused : Compiled::kFailed;
  }
  if (!m_statement) {
    sqlite3_set_authorizer(m_sql, nullptr, nullptr);
    return Compiled::kEmpty;
  }
  sqlite3_stmt* more = nullptr;
  const int moreRc = sqlite3_prepare_v2(m_sql, tail, -1, &more, nullptr);
  sqlite3_finalize(more);
  // The authorizer stays: SQLite asks it again when it recompiles.
  if (more || moreRc != SQLITE_OK) {
    *message = "one statement at a time";
    return Compiled::kRefused;
  }
  // A statement that starts as none allowed does (REINDEX, VACUUM ...) is
  // refused even where the authorizer is not asked.
  const std::string keyword = FirstKeyword(text);
  const bool reading = keyword == "SELECT" || keyword == "WITH" || keyword == "VALUES" || keyword == "EXPLAIN" ||
                       (keyword == "PRAGMA" && rules.pragma);
  const bool changing = write && (keyword == "INSERT" || keyword == "UPDATE" || keyword == "DELETE" || keyword == "WITH");
  if ((!reading && !changing) || (!write && !sqlite3_stmt_readonly(m_statement))) {
    *message = Refusal(write, keyword == "REPLACE" ? "" : keyword);
    return Compiled::kRefused;
  }
  return Compiled::kOk;
}

int SqlSession::ColumnCount() const { return sqlite3_column_count(m_statement); }

bool SqlSession::Changes() const { return !sqlite3_stmt_readonly(m_statement); }

std::string_view SqlSession::ColumnName(int c) const {
  const char* name = sqlite3_column_name(m_statement, c);
  return name ? name : "";
}

SqlSession::Step SqlSession::Next(std::string* message) {
  const int rc = sqlite3_step(m_statement);
  if (rc == SQLITE_ROW) return Step::kRow;
  if (rc == SQLITE_DONE) return Step::kDone;
  *message = sqlite3_errmsg(m_sql);
  return Step::kFailed;
}

SqlCell SqlSession::Cell(int c) const {
  SqlCell cell;
  switch (sqlite3_column_type(m_statement, c)) {
    case SQLITE_NULL: break;
    case SQLITE_INTEGER:
      cell.type = SqlCell::kInteger;
      cell.integer = sqlite3_column_int64(m_statement, c);
      break;
    case SQLITE_FLOAT:
      cell.type = SqlCell::kReal;
      cell.real = sqlite3_column_double(m_statement, c);
      break;
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, c));
      cell.type = SqlCell::kText;
      cell.bytes = std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(m_statement, c)));
      break;
    }
    default: {
      const auto* blob = static_cast<const char*>(sqlite3_column_blob(m_statement, c));
      cell.type = SqlCell::kBlob;
      cell.bytes = std::string_view(blob, static_cast<size_t>(sqlite3_column_bytes(m_statement, c)));
      break;
    }
  }
  return cell;
}

}  // namespace qsql

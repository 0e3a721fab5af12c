// quorva sql [--csv | --json] [FOLDER] STATEMENT: every database below
// FOLDER loaded as a table of an in-memory SQLite database, and one
// statement run over them. The databases are opened for reading only, and
// the statement may only read: an authorizer, set before it is compiled,
// denies every action but reading (so INSERT, UPDATE, DELETE, CREATE, DROP,
// ALTER, ATTACH, PRAGMA, transactions ... are refused before they run); a
// statement SQLite does not take as read-only, or that starts as no query
// does, is refused too.
#include <sqlite3.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_internal.h"
#include "cli/json.h"
#include "cli/sqlite_table.h"

namespace cli {
namespace {

enum class Format { kTsv, kCsv, kJson };

// Only what reads: a query, the tables and columns it reads, the functions
// it calls (extensions cannot be loaded), a recursive common table expression.
int OnlyReading(void*, int action, const char*, const char*, const char*, const char*) {
  switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE: return SQLITE_OK;
    default: return SQLITE_DENY;
  }
}

struct Close {
  void operator()(sqlite3* sql) const { sqlite3_close(sql); }
};
struct Finalize {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

void AppendCsvField(std::string& out, std::string_view utf8) {
  if (utf8.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += utf8;
    return;
  }
  out += '"';
  for (char c : utf8) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void AppendHex(std::string& out, const void* data, int size) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "x'";
  for (int i = 0; i < size; ++i) {
    const auto b = static_cast<const unsigned char*>(data)[i];
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
  out += '\'';
}

// Column c of the current row: NULL as nothing (TSV, CSV) or null (JSON),
// numbers in the shortest text that reads back, a BLOB as x'hex'.
void AppendColumn(std::string& out, sqlite3_stmt* row, int c, Format format) {
  std::string text;
  switch (sqlite3_column_type(row, c)) {
    case SQLITE_NULL:
      if (format == Format::kJson) out += "null";
      return;
    case SQLITE_INTEGER: out += std::to_string(sqlite3_column_int64(row, c)); return;
    case SQLITE_FLOAT: {
      char buf[32];
      const std::string_view number(buf, std::to_chars(buf, buf + sizeof buf, sqlite3_column_double(row, c)).ptr - buf);
      if (format == Format::kJson) {
        json::AppendNumber(out, number);
      } else {
        out += number;
      }
      return;
    }
    case SQLITE_TEXT:
      text.assign(reinterpret_cast<const char*>(sqlite3_column_text(row, c)),
                  static_cast<size_t>(sqlite3_column_bytes(row, c)));
      break;
    default: AppendHex(text, sqlite3_column_blob(row, c), sqlite3_column_bytes(row, c)); break;
  }
  switch (format) {
    case Format::kJson: json::AppendString(out, text); break;
    case Format::kCsv: AppendCsvField(out, text); break;
    case Format::kTsv: AppendEscaped(out, CString::FromHostName(text)); break;
  }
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

}  // namespace

int Sql(int argc, char** argv) {
  Format format = Format::kTsv;
  bool asJson = false, asCsv = false;
  if (int rc = ReadOptions(argc, argv, {{"--json", &asJson}, {"--csv", &asCsv}})) return rc;
  if (asJson) format = Format::kJson;
  if (asCsv) {
    if (format == Format::kJson) return Usage("--csv or --json, not both");
    format = Format::kCsv;
  }
  if (argc < 1 || argc > 2) return Usage(argc < 1 ? "missing STATEMENT" : "one FOLDER and one STATEMENT only");
  const char* statementText = argv[argc - 1];
  std::vector<FoundDatabase> found;
  if (int rc = DatabasesBelow(argc == 2 ? argv[0] : nullptr, &found)) return rc;

  ConfigureSqlite();
  sqlite3* opened = nullptr;
  if (sqlite3_open_v2(":memory:", &opened, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr) != SQLITE_OK) {
    sqlite3_close(opened);
    return Fail("quorva: sql: cannot open an in-memory database");
  }
  std::unique_ptr<sqlite3, Close> sql(opened);
  sqlite3_db_config(sql.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_limit(sql.get(), SQLITE_LIMIT_ATTACHED, 0);
  std::string error;

  // Each database in a savepoint of its own: one SQLite refuses (two fields
  // whose names differ only in case) is left out, with a note.
  if (!Exec(sql.get(), "BEGIN", &error)) return Fail("quorva: sql: " + error);
  std::vector<std::string> names;
  for (const FoundDatabase& entry : found) {
    CPDBDatabase db;
    if (OpenTable(db, entry.path.c_str(), false) != kOk) continue;
    const std::string base = HeaderName(db);
    std::string name = base;
    for (int n = 2;; ++n) {
      bool taken = false;
      for (const std::string& used : names) taken |= sqlite3_stricmp(used.c_str(), name.c_str()) == 0;
      if (!taken) break;
      name = base + "_" + std::to_string(n);
    }
    if (name != base) {
      std::fprintf(stderr, "quorva: sql: %s: a table named %s is loaded already; this one is %s\n", entry.path.c_str(),
                   base.c_str(), name.c_str());
    }
    try {
      if (Exec(sql.get(), "SAVEPOINT one", &error) && LoadTable(sql.get(), db, name, &error) &&
          Exec(sql.get(), "RELEASE one", &error)) {
        names.push_back(name);
        continue;
      }
    } catch (const CFileException& e) {
      error = std::string("cannot read it: ") + e.what();
    }
    std::string ignored;
    Exec(sql.get(), "ROLLBACK TO one", &ignored);
    Exec(sql.get(), "RELEASE one", &ignored);
    std::fprintf(stderr, "quorva: sql: %s: left out: %s\n", entry.path.c_str(), error.c_str());
  }
  if (!Exec(sql.get(), "COMMIT", &error)) return Fail("quorva: sql: " + error);

  sqlite3_set_authorizer(sql.get(), OnlyReading, nullptr);
  sqlite3_stmt* prepared = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(sql.get(), statementText, -1, &prepared, &tail) != SQLITE_OK) {
    const bool denied = sqlite3_errcode(sql.get()) == SQLITE_AUTH;
    return Fail(std::string("quorva: sql: ") +
                (denied ? "only a statement that reads is run; this one would change something"
                        : sqlite3_errmsg(sql.get())));
  }
  std::unique_ptr<sqlite3_stmt, Finalize> statement(prepared);
  if (!statement) return Usage("the STATEMENT is empty");
  sqlite3_stmt* more = nullptr;
  const int moreRc = sqlite3_prepare_v2(sql.get(), tail, -1, &more, nullptr);
  sqlite3_finalize(more);
  if (more || moreRc != SQLITE_OK) return Fail("quorva: sql: one statement at a time");
  // A statement that starts as no query does (REINDEX, VACUUM ...) is refused
  // even where the authorizer is not asked.
  const std::string keyword = FirstKeyword(statementText);
  if (!sqlite3_stmt_readonly(statement.get()) ||
      (keyword != "SELECT" && keyword != "WITH" && keyword != "VALUES" && keyword != "EXPLAIN")) {
    return Fail("quorva: sql: only a statement that reads is run; this one would change something");
  }

  const int columns = sqlite3_column_count(statement.get());
  std::vector<std::string> keys(static_cast<size_t>(columns));
  std::string out;
  for (int c = 0; c < columns; ++c) {
    const char* name = sqlite3_column_name(statement.get(), c);
    const std::string_view columnName = name ? name : "";
    if (format == Format::kJson) {
      json::AppendKey(keys[static_cast<size_t>(c)], columnName, true);
      continue;
    }
    if (c) out += format == Format::kCsv ? "," : "\t";
    if (format == Format::kCsv) {
      AppendCsvField(out, columnName);
    } else {
      AppendEscaped(out, CString::FromHostName(columnName));
    }
  }
  if (format != Format::kJson) out += format == Format::kCsv ? "\r\n" : "\n";
  int rc;
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    if (format == Format::kJson) out += '{';
    for (int c = 0; c < columns; ++c) {
      if (format == Format::kJson) {
        if (c) out += ',';
        out += keys[static_cast<size_t>(c)];
      } else if (c) {
        out += format == Format::kCsv ? "," : "\t";
      }
      AppendColumn(out, statement.get(), c, format);
    }
    out += format == Format::kJson ? "}\n" : format == Format::kCsv ? "\r\n" : "\n";
    if (out.size() >= (1 << 16)) {
      if (!EmitRows(out)) return OutputFailed();
      out.clear();
    }
  }
  if (rc != SQLITE_DONE) {
    EmitRows(out);
    std::fflush(stdout);
    return Fail(std::string("quorva: sql: ") + sqlite3_errmsg(sql.get()));
  }
  if (!EmitRows(out) || std::fflush(stdout) != 0 || std::ferror(stdout)) {
    return OutputFailed();
  }
  return kOk;
}

}  // namespace cli

// quorva sql [--write] [--csv | --json] [FOLDER] STATEMENT: every database
// below FOLDER as a table, and one statement run over them (see
// sqlite/sql_session.h for what it may do).
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cli/cli_internal.h"
#include "sqlite/sql_session.h"
#include "values/json.h"

namespace cli {
namespace {

enum class Format { kTsv, kCsv, kJson };

// A database found, as a table of the statement.
struct Table {
  std::string name, path;
  bool declared = false;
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

void AppendHex(std::string& out, std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "x'";
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
  out += '\'';
}

// A value: NULL as nothing (TSV, CSV) or null (JSON), numbers in the
// shortest text that reads back, a BLOB as x'hex'.
void AppendCell(std::string& out, const qsql::SqlCell& cell, Format format) {
  std::string text;
  switch (cell.type) {
    case qsql::SqlCell::kNull:
      if (format == Format::kJson) out += "null";
      return;
    case qsql::SqlCell::kInteger: out += std::to_string(cell.integer); return;
    case qsql::SqlCell::kReal: {
      char buf[32];
      const std::string_view number(buf, std::to_chars(buf, buf + sizeof buf, cell.real).ptr - buf);
      if (format == Format::kJson) {
        json::AppendNumber(out, number);
      } else {
        out += number;
      }
      return;
    }
    case qsql::SqlCell::kText: text = cell.bytes; break;
    case qsql::SqlCell::kBlob: AppendHex(text, cell.bytes); break;
  }
  switch (format) {
    case Format::kJson: json::AppendString(out, text); break;
    case Format::kCsv: AppendCsvField(out, text); break;
    case Format::kTsv: AppendEscaped(out, CString::FromHostName(text)); break;
  }
}

// SQLite compares names without regard to ASCII letter case.
std::string NameKey(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return key;
}

// The table name of every database found: named after its header, a
// repeated name numbered (_2, _3 ...) in path order, one note per repeated
// name. By name as SQLite compares names.
std::unordered_map<std::string, Table> NameTables(std::vector<FoundDatabase> found) {
  std::stable_sort(found.begin(), found.end(),
                   [](const FoundDatabase& a, const FoundDatabase& b) { return a.path < b.path; });
  std::unordered_set<std::string> taken;
  for (const FoundDatabase& entry : found) taken.insert(NameKey(entry.name.ToUtf8()));
  struct Repeated {
    std::string firstPath, last;
    int count = 0;
    int next = 2;  // the next suffix to try
  };
  std::map<std::string, Repeated> repeated;  // by name, for the notes in name order
  std::unordered_map<std::string, Table> tables;
  for (const FoundDatabase& entry : found) {
    const std::string base = entry.name.ToUtf8();
    std::string name = base;
    if (tables.count(NameKey(base))) {
      // Each suffix is tried once per name, so this stays linear however many repeat.
      Repeated& r = repeated[base];
      do {
        name = base + "_" + std::to_string(r.next++);
      } while (taken.count(NameKey(name)) || tables.count(NameKey(name)));
      if (r.count++ == 0) r.firstPath = entry.path;
      r.last = name;
    }
    tables[NameKey(name)] = {name, entry.path};
  }
  for (const auto& [base, r] : repeated) {
    if (r.count == 1) {
      std::fprintf(stderr, "quorva: sql: %s: a table named %s is loaded already; this one is %s\n",
                   Shown(r.firstPath).c_str(), Shown(base).c_str(), Shown(r.last).c_str());
    } else {
      std::fprintf(stderr, "quorva: sql: %d more databases are named %s; in path order their tables are %s_2 ... %s\n",
                   r.count, Shown(base).c_str(), Shown(base).c_str(), Shown(r.last).c_str());
    }
  }
  return tables;
}

// Declares table as a `pdb` table once; false, after a note (and with
// *leftOut set), when it is left out.
bool Declare(qsql::SqlSession& session, Table& table, bool* leftOut) {
  if (table.declared) return true;
  table.declared = true;
  std::string error;
  if (session.Declare(table.name, table.path, &error)) return true;
  std::fprintf(stderr, "quorva: sql: %s: left out: %s\n", Shown(table.path).c_str(), Shown(error).c_str());
  *leftOut = true;
  return false;
}

// Compiles statement, declaring the tables it names as SQLite asks for them:
// a table is declared (its header and field list read) only when a statement
// uses it. A statement that reads the schema itself (sqlite_schema, a
// PRAGMA) sees every table.
qsql::SqlSession::Compiled Compile(qsql::SqlSession& session, std::unordered_map<std::string, Table>& tables,
                                   const char* statement, bool write, std::string* error, bool* leftOut) {
  const std::string key = NameKey(statement);
  if (key.find("sqlite_schema") != std::string::npos || key.find("sqlite_master") != std::string::npos ||
      key.find("pragma") != std::string::npos) {
    for (auto& [name, table] : tables) Declare(session, table, leftOut);
  }
  for (;;) {
    const qsql::SqlSession::Compiled compiled = session.Compile(statement, write, error);
    static constexpr std::string_view kMissing = "no such table: ";
    if (compiled != qsql::SqlSession::Compiled::kFailed || error->rfind(kMissing, 0) != 0) return compiled;
    std::string missing = error->substr(kMissing.size());
    if (missing.rfind("main.", 0) == 0) missing.erase(0, 5);
    auto it = tables.find(NameKey(missing));
    if (it == tables.end() || it->second.declared) return compiled;
    Declare(session, it->second, leftOut);
  }
}

}  // namespace

int Sql(int argc, char** argv) {
  Format format = Format::kTsv;
  bool write = false, asJson = false, asCsv = false;
  if (int rc = ReadOptions(argc, argv, {{"--write", &write}, {"--json", &asJson}, {"--csv", &asCsv}})) return rc;
  if (asJson) format = Format::kJson;
  if (asCsv) {
    if (format == Format::kJson) return Usage("--csv or --json, not both");
    format = Format::kCsv;
  }
  if (argc < 1 || argc > 2) return Usage(argc < 1 ? "missing STATEMENT" : "one FOLDER and one STATEMENT only");
  const char* statementText = argv[argc - 1];
  std::vector<FoundDatabase> found;
  // A database that cannot be read, or cannot be declared, leaves the
  // statement's tables short of one: said on stderr and in the status.
  bool leftOut = false;
  if (int rc = DatabasesBelow(argc == 2 ? argv[0] : nullptr, &found, &leftOut)) return rc;

  qsql::SqlSession session;
  std::string error;
  if (!session.Open(&error)) return Fail("quorva: sql: " + error);
  std::unordered_map<std::string, Table> tables = NameTables(std::move(found));

  switch (Compile(session, tables, statementText, write, &error, &leftOut)) {
    case qsql::SqlSession::Compiled::kOk: break;
    case qsql::SqlSession::Compiled::kEmpty: return Usage("the STATEMENT is empty");
    case qsql::SqlSession::Compiled::kRefused:
    case qsql::SqlSession::Compiled::kFailed: return Fail("quorva: sql: " + Shown(error));
  }

  const int columns = session.ColumnCount();
  // A change prints nothing (not even RETURNING rows); a query its header,
  // even when it has no rows.
  const bool quiet = columns == 0 || session.Changing();
  std::vector<std::string> keys(static_cast<size_t>(columns));
  std::string out;
  for (int c = 0; !quiet && c < columns; ++c) {
    const std::string_view columnName = session.ColumnName(c);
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
  if (format != Format::kJson && !quiet) out += format == Format::kCsv ? "\r\n" : "\n";
  qsql::SqlSession::Step step;
  while ((step = session.Next(&error)) == qsql::SqlSession::Step::kRow) {
    if (quiet) continue;
    if (format == Format::kJson) out += '{';
    for (int c = 0; c < columns; ++c) {
      if (format == Format::kJson) {
        if (c) out += ',';
        out += keys[static_cast<size_t>(c)];
      } else if (c) {
        out += format == Format::kCsv ? "," : "\t";
      }
      AppendCell(out, session.Cell(c), format);
    }
    out += format == Format::kJson ? "}\n" : format == Format::kCsv ? "\r\n" : "\n";
    if (out.size() >= (1 << 16)) {
      if (!EmitRows(out)) return OutputFailed();
      out.clear();
    }
  }
  if (step != qsql::SqlSession::Step::kDone) {
    EmitRows(out);
    std::fflush(stdout);
    return Fail("quorva: sql: " + Shown(error));
  }
  if (!EmitRows(out) || std::fflush(stdout) != 0 || std::ferror(stdout)) {
    return OutputFailed();
  }
  // A change that matched nothing must not pass for one that was made.
  if (session.Changing()) {
    const long long n = session.Changes();
    std::fprintf(stderr, "quorva: sql: %lld record%s changed\n", n, n == 1 ? "" : "s");
  }
  // A query's rows are short of what a table left out would have given.
  return leftOut && !write ? kUsage : kOk;
}

}  // namespace cli

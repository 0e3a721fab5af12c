// SQL writes in the generated tests: values written as SQL expressions, what
// SQLite makes of each, the text the `pdb` module checks it as, and a
// connection with the module loaded, as any program that links SQLite has it.
#pragma once

#include <sqlite3.h>

#include <charconv>
#include <memory>

#include "model_support.h"
#include "sqlite/pdb_module.h"

namespace model {

// ---- Values as SQL writes them ----

// cell as an SQL text: quoted when it is printable ASCII, else its bytes as
// a cast blob, which holds any byte (NUL, bytes that are no UTF-8).
inline std::string SqlQuoted(const std::string& cell) {
  bool plain = true;
  for (unsigned char c : cell) plain = plain && c >= 0x20 && c < 0x7F;
  if (plain) {
    std::string out = "'";
    for (char c : cell) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
  }
  std::string out = "CAST(X'";
  char buf[4];
  for (unsigned char c : cell) {
    std::snprintf(buf, sizeof buf, "%02X", c);
    out += buf;
  }
  return out + "' AS TEXT)";
}

// cell as an SQL number when it reads as one (inf as a number too large for
// a double), else nullopt.
inline std::optional<std::string> SqlNumber(const std::string& cell) {
  if (cell == "inf" || cell == "-inf") return std::string(cell[0] == '-' ? "-" : "") + "1e999";
  const size_t e = cell.find_first_of("eE");
  if (!IsDecimal(cell.substr(0, e))) return std::nullopt;
  if (e != std::string::npos) {
    const size_t from = e + 1 + (e + 1 < cell.size() && (cell[e + 1] == '+' || cell[e + 1] == '-'));
    if (!AllDigits(cell, from)) return std::nullopt;
  }
  return cell;
}

// cell as an SQL number when it reads as one, else as an SQL text.
inline std::string SqlNumberOrQuoted(const std::string& cell) {
  const std::optional<std::string> number = SqlNumber(cell);
  return number ? *number : SqlQuoted(cell);
}

// What SQLite makes of an SQL expression: a value of one of its five types.
struct SqlValue {
  int type = SQLITE_NULL;
  long long integer = 0;
  double real = 0;
  std::string bytes;  // TEXT or BLOB
};

inline SqlValue Evaluate(const std::string& expression) {
  static const std::unique_ptr<sqlite3, int (*)(sqlite3*)> sql = [] {
    sqlite3* s = nullptr;
    sqlite3_open(":memory:", &s);
    return std::unique_ptr<sqlite3, int (*)(sqlite3*)>(s, sqlite3_close);
  }();
  sqlite3_stmt* statement = nullptr;
  SqlValue v;
  if (sqlite3_prepare_v2(sql.get(), ("SELECT " + expression).c_str(), -1, &statement, nullptr) != SQLITE_OK ||
      sqlite3_step(statement) != SQLITE_ROW) {
    sqlite3_finalize(statement);
    RC_FAIL("not an SQL value: " + expression);
  }
  v.type = sqlite3_column_type(statement, 0);
  v.integer = sqlite3_column_int64(statement, 0);
  v.real = sqlite3_column_double(statement, 0);
  if (v.type == SQLITE_TEXT || v.type == SQLITE_BLOB) {
    const void* p = v.type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_column_text(statement, 0))
                                          : sqlite3_column_blob(statement, 0);
    v.bytes.assign(static_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(statement, 0)));
  }
  sqlite3_finalize(statement);
  return v;
}

// Well-formed UTF-8: no stray or missing continuation byte, no overlong
// form, no surrogate, nothing past U+10FFFF.
inline bool IsUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t len;
    char32_t cp, least;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c < 0xE0) {
      len = 2, cp = c & 0x1F, least = 0x80;
    } else if (c >= 0xE0 && c < 0xF0) {
      len = 3, cp = c & 0x0F, least = 0x800;
    } else if (c >= 0xF0 && c < 0xF5) {
      len = 4, cp = c & 0x07, least = 0x10000;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return false;
    i += len;
  }
  return true;
}

// The text a statement's value is checked as, by the rules of import: NULL
// as the empty cell, a whole number in decimal, a real in the shortest form
// that reads back; nullopt for what no field holds (a BLOB, text that is not
// UTF-8).
inline std::optional<std::string> SqlText(const SqlValue& v) {
  switch (v.type) {
    case SQLITE_NULL: return std::string();
    case SQLITE_INTEGER: return std::to_string(v.integer);
    case SQLITE_FLOAT: {
      char buf[32];
      return std::string(buf, std::to_chars(buf, buf + sizeof buf, v.real).ptr);
    }
    case SQLITE_TEXT:
      if (!IsUtf8(v.bytes)) return std::nullopt;
      return v.bytes;
    default: return std::nullopt;
  }
}

// The bytes field f stores when a statement writes expression, or nullopt
// when the statement is refused.
inline std::optional<Bytes> SqlExpected(const FieldSpec& f, const std::string& expression) {
  const std::optional<std::string> text = SqlText(Evaluate(expression));
  if (!text) return std::nullopt;
  return Expected(f, *text, Entry::kImport);
}

// A value for a field: mostly the cell as a text, often as a number when it
// reads as one, now and then NULL, a BLOB or a text that is not UTF-8.
inline rc::Gen<std::string> SqlExpression(rc::Gen<std::string> cells) {
  return rc::gen::weightedOneOf<std::string>({
      {6, rc::gen::map(cells, SqlQuoted)},
      {3, rc::gen::map(cells, SqlNumberOrQuoted)},
      {1, rc::gen::just(std::string("NULL"))},
      {1, rc::gen::element<std::string>("X'41'", "CAST(X'FF' AS TEXT)", "CAST(X'41C3' AS TEXT)",
                                        "CAST(X'EDA080' AS TEXT)", "-0.0", "9223372036854775807",
                                        "-9223372036854775808", "5.0", "1e999")},
  });
}

// ---- The module in this process ----

// An in-memory SQLite with the `pdb` module and one table over a database
// file.
class SqlConnection {
 public:
  SqlConnection(const std::string& table, const std::string& path) {
    sqlite3* sql = nullptr;
    sqlite3_open(":memory:", &sql);
    m_sql.reset(sql);
    RC_ASSERT(qsql::RegisterPdbModule(sql) == SQLITE_OK);
    std::string message;
    RC_ASSERT(Exec(qsql::DeclarePdbTable(table, path), &message) == SQLITE_OK);
  }
  // SQLITE_OK, or SQLite's error code with its message.
  int Exec(const std::string& text, std::string* message) {
    char* error = nullptr;
    const int rc = sqlite3_exec(m_sql.get(), text.c_str(), nullptr, nullptr, &error);
    *message = error ? error : "";
    sqlite3_free(error);
    return rc;
  }
  // The first column of every row of query, each followed by a comma.
  std::string Column(const std::string& query) {
    sqlite3_stmt* statement = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(m_sql.get(), query.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      return "error: " + std::string(sqlite3_errmsg(m_sql.get()));
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(statement, 0);
      out += text ? reinterpret_cast<const char*>(text) : "NULL";
      out += ',';
    }
    sqlite3_finalize(statement);
    return out;
  }

 private:
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> m_sql{nullptr, sqlite3_close};
};

}  // namespace model

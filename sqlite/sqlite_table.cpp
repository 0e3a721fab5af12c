#include "cli/sqlite_table.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "cli/stored_value.h"

namespace cli {
namespace {

struct Finalize {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

const char* ColumnType(ValueKind kind) {
  switch (kind) {
    case ValueKind::kText:
    case ValueKind::kIsoText: return " TEXT";
    case ValueKind::kReal: return " REAL";
    case ValueKind::kInteger:
    case ValueKind::kBoolean: return " INTEGER";
    case ValueKind::kNone: break;
  }
  return "";
}

void Latin1ToUtf8(std::string_view latin1, std::string& out) {
  out.clear();
  for (char ch : latin1) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out += ch;
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
}

// Binds value (as export writes it) to parameter i; the text bound is in
// value or utf8, which must not change until the row is inserted.
int Bind(sqlite3_stmt* insert, int i, ValueKind kind, const std::string& value, std::string& utf8) {
  switch (kind) {
    case ValueKind::kText:
      Latin1ToUtf8(value, utf8);
      return sqlite3_bind_text(insert, i, utf8.data(), static_cast<int>(utf8.size()), SQLITE_STATIC);
    case ValueKind::kIsoText:
      return sqlite3_bind_text(insert, i, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    case ValueKind::kBoolean: return sqlite3_bind_int(insert, i, value == "TRUE" ? 1 : 0);
    case ValueKind::kInteger: {
      long long n = 0;
      std::from_chars(value.data(), value.data() + value.size(), n);
      return sqlite3_bind_int64(insert, i, n);
    }
    case ValueKind::kReal: {
      // SQLite holds no NaN as REAL (it would become NULL): its text is kept.
      // (A negative zero it keeps as 0: a REAL column has no other.)
      if (value == "nan" || value == "-nan") {
        return sqlite3_bind_text(insert, i, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
      }
      double d = 0;
      if (value == "inf" || value == "-inf") {
        d = value[0] == '-' ? -HUGE_VAL : HUGE_VAL;
      } else {
        std::from_chars(value.data(), value.data() + value.size(), d);
      }
      return sqlite3_bind_double(insert, i, d);
    }
    case ValueKind::kNone: break;
  }
  return sqlite3_bind_null(insert, i);
}

}  // namespace

void ConfigureSqlite() {
  // One thread uses SQLite here: no locks, and no count of its memory.
  sqlite3_config(SQLITE_CONFIG_SINGLETHREAD);
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
}

std::string QuoteIdentifier(std::string_view utf8) {
  std::string quoted = "\"";
  for (char c : utf8) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string HeaderName(const CPDBDatabase& db) {
  const PDBHeader& h = db.GetHeader();
  const size_t length = strnlen(reinterpret_cast<const char*>(h.name), sizeof h.name);
  return CString::FromLatin1(std::string_view(reinterpret_cast<const char*>(h.name), length)).ToUtf8();
}

bool Exec(sqlite3* sql, const char* statement, std::string* error) {
  char* message = nullptr;
  if (sqlite3_exec(sql, statement, nullptr, nullptr, &message) == SQLITE_OK) return true;
  *error = message ? message : sqlite3_errmsg(sql);
  sqlite3_free(message);
  return false;
}

bool LoadTable(sqlite3* sql, CPDBDatabase& db, const std::string& name, std::string* error) {
  const WORD fields = db.m_nFieldCount;
  std::vector<WORD> types(fields);
  std::vector<ValueKind> kinds(fields);
  std::string create = "CREATE TABLE " + QuoteIdentifier(name) + "(";
  std::string row = "(";
  for (WORD f = 0; f < fields; ++f) {
    types[f] = db.GetFieldType(f);
    kinds[f] = KindOf(types[f]);
    if (f) {
      create += ", ";
      row += ",";
    }
    create += QuoteIdentifier(db.GetFieldName(f).ToUtf8()) + ColumnType(kinds[f]);
    row += "?";
  }
  create += ")";
  row += ")";
  if (!Exec(sql, create.c_str(), error)) return false;

  // Several rows to a statement: SQLite's work for each run of a statement is
  // then shared by them. The rest go one at a time.
  const int maxBatch = std::max(1, std::min(16, sqlite3_limit(sql, SQLITE_LIMIT_VARIABLE_NUMBER, -1) / std::max<int>(fields, 1)));
  auto prepare = [&](int rows, Statement* out) {
    std::string text = "INSERT INTO " + QuoteIdentifier(name) + " VALUES" + row;
    for (int k = 1; k < rows; ++k) text += "," + row;
    sqlite3_stmt* prepared = nullptr;
    const bool ok = sqlite3_prepare_v2(sql, text.c_str(), -1, &prepared, nullptr) == SQLITE_OK;
    out->reset(prepared);
    if (!ok) *error = sqlite3_errmsg(sql);
    return ok;
  };
  Statement many, one;
  if (!prepare(maxBatch, &many) || !prepare(1, &one)) return false;
  // One buffer per value: the texts are bound without a copy.
  std::vector<std::string> values(static_cast<size_t>(maxBatch) * fields), utf8(values.size());
  std::string scratch;
  const WORD count = db.GetRecordCount();
  for (WORD first = 0; first < count;) {
    const int rows = count - first >= maxBatch ? maxBatch : 1;
    sqlite3_stmt* insert = rows == maxBatch ? many.get() : one.get();
    for (int k = 0; k < rows; ++k) {
      const DWORD offset = db.GetRecordOffset(static_cast<WORD>(first + k));
      for (WORD f = 0; f < fields; ++f) {
        const size_t at = static_cast<size_t>(k) * fields + f;
        values[at].clear();
        AppendStoredValue(db, offset, f, types[f], values[at], scratch);
        if (Bind(insert, static_cast<int>(at) + 1, kinds[f], values[at], utf8[at]) != SQLITE_OK) {
          *error = sqlite3_errmsg(sql);
          return false;
        }
      }
    }
    if (sqlite3_step(insert) != SQLITE_DONE) {
      *error = sqlite3_errmsg(sql);
      return false;
    }
    sqlite3_reset(insert);
    first = static_cast<WORD>(first + rows);
  }
  return true;
}

}  // namespace cli

/*
 * Turns a database's field texts into SQLite values and its field list into a table definition.
 * Convert chooses the SQLite type for a text from its ValueKind, and BindValue and ResultConverted
 * hand that result on, to a statement parameter or to a function or column result. LoadTable
 * creates the table from ColumnList and then binds record after record through BindValue. It
 * neither begins nor ends a transaction, so the caller has to undo the table and the rows already
 * inserted when it fails.
 */
#include "sqlite/sqlite_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/field_types.h"
#include "sqlite/sqlite_api.h"

namespace qsql {

using cli::ValueKind;
namespace {

// Frees a prepared statement on each way out of LoadTable, the early returns and an exception
// included.
struct Finalize {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

}  // namespace

// The text of the result refers to value or to utf8 and is no copy, so both must stay alive and
// unchanged as long as the result is used.
Converted Convert(ValueKind kind, const std::string& value, std::string& utf8) {
  Converted c;
  switch (kind) {
    case ValueKind::kText:
      Latin1ToUtf8(value, utf8);
      c.type = Converted::kText;
      c.text = utf8;
      break;
    case ValueKind::kIsoText:
      c.type = Converted::kText;
      c.text = value;
      break;
    case ValueKind::kBoolean:
      c.type = Converted::kInteger;
      // Exact comparison: an empty text or "true" in lower case also gives 0.
      c.integer = value == "TRUE" ? 1 : 0;
      break;
    case ValueKind::kInteger:
      c.type = Converted::kInteger;
      // from_chars ignores the locale, and where it finds no number it leaves the target at its
      // initial value.
      std::from_chars(value.data(), value.data() + value.size(), c.integer);
      break;
    case ValueKind::kReal:
      // SQLite holds no NaN as REAL (it would become NULL): its text is kept.
      // (A negative zero it keeps as 0: a REAL column has no other.)
      if (value == "nan" || value == "-nan") {
        c.type = Converted::kText;
        c.text = value;
        break;
      }
      c.type = Converted::kReal;
      if (value == "inf" || value == "-inf") {
        c.real = value[0] == '-' ? -HUGE_VAL : HUGE_VAL;
      } else {
        std::from_chars(value.data(), value.data() + value.size(), c.real);
      }
      break;
    case ValueKind::kNone: break;
  }
  return c;
}


void Latin1ToUtf8(std::string_view latin1, std::string& out) {
  out.clear();
  for (char ch : latin1) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out += ch;
    } else {
      // Two bytes are enough, as Latin-1 ends at 0xFF: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 |
      // 0x29 = 0xA9.
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
}

// Parameter i counts from 1. Text is bound without a copy, so value and utf8 must not change until
// the statement has run.
int BindValue(sqlite3_stmt* statement, int i, ValueKind kind, const std::string& value, std::string& utf8) {
  const Converted c = Convert(kind, value, utf8);
  switch (c.type) {
    case Converted::kInteger: return sqlite3_bind_int64(statement, i, c.integer);
    case Converted::kReal: return sqlite3_bind_double(statement, i, c.real);
    case Converted::kText: return sqlite3_bind_text(statement, i, c.text.data(), static_cast<int>(c.text.size()), SQLITE_STATIC);
    case Converted::kNull: break;
  }
  return sqlite3_bind_null(statement, i);
}

void ResultConverted(sqlite3_context* context, const Converted& c) {
  switch (c.type) {
    case Converted::kInteger: sqlite3_result_int64(context, c.integer); return;
    case Converted::kReal: sqlite3_result_double(context, c.real); return;
    case Converted::kText:
      // SQLite copies the text here, unlike in BindValue, so the caller may reuse its buffers at
      // once.
      sqlite3_result_text(context, c.text.data(), static_cast<int>(c.text.size()), SQLITE_TRANSIENT);
      return;
    case Converted::kNull: break;
  }
  sqlite3_result_null(context);
}

#ifndef QUORVA_SQLITE_LOADABLE
// Not in the extension: sqlite3_config is no routine SQLite hands one, and
// the host has set SQLite up before it loads anything.
void ConfigureSqlite() {
  // One thread uses SQLite here: no locks, and no count of its memory.
  sqlite3_config(SQLITE_CONFIG_SINGLETHREAD);
  // Both settings count only before SQLite initialises; after that sqlite3_config refuses them,
  // and the result is ignored here.
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
}
#endif

// A quote inside the name is doubled, so a"b becomes "a""b" and cannot end the identifier early.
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
  // A name that fills the whole array has no terminating zero, hence the bounded length.
  const size_t length = strnlen(reinterpret_cast<const char*>(h.name), sizeof h.name);
  return CString::FromLatin1(std::string_view(reinterpret_cast<const char*>(h.name), length)).ToUtf8();
}

bool Exec(sqlite3* sql, const char* statement, std::string* error) {
  char* message = nullptr;
  if (sqlite3_exec(sql, statement, nullptr, nullptr, &message) == SQLITE_OK) return true;
  *error = message ? message : sqlite3_errmsg(sql);
  // The message was allocated by SQLite and must go back to it; null is allowed.
  sqlite3_free(message);
  return false;
}

namespace {

// SQLite tells names apart without regard to ASCII case.
std::string FoldedName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

}  // namespace

std::vector<std::string> ColumnNames(const CPDBDatabase& db) {
  std::vector<std::string> names;
  std::unordered_set<std::string> taken;
  names.reserve(db.m_nFieldCount);
  for (WORD f = 0; f < db.m_nFieldCount; ++f) {
    std::string name = db.GetFieldName(f).ToUtf8();
    // An empty name or one of spaces alone is replaced by its position counted from 1.
    if (name.find_first_not_of(' ') == std::string::npos) name = "Field " + std::to_string(f + 1);
    std::string unique = name;
    // insert both tests and claims the name. Fields Name, name and name_2 become Name, name_2 and
    // name_2_2.
    for (int n = 2; !taken.insert(FoldedName(unique)).second; ++n) unique = name + "_" + std::to_string(n);
    names.push_back(std::move(unique));
  }
  return names;
}

std::string ColumnList(const CPDBDatabase& db) {
  const std::vector<std::string> names = ColumnNames(db);
  std::string list = "(";
  for (WORD f = 0; f < db.m_nFieldCount; ++f) {
    if (f) list += ", ";
    // The type follows the closing quote directly, so a separating space has to come from sqlType
    // itself.
    list += QuoteIdentifier(names[f]) + FieldTypeOf(db.GetFieldType(f)).sqlType;
  }
  return list + ")";
}

bool LoadTable(sqlite3* sql, CPDBDatabase& db, const std::string& name, std::string* error) {
  const WORD fields = db.m_nFieldCount;
  std::vector<WORD> types(fields);
  std::vector<ValueKind> kinds(fields);
  const std::string create = "CREATE TABLE " + QuoteIdentifier(name) + ColumnList(db);
  std::string row = "(";
  for (WORD f = 0; f < fields; ++f) {
    types[f] = db.GetFieldType(f);
    kinds[f] = cli::KindOf(types[f]);
    row += f ? ",?" : "?";
  }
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
  // With a limit of 999 parameters and 100 fields, maxBatch is 9; it never falls below 1.
  if (!prepare(maxBatch, &many) || !prepare(1, &one)) return false;
  // One buffer per value: the texts are bound without a copy.
  std::vector<std::string> values(static_cast<size_t>(maxBatch) * fields), utf8(values.size());
  std::vector<BYTE> record;
  const WORD count = db.GetRecordCount();
  for (WORD first = 0; first < count;) {
    // With 40 records and a maxBatch of 16, two full batches run, then eight single rows.
    const int rows = count - first >= maxBatch ? maxBatch : 1;
    sqlite3_stmt* insert = rows == maxBatch ? many.get() : one.get();
    for (int k = 0; k < rows; ++k) {
      db.ReadRecordBytes(static_cast<WORD>(first + k), record);
      const BYTE* end = record.data() + record.size();
      for (WORD f = 0; f < fields; ++f) {
        // Values lie row after row, matching the order of the question marks: row 2, field 3 of 5
        // fields is slot 13, parameter 14.
        const size_t at = static_cast<size_t>(k) * fields + f;
        values[at].clear();
        cli::AppendValueBytes(FieldValueIn(record.data(), end, f), end, types[f], values[at]);
        if (BindValue(insert, static_cast<int>(at) + 1, kinds[f], values[at], utf8[at]) != SQLITE_OK) {
          *error = sqlite3_errmsg(sql);
          return false;
        }
      }
    }
    if (sqlite3_step(insert) != SQLITE_DONE) {
      *error = sqlite3_errmsg(sql);
      return false;
    }
    // SQLite refuses new bindings on a statement that was stepped and not reset.
    sqlite3_reset(insert);
    // A full batch is taken only when that many records remain, so first stops exactly at count
    // and cannot wrap.
    first = static_cast<WORD>(first + rows);
  }
  return true;
}

}  // namespace qsql

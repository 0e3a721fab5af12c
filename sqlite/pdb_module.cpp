#include "sqlite/pdb_module.h"

#include <charconv>
#include <cstdint>
#include <chrono>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "engine/coding.h"
#include "engine/pdb_database.h"
#include "engine/record_builder.h"
#include "engine/scratch_file.h"
#include "sqlite/sqlite_api.h"
#include "sqlite/sqlite_table.h"
#include "values/stored_value.h"
#include "values/values.h"

namespace qsql {
namespace {

using cli::ValueKind;

// Opens path as the command line does (a change in progress is waited for a
// few seconds); "" or why not, in the command line's words.
std::string OpenDatabaseFile(CPDBDatabase& db, const std::string& path) {
  CFileException error;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(pdb::kChangeWaitMs);
  while (!db.OpenDatabase(CString::FromHostName(path), CFile::modeRead, &error)) {
    if (IsChangedWhileRead(error)) return error.what();
    if (error.m_lOsError != EBUSY || std::chrono::steady_clock::now() >= deadline) {
      return std::string("cannot open ") + error.what();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!db.GetDamage().empty()) {
    const std::string damage = db.GetDamage();
    db.CloseDatabase();
    return path + ": damaged database: " + damage;
  }
  if (!db.HasSchema()) {
    db.CloseDatabase();
    return path + ": not a Quorva database";
  }
  return "";
}

// A field as the table was declared with it: a statement runs only while
// the file's fields are these.
struct DeclaredField {
  std::string name;
  WORD type = 0, size = 0, scale = 0;
  bool operator==(const DeclaredField&) const = default;
};

std::vector<DeclaredField> FieldsOf(const CPDBDatabase& db) {
  std::vector<DeclaredField> fields(db.m_nFieldCount);
  for (WORD f = 0; f < db.m_nFieldCount; ++f) {
    fields[f] = {db.GetFieldName(f).ToUtf8(), db.GetFieldType(f), db.GetFieldSize(f), db.GetFieldScale(f)};
  }
  return fields;
}

// A record of the table as the transaction has it so far. Its number (rowid)
// is its place in the list, which holds still until the commit: a deleted
// record leaves a gap, an inserted one goes after the last. A new content
// waits in the table's scratch file, not in memory.
struct PendingRow {
  LONG from = -1;  // the record of the file it was, -1 for a new one
  bool deleted = false;
  bool changed = false;  // its content is the size bytes at `at` of the scratch file
  DWORD size = 0;
  ULONGLONG at = 0;
};

struct PdbTable;

// What one connection's tables share: every table declared, and the ones
// with changes to commit.
struct Connection {
  std::vector<PdbTable*> tables;
  std::vector<PdbTable*> changing;
};

struct PdbTable {
  sqlite3_vtab base;  // first: SQLite hands this back
  Connection* connection = nullptr;
  std::string schema, name, path;  // the SQLite table's database and name, the file
  std::vector<DeclaredField> fields;
  std::vector<WORD> types;
  std::vector<ValueKind> kinds;
  platform::FileId declaredId;
  WORD records = 0;  // when declared: for the planner's estimates only

  // From the transaction's first change to its end: the file held open for
  // reading (no other process changes it meanwhile), the table as the
  // transaction has it, and how to undo each change back to a savepoint.
  // A COMMIT that finds the file busy keeps all of it for the next COMMIT.
  std::shared_ptr<CPDBDatabase> held;
  platform::FileVersion heldVersion;
  std::vector<PendingRow> rows;
  size_t fileRows = 0;  // the file's records, the first rows
  size_t deleted = 0;   // rows deleted so far
  pdb::ScratchFile scratch;
  // A row's content before a change of it; a new row needs none (the rows
  // past a savepoint's count go).
  struct Undo {
    size_t slot;
    PendingRow before;
  };
  std::vector<Undo> undo;
  // A savepoint: the changes and rows then. Before the first change the
  // rows are kFileRows, however many the file turns out to have.
  static constexpr size_t kFileRows = SIZE_MAX;
  struct Mark {
    size_t undo, rows;
  };
  std::vector<Mark> savepoints;  // at savepoint i
  // Counts every change of rows: a cursor's index of older rows is rebuilt.
  unsigned long long generation = 0;
  // At the commit: the file open for writing, its change checked and ready.
  std::unique_ptr<CPDBDatabase> writer;
  bool written = false;
  // BuildRow's values, the record it keeps values of and the one it builds,
  // kept from row to row for their storage.
  std::vector<FieldValue> values;
  std::vector<BYTE> record, built;
};

// A column's values as hashes, sorted with their rows: the rows whose value
// may equal a given one, for a join on that column. Built by a cursor when it
// first looks a value up and kept for the statement; a hash shared by other
// values gives SQLite more rows to check, never fewer.
struct ColumnIndex {
  int column = -1;
  unsigned long long generation = 0;
  const CPDBDatabase* source = nullptr;
  struct Entry {
    size_t hash;
    long row;
    size_t value;  // in values
  };
  std::vector<Entry> entries;  // by hash, then row
  // Each row's value, as Column gives it: SQLite checks the rows found
  // against the value without a read of their records.
  struct Value {
    int type;  // Converted's
    long long integer;
    double real;
    std::string text;
  };
  std::vector<Value> values;
};

struct PdbCursor {
  sqlite3_vtab_cursor base;  // first
  std::shared_ptr<CPDBDatabase> db;  // the table's held file in a change, else the cursor's own
  long row = 0, last = 0;  // record numbers from 1; past the end when row > last
  // A lookup by a column's value: the index's entries [hit, hitEnd).
  bool byIndex = false;
  ColumnIndex index;
  const ColumnIndex::Entry* hit = nullptr;
  const ColumnIndex::Entry* hitEnd = nullptr;
  std::vector<BYTE> record;  // the row's record, read when a column is asked for
  bool recordRead = false;
  std::string value, utf8;
};

// The pending row behind the cursor's row; nullptr outside a change.
PendingRow* PendingAt(PdbTable& table, long row) {
  if (!table.held || row < 1 || static_cast<size_t>(row) > table.rows.size()) return nullptr;
  return &table.rows[static_cast<size_t>(row - 1)];
}

// The bytes of the record at row (from 1) as the transaction has it, read
// from db (the held file in a change) or the scratch file.
void ReadRow(PdbTable& table, CPDBDatabase& db, long row, std::vector<BYTE>& out) {
  if (const PendingRow* pending = PendingAt(table, row)) {
    if (pending->changed) {
      table.scratch.Read(pending->at, pending->size, out);
      return;
    }
    row = pending->from + 1;
  }
  db.ReadRecordBytes(static_cast<WORD>(row - 1), out);
}

void ClearChange(PdbTable& table) {
  table.writer.reset();
  table.held.reset();
  table.rows.clear();
  table.rows.shrink_to_fit();
  table.fileRows = 0;
  table.deleted = 0;
  table.scratch.Clear();
  table.undo.clear();
  table.undo.shrink_to_fit();
  table.savepoints.clear();
  table.written = false;
  ++table.generation;
  auto& changing = table.connection->changing;
  changing.erase(std::remove(changing.begin(), changing.end(), &table), changing.end());
}

PdbTable& TableOf(sqlite3_vtab_cursor* cursor) { return *reinterpret_cast<PdbTable*>(cursor->pVtab); }
PdbCursor& CursorOf(sqlite3_vtab_cursor* cursor) { return *reinterpret_cast<PdbCursor*>(cursor); }

void SetError(sqlite3_vtab* table, const std::string& message) {
  sqlite3_free(table->zErrMsg);
  table->zErrMsg = sqlite3_mprintf("%s", message.c_str());
}

// A read's error for the statement: "cannot read FILE: why", or that FILE
// changed while it was being read.
int ReadFailed(sqlite3_vtab* table, const CFileException& e) {
  SetError(table, IsChangedWhileRead(e) ? std::string(e.what()) : std::string("cannot read ") + e.what());
  return SQLITE_IOERR;
}

// The module's one argument, a path as an SQL string ('Books.pdb') or bare.
std::string PathArgument(const char* argument) {
  std::string text = argument;
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n')) text.pop_back();
  const size_t start = text.find_first_not_of(" \t\n");
  text = start == std::string::npos ? std::string() : text.substr(start);
  if (text.size() >= 2 && (text[0] == '\'' || text[0] == '"') && text.back() == text[0]) {
    const char quote = text[0];
    std::string path;
    for (size_t i = 1; i + 1 < text.size(); ++i) {
      path += text[i];
      if (text[i] == quote && text[i + 1] == quote) ++i;
    }
    return path;
  }
  return text;
}

int Connect(sqlite3* sql, void* aux, int argc, const char* const* argv, sqlite3_vtab** out, char** error) {
  if (argc != 4) {
    *error = sqlite3_mprintf("pdb: give one database file, as USING pdb('Books.pdb')");
    return SQLITE_ERROR;
  }
  auto table = std::make_unique<PdbTable>();
  table->base = {};
  table->connection = static_cast<Connection*>(aux);
  table->path = PathArgument(argv[3]);
  if (table->path.empty()) {
    *error = sqlite3_mprintf("pdb: give one database file, as USING pdb('Books.pdb')");
    return SQLITE_ERROR;
  }
  std::string columns;
  try {
    CPDBDatabase db;
    const std::string why = OpenDatabaseFile(db, table->path);
    if (!why.empty()) {
      *error = sqlite3_mprintf("%s", why.c_str());
      return SQLITE_ERROR;
    }
    if (db.m_nFieldCount == 0) {
      *error = sqlite3_mprintf("%s: the table has no fields, and an SQLite table needs a column", table->path.c_str());
      return SQLITE_ERROR;
    }
    for (WORD f = 0; f < db.m_nFieldCount; ++f) {
      table->types.push_back(db.GetFieldType(f));
      table->kinds.push_back(cli::KindOf(table->types.back()));
    }
    table->fields = FieldsOf(db);
    table->records = db.GetRecordCount();
    table->declaredId = db.GetIdentity();
    table->schema = argv[1];
    table->name = argv[2];
    // Two tables over one file would each write its own change over the
    // other's at a commit.
    for (const PdbTable* other : table->connection->tables) {
      const bool same = other->schema == table->schema && sqlite3_stricmp(other->name.c_str(), argv[2]) == 0;
      if (!same && other->declaredId == table->declaredId) {
        *error = sqlite3_mprintf("%s is the table %s already: declare a file once", table->path.c_str(),
                                 other->name.c_str());
        return SQLITE_ERROR;
      }
    }
    columns = ColumnList(db);
  } catch (const CFileException& e) {
    *error = sqlite3_mprintf("cannot read %s", e.what());
    return SQLITE_ERROR;
  }
  const int rc = sqlite3_declare_vtab(sql, ("CREATE TABLE x" + columns).c_str());
  if (rc != SQLITE_OK) {
    *error = sqlite3_mprintf("%s", sqlite3_errmsg(sql));
    return rc;
  }
  sqlite3_vtab_config(sql, SQLITE_VTAB_DIRECTONLY);
  // A refused value returns SQLITE_CONSTRAINT before anything changed, so
  // SQLite can take ON CONFLICT IGNORE, FAIL, ABORT and ROLLBACK as given.
  sqlite3_vtab_config(sql, SQLITE_VTAB_CONSTRAINT_SUPPORT, 1);
  table->connection->tables.push_back(table.get());
  *out = &table.release()->base;
  return SQLITE_OK;
}

// Not the same function as Connect, so that the table is never eponymous
// (usable as "pdb" without a CREATE).
int Create(sqlite3* sql, void* aux, int argc, const char* const* argv, sqlite3_vtab** out, char** error) {
  return Connect(sql, aux, argc, argv, out, error);
}

int Disconnect(sqlite3_vtab* vtab) {
  auto* table = reinterpret_cast<PdbTable*>(vtab);
  ClearChange(*table);
  auto& tables = table->connection->tables;
  tables.erase(std::remove(tables.begin(), tables.end(), table), tables.end());
  delete table;
  return SQLITE_OK;
}

// idxNum: which rowid constraints xFilter gets, in this order; or, with
// kColumnEqual, one value of column idxNum >> kColumnShift.
enum : int { kEqual = 1, kLowerOpen = 2, kLower = 4, kUpperOpen = 8, kUpper = 16, kColumnEqual = 32 };
constexpr int kColumnShift = 8;

int BestIndex(sqlite3_vtab* vtab, sqlite3_index_info* info) {
  const PdbTable& table = *reinterpret_cast<PdbTable*>(vtab);
  const double rows = std::max<double>(table.records, 1);
  int equal = -1, lower = -1, upper = -1, lowerBit = 0, upperBit = 0, columnEqual = -1;
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& c = info->aConstraint[i];
    if (!c.usable) continue;
    if (c.iColumn >= 0) {
      // The index holds values as they are: another collation matches others.
      const char* collation = sqlite3_vtab_collation(info, i);
      if (c.op == SQLITE_INDEX_CONSTRAINT_EQ && columnEqual < 0 && table.kinds[static_cast<size_t>(c.iColumn)] != ValueKind::kNone &&
          (!collation || sqlite3_stricmp(collation, "BINARY") == 0)) {
        columnEqual = i;
      }
      continue;
    }
    switch (c.op) {
      case SQLITE_INDEX_CONSTRAINT_EQ: equal = i; break;
      case SQLITE_INDEX_CONSTRAINT_GT: lower = i, lowerBit = kLowerOpen; break;
      case SQLITE_INDEX_CONSTRAINT_GE: lower = i, lowerBit = kLower; break;
      case SQLITE_INDEX_CONSTRAINT_LT: upper = i, upperBit = kUpperOpen; break;
      case SQLITE_INDEX_CONSTRAINT_LE: upper = i, upperBit = kUpper; break;
      default: break;
    }
  }
  // SQLite checks every constraint again (omit stays 0): the rows read here
  // may be more than the constraint allows, never fewer.
  int next = 1;
  if (equal >= 0) {
    info->idxNum = kEqual;
    info->aConstraintUsage[equal].argvIndex = next++;
    info->estimatedCost = 10;
    info->estimatedRows = 1;
    info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
  } else if (columnEqual >= 0) {
    // The index costs one scan of the table per statement; each lookup
    // then a search and the rows it finds (a guess: one in a hundred).
    info->idxNum = kColumnEqual | info->aConstraint[columnEqual].iColumn << kColumnShift;
    info->aConstraintUsage[columnEqual].argvIndex = next++;
    const double found = std::max(1.0, std::ceil(rows / 100));
    info->estimatedRows = static_cast<sqlite3_int64>(found);
    info->estimatedCost = 10 + std::log2(rows) + found * 10;
  } else {
    double share = 1;
    if (lower >= 0) {
      info->idxNum |= lowerBit;
      info->aConstraintUsage[lower].argvIndex = next++;
      share /= 2;
    }
    if (upper >= 0) {
      info->idxNum |= upperBit;
      info->aConstraintUsage[upper].argvIndex = next++;
      share /= 2;
    }
    info->estimatedRows = static_cast<sqlite3_int64>(std::ceil(rows * share));
    info->estimatedCost = 10 + rows * share * 10;
  }
  // Rows come in rowid order in every plan.
  if (info->nOrderBy == 1 && info->aOrderBy[0].iColumn == -1 && !info->aOrderBy[0].desc) info->orderByConsumed = 1;
  return SQLITE_OK;
}

int Open(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
  auto* cursor = new PdbCursor();
  cursor->base = {};
  *out = &cursor->base;
  return SQLITE_OK;
}

int Close(sqlite3_vtab_cursor* cursor) {
  delete &CursorOf(cursor);
  return SQLITE_OK;
}

// A rowid bound: the whole numbers a value allows, widened where the value is
// no number (SQLite's own check then decides).
long LowerBound(sqlite3_value* v, bool open) {
  const int type = sqlite3_value_numeric_type(v);
  if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) return 1;
  const double d = sqlite3_value_double(v);
  if (d < 1) return 1;
  if (d > 70000) return 70000;
  return static_cast<long>(open ? std::floor(d) + 1 : std::ceil(d));
}
long UpperBound(sqlite3_value* v, bool open) {
  const int type = sqlite3_value_numeric_type(v);
  if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) return 70000;
  const double d = sqlite3_value_double(v);
  if (d < 0) return 0;
  if (d > 70000) return 70000;
  return static_cast<long>(open ? std::ceil(d) - 1 : std::floor(d));
}

// Opens the table's file for reading, with the fields it was declared with;
// SQLITE_OK, or the error code with the table's message set.
int OpenDeclared(PdbTable& table, std::shared_ptr<CPDBDatabase>* out) {
  auto db = std::make_shared<CPDBDatabase>();
  const std::string why = OpenDatabaseFile(*db, table.path);
  if (!why.empty()) {
    SetError(&table.base, why);
    return SQLITE_ERROR;
  }
  if (FieldsOf(*db) != table.fields) {
    SetError(&table.base, table.path + "'s fields changed since the table was declared; declare it again");
    return SQLITE_SCHEMA;
  }
  *out = std::move(db);
  return SQLITE_OK;
}

// What the index keys a value by. Equal values (as SQLite compares them,
// a text that reads as a number equal to that number) hash alike: numbers by
// their value to float precision, so that two readings of one text that
// differ in the last digit still meet.
size_t NumberHash(double d) { return std::hash<float>{}(static_cast<float>(d)) * 31 + 1; }

// The number a text is when SQLite gives it a numeric type: blanks around a
// decimal number.
std::optional<double> TextNumber(std::string_view text) {
  constexpr std::string_view kBlank = " \t\n\f\r\v";
  const size_t start = text.find_first_not_of(kBlank);
  if (start == std::string_view::npos) return std::nullopt;
  text = text.substr(start, text.find_last_not_of(kBlank) - start + 1);
  if (text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string_view::npos) return std::nullopt;
  double d = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
  if (end != text.data() + text.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) return text.front() == '-' ? -HUGE_VAL : HUGE_VAL;
  return d;
}

size_t TextHash(std::string_view text) {
  if (const auto number = TextNumber(text)) return NumberHash(*number);
  return std::hash<std::string_view>{}(text);
}

// The hash of a value looked up; nullopt for one nothing equals (NULL, a BLOB).
std::optional<size_t> ProbeHash(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return NumberHash(static_cast<double>(sqlite3_value_int64(v)));
    case SQLITE_FLOAT: return NumberHash(sqlite3_value_double(v));
    case SQLITE_TEXT:
      return TextHash(std::string_view(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                                       static_cast<size_t>(sqlite3_value_bytes(v))));
    default: return std::nullopt;
  }
}

// Field f's value in the record as Column gives it to SQLite: into
// cursor.value (and cursor.utf8); the number itself for a DOUBLE.
Converted RowValue(PdbCursor& cursor, const PdbTable& table, WORD f) {
  const BYTE* end = cursor.record.data() + cursor.record.size();
  const BYTE* value = FieldValueIn(cursor.record.data(), end, f);
  if (table.types[f] == PDB_DOUBLE) {
    // The number itself: its shortest text would read back to it. A NaN
    // goes the way of its text, which SQLite keeps.
    const double number = cli::StoredDouble(value, end);
    if (!std::isnan(number)) {
      Converted c;
      c.type = Converted::kReal;
      c.real = number;
      return c;
    }
  }
  cursor.value.clear();
  cli::AppendValueBytes(value, end, table.types[f], cursor.value);
  return Convert(table.kinds[f], cursor.value, cursor.utf8);
}

void BuildIndex(PdbCursor& cursor, PdbTable& table, int column, long last) {
  ColumnIndex& index = cursor.index;
  index.column = column;
  index.generation = table.generation;
  index.source = cursor.db.get();
  index.entries.clear();
  index.values.clear();
  index.entries.reserve(static_cast<size_t>(last));
  index.values.reserve(static_cast<size_t>(last));
  const auto f = static_cast<WORD>(column);
  for (long row = 1; row <= last; ++row) {
    if (const PendingRow* pending = PendingAt(table, row); pending && pending->deleted) continue;
    ReadRow(table, *cursor.db, row, cursor.record);
    const Converted c = RowValue(cursor, table, f);
    size_t hash = 0;
    switch (c.type) {
      case Converted::kInteger: hash = NumberHash(static_cast<double>(c.integer)); break;
      case Converted::kReal: hash = NumberHash(c.real); break;
      case Converted::kText: hash = TextHash(c.text); break;
      case Converted::kNull: continue;
    }
    index.entries.push_back({hash, row, index.values.size()});
    index.values.push_back({c.type, c.integer, c.real, std::string(c.text)});
  }
  std::sort(index.entries.begin(), index.entries.end(),
            [](const auto& a, const auto& b) { return a.hash != b.hash ? a.hash < b.hash : a.row < b.row; });
  cursor.recordRead = false;
}

bool Deleted(PdbTable& table, long row) {
  const PendingRow* pending = PendingAt(table, row);
  return pending && pending->deleted;
}

// The cursor on its next row that the transaction has not deleted.
void SkipDeleted(PdbCursor& cursor, PdbTable& table) {
  if (cursor.byIndex) {
    while (cursor.hit != cursor.hitEnd && Deleted(table, cursor.hit->row)) ++cursor.hit;
    cursor.row = cursor.hit != cursor.hitEnd ? cursor.hit->row : cursor.last + 1;
    return;
  }
  while (cursor.row <= cursor.last && Deleted(table, cursor.row)) ++cursor.row;
}

int Filter(sqlite3_vtab_cursor* base, int idxNum, const char*, int argc, sqlite3_value** argv) {
  PdbCursor& cursor = CursorOf(base);
  PdbTable& table = TableOf(base);
  cursor.byIndex = false;
  cursor.recordRead = false;
  try {
    // In a change, the file the change holds: the rows' records are its.
    if (table.held) {
      cursor.db = table.held;
    } else if (!cursor.db) {
      if (int rc = OpenDeclared(table, &cursor.db)) return rc;
    }
    long first = 1, last = table.held ? static_cast<long>(table.rows.size()) : cursor.db->GetRecordCount();
    int arg = 0;
    if (idxNum & kColumnEqual) {
      cursor.last = last;
      cursor.byIndex = true;
      const int column = idxNum >> kColumnShift;
      const std::optional<size_t> hash = arg < argc ? ProbeHash(argv[arg]) : std::nullopt;
      if (!hash) {
        cursor.hit = cursor.hitEnd = nullptr;
      } else {
        if (cursor.index.column != column || cursor.index.generation != table.generation ||
            cursor.index.source != cursor.db.get()) {
          BuildIndex(cursor, table, column, last);
        }
        const auto range = std::equal_range(cursor.index.entries.begin(), cursor.index.entries.end(),
                                            ColumnIndex::Entry{*hash, 0, 0},
                                            [](const auto& a, const auto& b) { return a.hash < b.hash; });
        cursor.hit = cursor.index.entries.data() + (range.first - cursor.index.entries.begin());
        cursor.hitEnd = cursor.index.entries.data() + (range.second - cursor.index.entries.begin());
      }
      SkipDeleted(cursor, table);
      return SQLITE_OK;
    }
    if (idxNum & kEqual && arg < argc) {
      sqlite3_value* v = argv[arg++];
      const int type = sqlite3_value_numeric_type(v);
      if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
        const double d = sqlite3_value_double(v);
        if (d == std::floor(d) && d >= 1 && d <= last) {
          first = last = static_cast<long>(d);
        } else {
          first = 1, last = 0;
        }
      }
    }
    if (idxNum & (kLower | kLowerOpen) && arg < argc) first = std::max(first, LowerBound(argv[arg++], idxNum & kLowerOpen));
    if (idxNum & (kUpper | kUpperOpen) && arg < argc) last = std::min(last, UpperBound(argv[arg++], idxNum & kUpperOpen));
    cursor.row = first;
    cursor.last = last;
    SkipDeleted(cursor, table);
  } catch (const CFileException& e) {
    return ReadFailed(&table.base, e);
  }
  return SQLITE_OK;
}

int Eof(sqlite3_vtab_cursor* base) {
  const PdbCursor& cursor = CursorOf(base);
  return cursor.byIndex ? cursor.hit == cursor.hitEnd : cursor.row > cursor.last;
}

int Next(sqlite3_vtab_cursor* base) {
  PdbCursor& cursor = CursorOf(base);
  if (cursor.byIndex) {
    ++cursor.hit;
  } else {
    ++cursor.row;
  }
  SkipDeleted(cursor, TableOf(base));
  cursor.recordRead = false;
  if (Eof(base) && cursor.db) {
    // The scan's end: every row it gave came from the file it opened.
    try {
      cursor.db->ConfirmUnchanged();
    } catch (const CFileException& e) {
      return ReadFailed(&TableOf(base).base, e);
    }
  }
  return SQLITE_OK;
}

int Column(sqlite3_vtab_cursor* base, sqlite3_context* context, int column) {
  PdbCursor& cursor = CursorOf(base);
  PdbTable& table = TableOf(base);
  // An UPDATE that does not set this field keeps its stored bytes: it need
  // not be read.
  if (sqlite3_vtab_nochange(context)) return SQLITE_OK;
  Converted c;
  try {
    if (cursor.byIndex && column == cursor.index.column) {
      const ColumnIndex::Value& v = cursor.index.values[cursor.hit->value];
      c.type = static_cast<decltype(c.type)>(v.type);
      c.integer = v.integer;
      c.real = v.real;
      c.text = v.text;
    } else {
      // A changed record reads as it will be stored, so that a WHERE picks
      // the same rows before the commit as after it.
      if (!cursor.recordRead) {
        ReadRow(table, *cursor.db, cursor.row, cursor.record);
        cursor.recordRead = true;
      }
      c = RowValue(cursor, table, static_cast<WORD>(column));
    }
  } catch (const CFileException& e) {
    return ReadFailed(&table.base, e);
  }
  ResultConverted(context, c);
  return SQLITE_OK;
}

int Rowid(sqlite3_vtab_cursor* base, sqlite3_int64* rowid) {
  *rowid = CursorOf(base).row;
  return SQLITE_OK;
}

// The statement's value for field f as text for the value rules; "" for
// NULL. false, with *why, when it cannot be stored at all.
bool ValueText(sqlite3_value* v, std::string& text, std::string* why) {
  text.clear();
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return true;
    case SQLITE_INTEGER: text = std::to_string(sqlite3_value_int64(v)); return true;
    case SQLITE_FLOAT: {
      char buf[32];
      text.assign(buf, std::to_chars(buf, buf + sizeof buf, sqlite3_value_double(v)).ptr);
      return true;
    }
    case SQLITE_TEXT: {
      text.assign(reinterpret_cast<const char*>(sqlite3_value_text(v)), static_cast<size_t>(sqlite3_value_bytes(v)));
      if (CString::FromUtf8Exact(text)) return true;
      *why = "not UTF-8 text";
      return false;
    }
    default: *why = "a BLOB cannot be stored"; return false;
  }
}

// Takes the transaction's first change: the file held for reading, every
// record pending as it is.
int BeginChange(PdbTable& table) {
  if (table.held) return SQLITE_OK;
  std::shared_ptr<CPDBDatabase> db;
  if (int rc = OpenDeclared(table, &db)) return rc;
  // The writers' lock from the first change: another change waits for the
  // transaction instead of landing in it.
  if (!db->HoldForChange()) {
    SetError(&table.base, "cannot change " + table.path + ": " + db->GetChangeNote());
    return SQLITE_BUSY;
  }
  table.heldVersion = db->GetVersion();
  // As many as a table can hold: rows added are never moved.
  table.rows.reserve(size_t{pdb::kMaxRecordsBeforeAppend} + 1);
  table.rows.assign(db->GetRecordCount(), PendingRow());
  for (size_t r = 0; r < table.rows.size(); ++r) table.rows[r].from = static_cast<LONG>(r);
  table.fileRows = table.rows.size();
  table.deleted = 0;
  table.held = std::move(db);
  table.connection->changing.push_back(&table);
  return SQLITE_OK;
}

// The new content of the row at slot (its number - 1) from the statement's
// values argv[0 .. fields): checked and built as import checks and builds a
// row, and put in the scratch file; "" or why not ("field NAME: ...").
std::string BuildRow(PdbTable& table, size_t slot, sqlite3_value** argv, PendingRow& row) {
  CPDBDatabase& db = *table.held;
  const auto fields = static_cast<WORD>(table.types.size());
  std::vector<FieldValue>& values = table.values;  // each field is set below
  values.resize(fields);
  std::string text, why;
  auto fieldError = [&](WORD f, const std::string& reason) {
    return "row " + std::to_string(slot + 1) + ", field " + db.GetFieldName(f).ToUtf8() + ": " + reason;
  };
  bool recordRead = false;
  for (WORD f = 0; f < fields; ++f) {
    sqlite3_value* v = argv[f];
    if ((row.changed || row.from >= 0) && sqlite3_value_nochange(v)) {
      // A field this statement does not set keeps what the transaction gave it.
      if (!recordRead) {
        ReadRow(table, db, static_cast<long>(slot + 1), table.record);
        recordRead = true;
      }
      const BYTE* end = table.record.data() + table.record.size();
      StoredValueBytesIn(FieldValueIn(table.record.data(), end, f), end, table.types[f], values[f].kept);
      continue;
    }
    if (!ValueText(v, text, &why)) return fieldError(f, why);
    // A stored text ends at its first NUL: what follows would be lost.
    if (text.find('\0') != std::string::npos) return fieldError(f, "a NUL character cannot be stored");
    const WORD type = table.types[f];
    // As import takes a value: a plain one straight to its bytes.
    if (!cli::IsPlainText(text) || !PlainValueBytes(db, f, text, ValueForms::kExport, values[f].kept)) {
      if (!cli::ParseValue(type, text, values[f])) return fieldError(f, cli::Expected(type));
    }
  }
  const int bad = CheckAndBuildRecord(db, values, ValueForms::kExport, table.built);
  if (bad == kRecordTooLarge) {
    return "row " + std::to_string(slot + 1) + ": the record would be larger than a record can be (64 KB)";
  }
  if (bad >= 0) {
    const auto f = static_cast<WORD>(bad);
    return fieldError(f, cli::Refusal(db, f, values[f], ValueForms::kExport));
  }
  row.at = table.scratch.Append(table.built.data(), table.built.size());
  row.size = static_cast<DWORD>(table.built.size());
  row.changed = true;
  return "";
}

// Every refusal of a row is SQLITE_CONSTRAINT, returned before anything
// changed: ON CONFLICT then decides what becomes of the statement.
int Update(sqlite3_vtab* vtab, int argc, sqlite3_value** argv, sqlite3_int64* rowid) {
  PdbTable& table = *reinterpret_cast<PdbTable*>(vtab);
  try {
    if (int rc = BeginChange(table)) return rc;
    const bool inserting = sqlite3_value_type(argv[0]) == SQLITE_NULL;
    if (argc == 1 || !inserting) {
      const sqlite3_int64 old = sqlite3_value_int64(argv[0]);
      if (old < 1 || static_cast<size_t>(old) > table.rows.size() || table.rows[static_cast<size_t>(old - 1)].deleted) {
        SetError(vtab, "no record " + std::to_string(old));
        return SQLITE_ERROR;
      }
      const auto slot = static_cast<size_t>(old - 1);
      if (argc > 1 && (sqlite3_value_type(argv[1]) != SQLITE_INTEGER || sqlite3_value_int64(argv[1]) != old)) {
        SetError(vtab, "a record's number is its place in the file: rowid cannot be set");
        return SQLITE_CONSTRAINT;
      }
      PendingRow row = table.rows[slot];
      if (argc == 1) {
        row.deleted = true;
        ++table.deleted;
      } else if (std::string why = BuildRow(table, slot, argv + 2, row); !why.empty()) {
        SetError(vtab, why);
        return SQLITE_CONSTRAINT;
      }
      table.undo.push_back({slot, table.rows[slot]});
      table.rows[slot] = row;
      ++table.generation;
      return SQLITE_OK;
    }
    const size_t slot = table.rows.size();
    if (sqlite3_value_type(argv[1]) != SQLITE_NULL &&
        (sqlite3_value_type(argv[1]) != SQLITE_INTEGER || sqlite3_value_int64(argv[1]) != static_cast<sqlite3_int64>(slot + 1))) {
      SetError(vtab, "a record's number is its place in the file: a new record is number " + std::to_string(slot + 1));
      return SQLITE_CONSTRAINT;
    }
    const size_t live = table.rows.size() - table.deleted;
    if (live >= size_t{pdb::kMaxRecordsBeforeAppend} + 1) {
      SetError(vtab, table.path + " is full (" + std::to_string(live) + " records)");
      return SQLITE_FULL;
    }
    PendingRow row;
    if (std::string why = BuildRow(table, slot, argv + 2, row); !why.empty()) {
      SetError(vtab, why);
      return SQLITE_CONSTRAINT;
    }
    table.rows.push_back(row);
    ++table.generation;
    *rowid = static_cast<sqlite3_int64>(slot + 1);
    return SQLITE_OK;
  } catch (const CFileException& e) {
    return ReadFailed(vtab, e);
  }
}

void UndoTo(PdbTable& table, PdbTable::Mark mark) {
  if (mark.rows == PdbTable::kFileRows) mark.rows = table.fileRows;
  while (table.undo.size() > mark.undo) {
    const PdbTable::Undo& u = table.undo.back();
    if (u.slot < mark.rows) {
      table.deleted -= table.rows[u.slot].deleted;
      table.deleted += u.before.deleted;
      table.rows[u.slot] = u.before;
    }
    table.undo.pop_back();
  }
  for (size_t slot = mark.rows; slot < table.rows.size(); ++slot) table.deleted -= table.rows[slot].deleted;
  table.rows.resize(std::min(mark.rows, table.rows.size()));
  ++table.generation;
}

// Whether the transaction has anything to write.
bool Changed(const PdbTable& table) { return !table.undo.empty() || table.rows.size() != table.fileRows; }

int Begin(sqlite3_vtab*) { return SQLITE_OK; }

// Takes the file back for reading after a commit could not have it: still
// the version the transaction read, or the transaction cannot be committed.
int Rehold(PdbTable& table) {
  table.writer.reset();
  if (table.held) return SQLITE_OK;
  std::shared_ptr<CPDBDatabase> db;
  const int rc = OpenDeclared(table, &db);
  if (rc == SQLITE_OK && db->GetVersion() == table.heldVersion && db->HoldForChange()) {
    table.held = std::move(db);
    return SQLITE_OK;
  }
  SetError(&table.base, table.path + " was changed by someone else during this transaction; nothing was changed");
  return SQLITE_ERROR;
}

// Readies one table's change: the file open for writing (waiting, as every
// change does, for another one to end) and still the one first read. When
// it is busy, the transaction keeps the file and its changes for another
// COMMIT (SQLITE_BUSY).
int Ready(PdbTable& table) {
  if (table.writer || !table.held) return SQLITE_OK;
  table.held.reset();  // a writer needs the file to itself
  auto db = std::make_unique<CPDBDatabase>();
  CFileException error;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(pdb::kChangeWaitMs);
  while (!db->OpenDatabase(CString::FromHostName(table.path), CFile::modeReadWrite, &error)) {
    if (error.m_lOsError != EBUSY || std::chrono::steady_clock::now() >= deadline) {
      if (int rc = Rehold(table)) return rc;
      if (error.m_lOsError != EBUSY) {
        SetError(&table.base, std::string("cannot open ") + error.what() + "; nothing was changed");
        return SQLITE_CANTOPEN;
      }
      SetError(&table.base, std::string("cannot open ") + error.what() +
                                "; nothing was changed yet: COMMIT again, or ROLLBACK");
      return SQLITE_BUSY;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!db->HasSchema() || db->GetVersion() != table.heldVersion) {
    SetError(&table.base, table.path + " was changed by someone else during this transaction; nothing was changed");
    return SQLITE_ERROR;
  }
  // The writers' lock from here to the commit's end; the rewrite checks the
  // version read once more under it.
  if (!db->HoldForChange()) {
    SetError(&table.base, db->GetChangeNote() + (db->WasChangedByAnother() ? "" : "; nothing was changed"));
    return SQLITE_BUSY;
  }
  table.writer = std::move(db);
  return SQLITE_OK;
}

// Writes one table's change in one journaled rebuild. Every table of the
// connection is readied first, so that a file that is busy or changed leaves
// all of them as they were.
int Sync(sqlite3_vtab* vtab) {
  PdbTable& table = *reinterpret_cast<PdbTable*>(vtab);
  if (!table.held && !table.writer) return SQLITE_OK;
  try {
    for (PdbTable* other : std::vector<PdbTable*>(table.connection->changing)) {
      // Nothing to write: the hold is let go at the end.
      if (!Changed(*other)) continue;
      if (int rc = Ready(*other)) {
        if (other != &table) SetError(&table.base, other->base.zErrMsg ? other->base.zErrMsg : "cannot change");
        for (PdbTable* ready : table.connection->changing) {
          if (ready->writer && Rehold(*ready) != SQLITE_OK) rc = SQLITE_ERROR;
        }
        return rc;
      }
    }
    if (!Changed(table) || table.written) return SQLITE_OK;
    std::vector<CPDBDatabase::RecordPiece> pieces;
    pieces.reserve(table.rows.size() - table.deleted);
    for (const PendingRow& row : table.rows) {
      if (row.deleted) continue;
      if (row.changed) {
        pieces.push_back({-1, nullptr, row.size, row.at, row.from});
      } else {
        pieces.push_back({row.from, nullptr, 0, 0});
      }
    }
    if (!table.writer->RewriteRecords(pieces, &table.scratch.File())) {
      SetError(vtab, table.writer->WasChangedByAnother()
                         ? table.writer->GetChangeNote()
                         : table.path + ": the change cannot be made: " + table.writer->GetRefusalReason() +
                               "; nothing was changed");
      return SQLITE_ERROR;
    }
    table.written = true;
  } catch (const CFileException& e) {
    SetError(vtab, std::string("cannot change ") + e.what() + "; nothing was changed");
    return SQLITE_IOERR;
  }
  return SQLITE_OK;
}

int Commit(sqlite3_vtab* vtab) {
  ClearChange(*reinterpret_cast<PdbTable*>(vtab));
  return SQLITE_OK;
}

int Rollback(sqlite3_vtab* vtab) {
  ClearChange(*reinterpret_cast<PdbTable*>(vtab));
  return SQLITE_OK;
}

int Savepoint(sqlite3_vtab* vtab, int i) {
  PdbTable& table = *reinterpret_cast<PdbTable*>(vtab);
  if (i < 0) return SQLITE_OK;
  const PdbTable::Mark now{table.undo.size(), table.held ? table.rows.size() : PdbTable::kFileRows};
  table.savepoints.resize(static_cast<size_t>(i) + 1, now);
  table.savepoints[static_cast<size_t>(i)] = now;
  return SQLITE_OK;
}

int Release(sqlite3_vtab* vtab, int i) {
  PdbTable& table = *reinterpret_cast<PdbTable*>(vtab);
  if (i >= 0 && static_cast<size_t>(i) < table.savepoints.size()) table.savepoints.resize(static_cast<size_t>(i));
  return SQLITE_OK;
}

// -1 is the savepoint that began the transaction: back to its start.
int RollbackTo(sqlite3_vtab* vtab, int i) {
  PdbTable& table = *reinterpret_cast<PdbTable*>(vtab);
  if (i < 0) {
    UndoTo(table, {0, table.fileRows});
    table.savepoints.clear();
  } else if (static_cast<size_t>(i) < table.savepoints.size()) {
    UndoTo(table, table.savepoints[static_cast<size_t>(i)]);
    table.savepoints.resize(static_cast<size_t>(i) + 1);
  }
  return SQLITE_OK;
}

const sqlite3_module kModule = {
    /* iVersion */ 3,
    /* xCreate */ Create,
    /* xConnect */ Connect,
    /* xBestIndex */ BestIndex,
    /* xDisconnect */ Disconnect,
    /* xDestroy */ Disconnect,
    /* xOpen */ Open,
    /* xClose */ Close,
    /* xFilter */ Filter,
    /* xNext */ Next,
    /* xEof */ Eof,
    /* xColumn */ Column,
    /* xRowid */ Rowid,
    /* xUpdate */ Update,
    /* xBegin */ Begin,
    /* xSync */ Sync,
    /* xCommit */ Commit,
    /* xRollback */ Rollback,
    /* xFindFunction */ nullptr,
    /* xRename */ nullptr,
    /* xSavepoint */ Savepoint,
    /* xRelease */ Release,
    /* xRollbackTo */ RollbackTo,
    /* xShadowName */ nullptr,
};

}  // namespace

int RegisterPdbModule(sqlite3* sql) {
  return sqlite3_create_module_v2(sql, "pdb", &kModule, new Connection(),
                                  [](void* connection) { delete static_cast<Connection*>(connection); });
}

std::string DeclarePdbTable(const std::string& table, const std::string& path) {
  std::string literal = "'";
  for (char c : path) {
    if (c == '\'') literal += '\'';
    literal += c;
  }
  return "CREATE VIRTUAL TABLE " + QuoteIdentifier(table) + " USING pdb(" + literal + "')";
}

}  // namespace qsql

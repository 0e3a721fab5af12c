#include "sqlite/pdb_module.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "engine/coding.h"
#include "engine/pdb_database.h"
#include "engine/record_builder.h"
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
    if (error.m_lOsError != EBUSY || std::chrono::steady_clock::now() >= deadline) {
      return std::string("cannot open ") + error.what();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!db.HasSchema()) {
    db.CloseDatabase();
    return path + ": not a Quorva database";
  }
  return "";
}

// A record of the table as the transaction has it so far. Its number (rowid)
// is its place in the list, which holds still until the commit: a deleted
// record leaves a gap, an inserted one goes after the last.
struct PendingRow {
  LONG from = -1;  // the record of the file it was, -1 for a new one
  bool deleted = false;
  bool changed = false;     // bytes hold its new content
  std::vector<BYTE> bytes;  // the record as it will be stored; reads inside the transaction see it so
};

// Field f's stored value in a pending row's record: values lie one after
// the other in field order, each from its offset to the next one's.
std::vector<BYTE> PendingValue(const PendingRow& row, WORD f, WORD fields) {
  const size_t start = pdb::GetWord(row.bytes.data() + 2 * f);
  const size_t end = f + 1 < fields ? pdb::GetWord(row.bytes.data() + 2 * (f + 1)) : row.bytes.size();
  if (start > end || end > row.bytes.size()) return {};
  return std::vector<BYTE>(row.bytes.begin() + static_cast<std::ptrdiff_t>(start),
                           row.bytes.begin() + static_cast<std::ptrdiff_t>(end));
}

struct PdbTable;

// What one connection's tables share: the ones with changes to commit.
struct Connection {
  std::vector<PdbTable*> changing;
};

struct PdbTable {
  sqlite3_vtab base;  // first: SQLite hands this back
  Connection* connection = nullptr;
  std::string path;
  std::vector<WORD> types;
  std::vector<ValueKind> kinds;
  WORD records = 0;  // when declared: for the planner's estimates only

  // From the transaction's first change to its end: the file held open for
  // reading (no other process changes it meanwhile), the table as the
  // transaction has it, and how to undo each change back to a savepoint.
  std::unique_ptr<CPDBDatabase> held;
  platform::FileId heldId;
  ULONGLONG heldLength = 0;
  std::vector<PendingRow> rows;
  struct Undo {
    size_t slot;
    PendingRow before;
    bool appended;
  };
  std::vector<Undo> undo;
  std::vector<size_t> savepoints;  // undo's size at savepoint i
  // At the commit: the file open for writing, its change checked and ready.
  std::unique_ptr<CPDBDatabase> writer;
  bool written = false;
  // BuildRow's values and the record it keeps values of, kept from row to
  // row for their storage.
  std::vector<FieldValue> values;
  std::vector<BYTE> record;
};

struct PdbCursor {
  sqlite3_vtab_cursor base;  // first
  std::unique_ptr<CPDBDatabase> db;
  long row = 0, last = 0;  // record numbers from 1; past the end when row > last
  std::vector<BYTE> record;  // the file's record it reads, read when a column is asked for
  bool recordRead = false;
  std::string value, utf8;
};

// The pending row behind the cursor's row; nullptr outside a change.
PendingRow* PendingAt(PdbTable& table, long row) {
  if (!table.held || row < 1 || static_cast<size_t>(row) > table.rows.size()) return nullptr;
  return &table.rows[static_cast<size_t>(row - 1)];
}

void ClearChange(PdbTable& table) {
  table.writer.reset();
  table.held.reset();
  table.rows.clear();
  table.rows.shrink_to_fit();
  table.undo.clear();
  table.savepoints.clear();
  table.written = false;
  auto& changing = table.connection->changing;
  changing.erase(std::remove(changing.begin(), changing.end(), &table), changing.end());
}

PdbTable& TableOf(sqlite3_vtab_cursor* cursor) { return *reinterpret_cast<PdbTable*>(cursor->pVtab); }
PdbCursor& CursorOf(sqlite3_vtab_cursor* cursor) { return *reinterpret_cast<PdbCursor*>(cursor); }

void SetError(sqlite3_vtab* table, const std::string& message) {
  sqlite3_free(table->zErrMsg);
  table->zErrMsg = sqlite3_mprintf("%s", message.c_str());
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
    for (WORD f = 0; f < db.m_nFieldCount; ++f) {
      table->types.push_back(db.GetFieldType(f));
      table->kinds.push_back(cli::KindOf(table->types.back()));
    }
    table->records = db.GetRecordCount();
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
  delete table;
  return SQLITE_OK;
}

// idxNum: which rowid constraints xFilter gets, in this order.
enum : int { kEqual = 1, kLowerOpen = 2, kLower = 4, kUpperOpen = 8, kUpper = 16 };

int BestIndex(sqlite3_vtab* vtab, sqlite3_index_info* info) {
  const double rows = std::max<double>(reinterpret_cast<PdbTable*>(vtab)->records, 1);
  int equal = -1, lower = -1, upper = -1, lowerBit = 0, upperBit = 0;
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& c = info->aConstraint[i];
    if (!c.usable || c.iColumn != -1) continue;
    switch (c.op) {
      case SQLITE_INDEX_CONSTRAINT_EQ: equal = i; break;
      case SQLITE_INDEX_CONSTRAINT_GT: lower = i, lowerBit = kLowerOpen; break;
      case SQLITE_INDEX_CONSTRAINT_GE: lower = i, lowerBit = kLower; break;
      case SQLITE_INDEX_CONSTRAINT_LT: upper = i, upperBit = kUpperOpen; break;
      case SQLITE_INDEX_CONSTRAINT_LE: upper = i, upperBit = kUpper; break;
      default: break;
    }
  }
  // SQLite checks every constraint again (omit stays 0): the bounds read
  // here may be wider than the constraint, never narrower.
  int next = 1;
  if (equal >= 0) {
    info->idxNum = kEqual;
    info->aConstraintUsage[equal].argvIndex = next++;
    info->estimatedCost = 10;
    info->estimatedRows = 1;
    info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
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
int OpenDeclared(PdbTable& table, std::unique_ptr<CPDBDatabase>* out) {
  auto db = std::make_unique<CPDBDatabase>();
  const std::string why = OpenDatabaseFile(*db, table.path);
  if (!why.empty()) {
    SetError(&table.base, why);
    return SQLITE_ERROR;
  }
  if (db->m_nFieldCount != table.types.size()) {
    SetError(&table.base, table.path + ": its fields changed since the table was declared; declare it again");
    return SQLITE_SCHEMA;
  }
  *out = std::move(db);
  return SQLITE_OK;
}

int Filter(sqlite3_vtab_cursor* base, int idxNum, const char*, int argc, sqlite3_value** argv) {
  PdbCursor& cursor = CursorOf(base);
  PdbTable& table = TableOf(base);
  try {
    if (!cursor.db) {
      if (int rc = OpenDeclared(table, &cursor.db)) return rc;
    }
  } catch (const CFileException& e) {
    SetError(&table.base, std::string("cannot read ") + e.what());
    return SQLITE_IOERR;
  }
  long first = 1, last = table.held ? static_cast<long>(table.rows.size()) : cursor.db->GetRecordCount();
  int arg = 0;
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
  cursor.recordRead = false;
  // Records the transaction deleted are gaps.
  while (cursor.row <= cursor.last && PendingAt(table, cursor.row) && PendingAt(table, cursor.row)->deleted) ++cursor.row;
  return SQLITE_OK;
}

int Next(sqlite3_vtab_cursor* base) {
  PdbCursor& cursor = CursorOf(base);
  PdbTable& table = TableOf(base);
  do {
    ++cursor.row;
  } while (cursor.row <= cursor.last && PendingAt(table, cursor.row) && PendingAt(table, cursor.row)->deleted);
  cursor.recordRead = false;
  return SQLITE_OK;
}

int Eof(sqlite3_vtab_cursor* base) {
  const PdbCursor& cursor = CursorOf(base);
  return cursor.row > cursor.last;
}

int Column(sqlite3_vtab_cursor* base, sqlite3_context* context, int column) {
  PdbCursor& cursor = CursorOf(base);
  PdbTable& table = TableOf(base);
  const auto f = static_cast<WORD>(column);
  long record = cursor.row;  // the file's record, from 1
  if (const PendingRow* row = PendingAt(table, cursor.row)) {
    if (row->changed) {
      if (sqlite3_vtab_nochange(context)) return SQLITE_OK;
      // As it will be stored, so that a WHERE picks the same rows before
      // the commit as after it.
      const std::vector<BYTE> value = PendingValue(*row, f, static_cast<WORD>(table.types.size()));
      cursor.value.clear();
      cli::AppendValueBytes(value.data(), value.data() + value.size(), table.types[f], cursor.value);
      if (table.kinds[f] == ValueKind::kNone) {
        sqlite3_result_null(context);
      } else {
        ResultValue(context, table.kinds[f], cursor.value, cursor.utf8);
      }
      return SQLITE_OK;
    }
    record = row->from + 1;
  }
  // An UPDATE that does not set this field keeps its stored bytes: it need
  // not be read.
  if (sqlite3_vtab_nochange(context)) return SQLITE_OK;
  try {
    if (!cursor.recordRead) {
      cursor.db->ReadRecordBytes(static_cast<WORD>(record - 1), cursor.record);
      cursor.recordRead = true;
    }
    const BYTE* end = cursor.record.data() + cursor.record.size();
    const BYTE* value = FieldValueIn(cursor.record.data(), end, f);
    if (table.types[f] == PDB_DOUBLE) {
      // The number itself: its shortest text would read back to it. A NaN
      // goes the way of its text, which SQLite keeps.
      const double number = cli::StoredDouble(value, end);
      if (!std::isnan(number)) {
        sqlite3_result_double(context, number);
        return SQLITE_OK;
      }
    }
    cursor.value.clear();
    cli::AppendValueBytes(value, end, table.types[f], cursor.value);
  } catch (const CFileException& e) {
    SetError(&table.base, std::string("cannot read ") + e.what());
    return SQLITE_IOERR;
  }
  if (table.kinds[f] == ValueKind::kNone) {
    sqlite3_result_null(context);
  } else {
    ResultValue(context, table.kinds[f], cursor.value, cursor.utf8);
  }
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
  std::unique_ptr<CPDBDatabase> db;
  if (int rc = OpenDeclared(table, &db)) return rc;
  table.heldId = db->GetIdentity();
  table.heldLength = db->GetLength();
  table.rows.assign(db->GetRecordCount(), PendingRow());
  for (size_t r = 0; r < table.rows.size(); ++r) table.rows[r].from = static_cast<LONG>(r);
  table.held = std::move(db);
  table.connection->changing.push_back(&table);
  return SQLITE_OK;
}

// The new content of the row at slot (its number - 1) from the statement's
// values argv[0 .. fields): checked and built as import checks and builds a
// row; "" or why not ("field NAME: ...").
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
      if (row.changed) {
        values[f].kept = PendingValue(row, f, fields);
        continue;
      }
      if (!recordRead) {
        db.ReadRecordBytes(static_cast<WORD>(row.from), table.record);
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
  const int bad = CheckAndBuildRecord(db, values, ValueForms::kExport, row.bytes);
  if (bad == kRecordTooLarge) {
    return "row " + std::to_string(slot + 1) + ": the record would be larger than a record can be (64 KB)";
  }
  if (bad >= 0) {
    const auto f = static_cast<WORD>(bad);
    return fieldError(f, cli::Refusal(db, f, values[f], ValueForms::kExport));
  }
  row.changed = true;
  return "";
}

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
      } else if (std::string why = BuildRow(table, slot, argv + 2, row); !why.empty()) {
        SetError(vtab, why);
        return SQLITE_CONSTRAINT;
      }
      table.undo.push_back({slot, std::move(table.rows[slot]), false});
      table.rows[slot] = std::move(row);
      return SQLITE_OK;
    }
    const size_t slot = table.rows.size();
    if (sqlite3_value_type(argv[1]) != SQLITE_NULL &&
        (sqlite3_value_type(argv[1]) != SQLITE_INTEGER || sqlite3_value_int64(argv[1]) != static_cast<sqlite3_int64>(slot + 1))) {
      SetError(vtab, "a record's number is its place in the file: a new record is number " + std::to_string(slot + 1));
      return SQLITE_CONSTRAINT;
    }
    PendingRow row;
    if (std::string why = BuildRow(table, slot, argv + 2, row); !why.empty()) {
      SetError(vtab, why);
      return SQLITE_CONSTRAINT;
    }
    size_t live = 0;
    for (const PendingRow& r : table.rows) live += !r.deleted;
    if (live >= size_t{pdb::kMaxRecordsBeforeAppend} + 1) {
      SetError(vtab, table.path + " is full (" + std::to_string(live) + " records)");
      return SQLITE_FULL;
    }
    table.rows.push_back(std::move(row));
    table.undo.push_back({slot, PendingRow(), true});
    *rowid = static_cast<sqlite3_int64>(slot + 1);
    return SQLITE_OK;
  } catch (const CFileException& e) {
    SetError(vtab, std::string("cannot read ") + e.what());
    return SQLITE_IOERR;
  }
}

void UndoTo(PdbTable& table, size_t mark) {
  while (table.undo.size() > mark) {
    PdbTable::Undo& u = table.undo.back();
    if (u.appended) {
      table.rows.pop_back();
    } else {
      table.rows[u.slot] = std::move(u.before);
    }
    table.undo.pop_back();
  }
}

int Begin(sqlite3_vtab*) { return SQLITE_OK; }

// Readies one table's change: the file open for writing (waiting, as every
// change does, for another one to end) and still the one first read.
int Ready(PdbTable& table) {
  if (table.writer || !table.held) return SQLITE_OK;
  table.held.reset();  // a writer needs the file to itself
  auto db = std::make_unique<CPDBDatabase>();
  CFileException error;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(pdb::kChangeWaitMs);
  while (!db->OpenDatabase(CString::FromHostName(table.path), CFile::modeReadWrite, &error)) {
    if (error.m_lOsError != EBUSY || std::chrono::steady_clock::now() >= deadline) {
      SetError(&table.base, std::string("cannot open ") + error.what() + "; nothing was changed");
      return error.m_lOsError == EBUSY ? SQLITE_BUSY : SQLITE_CANTOPEN;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const platform::FileId id = db->GetIdentity();
  if (!db->HasSchema() || std::memcmp(&id, &table.heldId, sizeof id) != 0 || db->GetLength() != table.heldLength) {
    SetError(&table.base, table.path + " was changed by someone else during this transaction; nothing was changed");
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
      if (int rc = Ready(*other)) {
        if (other != &table) SetError(&table.base, other->base.zErrMsg ? other->base.zErrMsg : "cannot change");
        return rc;
      }
    }
    std::vector<CPDBDatabase::RecordPiece> pieces;
    pieces.reserve(table.rows.size());
    for (const PendingRow& row : table.rows) {
      if (row.deleted) continue;
      if (row.changed) {
        pieces.push_back({-1, row.bytes.data(), static_cast<DWORD>(row.bytes.size())});
      } else {
        pieces.push_back({row.from, nullptr, 0});
      }
    }
    if (!table.writer->RewriteRecords(pieces)) {
      SetError(vtab, table.path + ": the change cannot be made: " + table.writer->GetRefusalReason() +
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
  table.savepoints.resize(static_cast<size_t>(i) + 1, table.undo.size());
  table.savepoints[static_cast<size_t>(i)] = table.undo.size();
  return SQLITE_OK;
}

int Release(sqlite3_vtab* vtab, int i) {
  PdbTable& table = *reinterpret_cast<PdbTable*>(vtab);
  if (static_cast<size_t>(i) < table.savepoints.size()) table.savepoints.resize(static_cast<size_t>(i));
  return SQLITE_OK;
}

int RollbackTo(sqlite3_vtab* vtab, int i) {
  PdbTable& table = *reinterpret_cast<PdbTable*>(vtab);
  if (static_cast<size_t>(i) < table.savepoints.size()) {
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

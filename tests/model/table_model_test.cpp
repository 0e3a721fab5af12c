// A plain model of one table, a list of records of stored values, run side
// by side with the program on a real file: random sequences of add, set,
// delete, import of a few rows, create --force, and SQL INSERT, UPDATE and
// DELETE through the `pdb` module (by `sql --write`, or in this process as
// any program that loads the module, with transactions that commit or roll
// back). After every command the file holds exactly the model's records and
// dump reads it; a refused command changes neither. After a refusal or a
// rollback the same connection writes once more, and a change by the
// command line leaves the whole file as that change alone makes it: every
// other entry's attribute and unique-ID bytes, the header's dates and the
// sort-info block kept.
//
// Each command is a class of its own. The browser's sort and undo have their
// own model (browser_model_test.cpp): the browser holds the file while it is
// open.
#include <gtest/gtest.h>
#include <rapidcheck/gtest.h>
#include <rapidcheck/state.h>

#include <set>

#include "cli/every_type.h"
#include "model_support.h"
#include "sql_support.h"
#include "support/test_device.h"

using namespace model;
using testing_pdb::Record;

namespace {

const char kHeader[] = "Name,Price,Active,Born,Alarm,Stamp\r\n";

// A record as its values, one per field.
using Row = std::vector<Bytes>;

struct TableModel {
  std::vector<Row> rows;
};

struct Table {
  TestDevice device{NoSyncFileSystem::Get()};
  std::string path = device.Documents("t.pdb");
  Bytes last;  // the file as the last command left it

  void Create(bool force) {
    std::vector<std::string> args = {"create"};
    if (force) args.push_back("--force");
    args.push_back(path);
    args.insert(args.end(), kColumns.begin(), kColumns.end());
    const CliRun run = RunCli(args);
    RC_ASSERT(run.status == 0);
    last = ReadFileBytes(path);
  }
};

// A value each field takes, so that most rows are stored.
rc::Gen<std::string> ValidCell(unsigned type) {
  switch (type) {
    case PDB_TEXT:
      return rc::gen::map(
          rc::gen::container<std::vector<int>>(rc::gen::weightedOneOf<int>({{8, rc::gen::inRange(0x20, 0x7F)},
                                                                            {2, rc::gen::inRange(0xA0, 0x100)},
                                                                            {1, rc::gen::element<int>('\r', '\n')}})),
          [](const std::vector<int>& cps) {
            std::string s;
            for (size_t i = 0; i < cps.size() && i < 12; ++i) AppendUtf8(s, static_cast<char32_t>(cps[i]));
            return s;
          });
    case PDB_DOUBLE:
      return rc::gen::map(rc::gen::inRange(-100000, 100000),
                          [](int v) { return Format("%d.%02d", v / 100, std::abs(v % 100)); });
    case PDB_BOOLEAN: return rc::gen::element<std::string>("TRUE", "FALSE", "1", "0", "true");
    case PDB_DATE:
      return rc::gen::apply([](int y, int m, int d) { return Format("%04d-%02d-%02d", y, m, d); },
                            rc::gen::inRange(1904, 2032), rc::gen::inRange(1, 13), rc::gen::inRange(1, 29));
    case PDB_TIME:
      return rc::gen::apply([](int h, int m) { return Format("%02d:%02d", h, m); }, rc::gen::inRange(0, 24),
                            rc::gen::inRange(0, 60));
    default:
      return rc::gen::apply([](int y, int mo, int d, int h, int mi,
                               int sec) { return Format("%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, sec); },
                            rc::gen::inRange(100, 10000), rc::gen::inRange(1, 13), rc::gen::inRange(1, 29),
                            rc::gen::inRange(0, 24), rc::gen::inRange(0, 60), rc::gen::inRange(0, 60));
  }
}

// A row of cells: mostly values the fields take, now and then any value the
// generators of every type's edges make.
rc::Gen<std::vector<std::string>> RowCells(bool noNul) {
  std::vector<rc::Gen<std::string>> gens;
  for (const FieldSpec& f : kFields) {
    rc::Gen<std::string> any = f.type == PDB_TEXT ? rc::gen::resize(100, TextCell(12)) : CellFor(f);
    gens.push_back(rc::gen::weightedOneOf<std::string>({{12, rc::gen::resize(100, ValidCell(f.type))}, {1, any}}));
  }
  return rc::gen::exec([gens, noNul] {
    std::vector<std::string> cells;
    for (const auto& g : gens) {
      std::string c = *g;
      if (noNul) c.erase(std::remove(c.begin(), c.end(), '\0'), c.end());  // an argument holds none
      cells.push_back(c);
    }
    return cells;
  });
}

// The record the row makes, or nullopt when a cell is refused.
std::optional<Row> RowRecord(const std::vector<std::string>& cells, Entry entry) {
  Row values;
  for (size_t f = 0; f < kFields.size(); ++f) {
    std::optional<Bytes> v = Expected(kFields[f], cells[f], entry);
    if (!v) return std::nullopt;
    values.push_back(*v);
  }
  return values;
}

void ShowRow(std::ostream& os, const std::vector<std::string>& cells) {
  for (const std::string& c : cells) os << " " << Show(c);
}

std::vector<Bytes> RecordsOf(const TableModel& m) {
  std::vector<Bytes> records;
  for (const Row& row : m.rows) records.push_back(Record(row));
  return records;
}

// The whole file a change leaves that makes the model's table from before,
// by changing records in place and appending `added`: every entry keeps its
// bytes, a new one has none.
Bytes Changed(const Bytes& before, const TableModel& m, size_t added) {
  std::vector<DWORD> tags = testing_pdb::EntryTagsOf(before);
  tags.resize(tags.size() + added, 0);
  return testing_pdb::Relaid(before, RecordsOf(m), tags);
}

// The file against the model, after the command's own result: a refused
// command leaves every byte as it was; whole, when known, is the whole file
// the command leaves.
void Agree(const TableModel& m, Table& t, const CliRun& run, bool accepted,
           const std::optional<Bytes>& whole = std::nullopt) {
  RC_LOG() << "status " << run.status << " " << run.err << "\n";
  RC_ASSERT(run.status == (accepted ? 0 : 1));
  std::vector<Bytes> expected;
  for (const Row& row : m.rows) expected.push_back(Record(row));
  const Bytes file = ReadFileBytes(t.path);
  RC_ASSERT(testing_pdb::RecordsOf(file) == expected);
  if (!accepted) RC_ASSERT(file == t.last);
  if (whole) RC_ASSERT(file == *whole);
  t.last = file;
  const CliRun dump = RunCli({"dump", t.path});
  RC_ASSERT(dump.status == 0);
  // One line per record after the names, whatever the records hold.
  RC_ASSERT(static_cast<size_t>(std::count(dump.out.begin(), dump.out.end(), '\n')) == m.rows.size() + 1);
}

using Command = rc::state::Command<TableModel, Table>;

struct Add : Command {
  std::vector<std::string> cells = *RowCells(true);
  void apply(TableModel& m) const override {
    if (std::optional<Row> r = RowRecord(cells, Entry::kEditor)) m.rows.push_back(*r);
  }
  void run(const TableModel& m, Table& t) const override {
    std::vector<std::string> args = {"add", t.path, "--"};
    args.insert(args.end(), cells.begin(), cells.end());
    const CliRun r = RunCli(args);
    TableModel next = m;
    apply(next);
    Agree(next, t, r, RowRecord(cells, Entry::kEditor).has_value(), Changed(t.last, next, 1));
  }
  void show(std::ostream& os) const override {
    os << "add";
    ShowRow(os, cells);
  }
};

struct Set : Command {
  size_t n;  // from 1; one past the end is refused
  std::vector<std::string> cells = *RowCells(true);
  explicit Set(const TableModel& m) : n(*rc::gen::inRange<size_t>(1, m.rows.size() + 2)) {}
  bool Accepted(const TableModel& m) const { return n <= m.rows.size() && RowRecord(cells, Entry::kEditor); }
  void apply(TableModel& m) const override {
    if (Accepted(m)) m.rows[n - 1] = *RowRecord(cells, Entry::kEditor);
  }
  void run(const TableModel& m, Table& t) const override {
    std::vector<std::string> args = {"set", t.path, std::to_string(n), "--"};
    args.insert(args.end(), cells.begin(), cells.end());
    const CliRun r = RunCli(args);
    TableModel next = m;
    apply(next);
    Agree(next, t, r, Accepted(m), Changed(t.last, next, 0));
  }
  void show(std::ostream& os) const override {
    os << "set " << n;
    ShowRow(os, cells);
  }
};

struct Delete : Command {
  size_t n;
  explicit Delete(const TableModel& m) : n(*rc::gen::inRange<size_t>(1, m.rows.size() + 2)) {}
  void apply(TableModel& m) const override {
    if (n <= m.rows.size()) m.rows.erase(m.rows.begin() + static_cast<std::ptrdiff_t>(n - 1));
  }
  void run(const TableModel& m, Table& t) const override {
    const CliRun r = RunCli({"delete", t.path, std::to_string(n)});
    TableModel next = m;
    apply(next);
    std::vector<DWORD> tags = testing_pdb::EntryTagsOf(t.last);
    if (n <= tags.size()) tags.erase(tags.begin() + static_cast<std::ptrdiff_t>(n - 1));
    Agree(next, t, r, n <= m.rows.size(), testing_pdb::Relaid(t.last, RecordsOf(next), tags));
  }
  void show(std::ostream& os) const override { os << "delete " << n; }
};

// A CSV of one to three rows: all go in, or none does.
struct Import : Command {
  std::vector<std::vector<std::string>> rows = *rc::gen::mapcat(rc::gen::inRange<size_t>(1, 4), [](size_t k) {
    return rc::gen::container<std::vector<std::vector<std::string>>>(k, RowCells(false));
  });
  bool Accepted() const {
    for (const auto& row : rows) {
      if (!RowRecord(row, Entry::kImport)) return false;
    }
    return true;
  }
  void apply(TableModel& m) const override {
    if (!Accepted()) return;
    for (const auto& row : rows) m.rows.push_back(*RowRecord(row, Entry::kImport));
  }
  void run(const TableModel& m, Table& t) const override {
    std::string csv = kHeader;
    for (const auto& row : rows) {
      for (size_t f = 0; f < row.size(); ++f) csv += (f ? "," : "") + CsvField(row[f]);
      csv += "\r\n";
    }
    const std::string path = t.device.Documents("rows.csv");
    WriteFileBytes(path, Bytes(csv.begin(), csv.end()));
    const CliRun r = RunCli({"import", t.path, path});
    TableModel next = m;
    apply(next);
    Agree(next, t, r, Accepted(), Changed(t.last, next, next.rows.size() - m.rows.size()));
  }
  void show(std::ostream& os) const override {
    os << "import";
    for (const auto& row : rows) {
      os << " [";
      ShowRow(os, row);
      os << " ]";
    }
  }
};

struct CreateForce : Command {
  void apply(TableModel& m) const override { m.rows.clear(); }
  void run(const TableModel& m, Table& t) const override {
    t.Create(true);
    TableModel next = m;
    apply(next);
    Agree(next, t, CliRun{}, true);
  }
  void show(std::ostream& os) const override { os << "create --force"; }
};

// ---- SQL writes ----

// The table as a transaction has it: numbers hold still until the commit, so
// a deleted record leaves an empty slot and a new one goes after the last.
using Slots = std::vector<std::optional<Row>>;

Slots SlotsOf(const TableModel& m) { return Slots(m.rows.begin(), m.rows.end()); }
void Commit(TableModel& m, const Slots& slots) {
  m.rows.clear();
  for (const auto& slot : slots) {
    if (slot) m.rows.push_back(*slot);
  }
}

// Values an SQL statement gives a row's fields: mostly ones they take, as
// a text or a number, now and then any value of the field's edges or of
// SQL's types.
rc::Gen<std::string> SqlValueFor(size_t f) {
  const rc::Gen<std::string> valid = rc::gen::resize(100, ValidCell(kFields[f].type));
  return rc::gen::weightedOneOf<std::string>({
      {10, rc::gen::map(valid, SqlQuoted)},
      {4, rc::gen::map(valid, SqlNumberOrQuoted)},
      {1, SqlExpression(CellFor(kFields[f]))},
  });
}

// field = value for one to three fields.
using Sets = std::vector<std::pair<size_t, std::string>>;
rc::Gen<Sets> SetsGen() {
  return rc::gen::mapcat(rc::gen::container<std::set<size_t>>(rc::gen::inRange<size_t>(0, kFields.size())),
                         [](const std::set<size_t>& picked) {
                           std::vector<size_t> fields(picked.begin(), picked.end());
                           if (fields.empty()) fields.push_back(0);
                           if (fields.size() > 3) fields.resize(3);
                           return rc::gen::exec([fields] {
                             Sets sets;
                             for (size_t f : fields) sets.emplace_back(f, *SqlValueFor(f));
                             return sets;
                           });
                         });
}

// The row with sets applied, or nullopt when a value is refused.
std::optional<Row> SetRow(Row row, const Sets& sets) {
  for (const auto& [f, value] : sets) {
    std::optional<Bytes> v = SqlExpected(kFields[f], value);
    if (!v) return std::nullopt;
    row[f] = *v;
  }
  return row;
}

std::string SetText(const Sets& sets) {
  std::string text;
  for (const auto& [f, value] : sets) text += (text.empty() ? "" : ", ") + kNames[f] + " = " + value;
  return text;
}

// A WHERE that picks records by number or by a value.
struct Where {
  enum Kind { kRowidModulo, kActive, kNameStarts } kind;
  int modulo = 2, rest = 0;
  char letter = 'a';
  std::string Text() const {
    switch (kind) {
      case kRowidModulo: return "rowid % " + std::to_string(modulo) + " = " + std::to_string(rest);
      case kActive: return "Active = " + std::to_string(rest);
      default: return std::string("Name LIKE '") + letter + "%'";
    }
  }
  bool Picks(size_t rowid, const Row& row) const {
    switch (kind) {
      case kRowidModulo: return static_cast<int>(rowid % static_cast<size_t>(modulo)) == rest;
      case kActive: return row[2] == testing_pdb::U8(static_cast<unsigned>(rest));
      default: return std::tolower(row[0][0]) == letter;  // LIKE folds ASCII letters only
    }
  }
};

rc::Gen<Where> WhereGen() {
  return rc::gen::apply(
      [](int kind, int modulo, int rest, char letter) {
        Where w{static_cast<Where::Kind>(kind)};
        w.modulo = modulo;
        w.rest = kind == Where::kActive ? rest % 2 : rest % modulo;
        w.letter = letter;
        return w;
      },
      rc::gen::inRange(0, 3), rc::gen::inRange(1, 4), rc::gen::inRange(0, 4), rc::gen::element('a', 'b', 'x'));
}

// One change statement: its text, and what it does to the slots (false when
// it is refused, the slots then as they were).
struct SqlStatement {
  virtual ~SqlStatement() = default;
  virtual std::string Text() const = 0;
  virtual bool Apply(Slots& slots) const = 0;
};

struct InsertRows : SqlStatement {
  std::vector<std::vector<std::string>> rows = *rc::gen::mapcat(rc::gen::inRange<size_t>(1, 4), [](size_t k) {
    return rc::gen::container<std::vector<std::vector<std::string>>>(k, rc::gen::exec([] {
      std::vector<std::string> row;
      for (size_t f = 0; f < kFields.size(); ++f) row.push_back(*SqlValueFor(f));
      return row;
    }));
  });
  InsertRows() = default;
  explicit InsertRows(std::vector<std::vector<std::string>> r) : rows(std::move(r)) {}
  std::string Text() const override {
    std::string text = "INSERT INTO t VALUES ";
    for (size_t r = 0; r < rows.size(); ++r) {
      text += r ? ", (" : "(";
      for (size_t f = 0; f < rows[r].size(); ++f) text += (f ? ", " : "") + rows[r][f];
      text += ")";
    }
    return text;
  }
  bool Apply(Slots& slots) const override {
    Slots added;
    for (const auto& values : rows) {
      Sets sets;
      for (size_t f = 0; f < values.size(); ++f) sets.emplace_back(f, values[f]);
      std::optional<Row> row = SetRow(Row(kFields.size()), sets);
      if (!row) return false;
      added.push_back(row);
    }
    slots.insert(slots.end(), added.begin(), added.end());
    return true;
  }
};

// One record by its number (one past the end, or a deleted one, matches
// nothing).
struct UpdateOne : SqlStatement {
  size_t rowid;
  Sets sets = *SetsGen();
  explicit UpdateOne(size_t records) : rowid(*rc::gen::inRange<size_t>(1, records + 2)) {}
  UpdateOne(size_t r, Sets s) : rowid(r), sets(std::move(s)) {}
  std::string Text() const override {
    return "UPDATE t SET " + SetText(sets) + " WHERE rowid = " + std::to_string(rowid);
  }
  bool Apply(Slots& slots) const override {
    if (rowid > slots.size() || !slots[rowid - 1]) return true;
    std::optional<Row> row = SetRow(*slots[rowid - 1], sets);
    if (!row) return false;
    slots[rowid - 1] = row;
    return true;
  }
};

struct UpdateWhere : SqlStatement {
  Where where = *WhereGen();
  Sets sets = *SetsGen();
  UpdateWhere() = default;
  UpdateWhere(Where w, Sets s) : where(w), sets(std::move(s)) {}
  std::string Text() const override { return "UPDATE t SET " + SetText(sets) + " WHERE " + where.Text(); }
  bool Apply(Slots& slots) const override {
    Slots next = slots;
    for (size_t i = 0; i < next.size(); ++i) {
      if (!next[i] || !where.Picks(i + 1, *next[i])) continue;
      next[i] = SetRow(*next[i], sets);
      if (!next[i]) return false;
    }
    slots = next;
    return true;
  }
};

struct DeleteWhere : SqlStatement {
  Where where = *WhereGen();
  std::string Text() const override { return "DELETE FROM t WHERE " + where.Text(); }
  bool Apply(Slots& slots) const override {
    for (size_t i = 0; i < slots.size(); ++i) {
      if (slots[i] && where.Picks(i + 1, *slots[i])) slots[i].reset();
    }
    return true;
  }
};

// The write the same connection makes after a refusal or a rollback: it must
// find the table as the file has it, nothing of what was refused or rolled back.
const InsertRows kAfter({{"'after'", "2.5", "'TRUE'", "'2001-02-03'", "'04:05'", "'2001-02-03 04:05:06'"}});

Row AfterRow() {
  Slots slots;
  RC_ASSERT(kAfter.Apply(slots));
  return *slots.front();
}

// Writes kAfter on sql and checks the whole file: the one before with that
// record appended, every other byte kept.
void WriteAfter(SqlConnection& sql, const Table& t) {
  const Bytes before = ReadFileBytes(t.path);
  std::string message;
  RC_ASSERT(sql.Exec(kAfter.Text(), &message) == SQLITE_OK);
  std::vector<Bytes> records = testing_pdb::RecordsOf(before);
  records.push_back(Record(AfterRow()));
  std::vector<DWORD> tags = testing_pdb::EntryTagsOf(before);
  tags.push_back(0);
  RC_ASSERT(ReadFileBytes(t.path) == testing_pdb::Relaid(before, records, tags));
}

// One statement on its own: through `sql --write` or the module in this
// process, where a refused one is followed by kAfter on the same
// connection. The table's folder holds no other database, so its table is t.
template <typename Statement>
struct SqlWrite : Command {
  Statement statement;
  bool viaCli = *rc::gen::arbitrary<bool>();
  SqlWrite() = default;
  explicit SqlWrite(const TableModel& m) : statement(m.rows.size()) {}
  bool Accepted(const TableModel& m) const {
    Slots slots = SlotsOf(m);
    return statement.Apply(slots);
  }
  void apply(TableModel& m) const override {
    Slots slots = SlotsOf(m);
    if (statement.Apply(slots)) {
      Commit(m, slots);
    } else if (!viaCli) {
      m.rows.push_back(AfterRow());
    }
  }
  void run(const TableModel& m, Table& t) const override {
    CliRun r;
    TableModel next = m;
    if (viaCli) {
      r = RunCli({"sql", "--write", t.device.Documents(), statement.Text()});
    } else {
      SqlConnection sql("t", t.path);
      r.status = sql.Exec(statement.Text(), &r.err) == SQLITE_OK ? 0 : 1;
      if (!Accepted(m)) {
        Agree(next, t, r, false);
        WriteAfter(sql, t);
        r.status = 0;
      }
    }
    apply(next);
    Agree(next, t, r, Accepted(m) || !viaCli);
  }
  void show(std::ostream& os) const override {
    os << (viaCli ? "sql --write " : "sql ") << statement.Text();
    if (!viaCli) os << " (when refused, then " << kAfter.Text() << ")";
  }
};

struct SqlInsert : SqlWrite<InsertRows> {};
struct SqlUpdate : SqlWrite<UpdateOne> {
  explicit SqlUpdate(const TableModel& m) : SqlWrite(m) {}
};
struct SqlUpdateWhere : SqlWrite<UpdateWhere> {};
struct SqlDeleteWhere : SqlWrite<DeleteWhere> {};

// Several statements in one transaction that ends in COMMIT or ROLLBACK. A
// refused statement changes nothing and the transaction goes on; inside it
// the table reads its pending changes.
struct SqlTransaction : Command {
  std::vector<std::shared_ptr<const SqlStatement>> statements;
  bool commit = *rc::gen::arbitrary<bool>();
  SqlTransaction(std::vector<std::shared_ptr<const SqlStatement>> s, bool c) : statements(std::move(s)), commit(c) {}
  explicit SqlTransaction(const TableModel& m) {
    const size_t n = *rc::gen::inRange<size_t>(2, 5);
    size_t slots = m.rows.size();
    for (size_t i = 0; i < n; ++i) {
      switch (*rc::gen::inRange(0, 4)) {
        case 0: statements.push_back(std::make_shared<InsertRows>()); slots += 3; break;
        case 1: statements.push_back(std::make_shared<UpdateOne>(slots)); break;
        case 2: statements.push_back(std::make_shared<UpdateWhere>()); break;
        default: statements.push_back(std::make_shared<DeleteWhere>()); break;
      }
    }
  }
  void apply(TableModel& m) const override {
    if (commit) {
      Slots slots = SlotsOf(m);
      for (const auto& s : statements) s->Apply(slots);
      Commit(m, slots);
    }
    m.rows.push_back(AfterRow());
  }
  void run(const TableModel& m, Table& t) const override {
    const Bytes before = ReadFileBytes(t.path);
    {
      SqlConnection sql("t", t.path);
      std::string message;
      RC_ASSERT(sql.Exec("BEGIN", &message) == SQLITE_OK);
      Slots slots = SlotsOf(m);
      for (const auto& s : statements) {
        const bool accepted = s->Apply(slots);
        RC_LOG() << s->Text() << "\n";
        const int rc = sql.Exec(s->Text(), &message);
        RC_LOG() << "-> " << rc << " " << message << "\n";
        RC_ASSERT((rc == SQLITE_OK) == accepted);
        std::string live;
        for (size_t i = 0; i < slots.size(); ++i) {
          if (slots[i]) live += std::to_string(i + 1) + ",";
        }
        RC_ASSERT(sql.Column("SELECT rowid FROM t") == live);
      }
      RC_ASSERT(sql.Exec(commit ? "COMMIT" : "ROLLBACK", &message) == SQLITE_OK);
      if (!commit) RC_ASSERT(ReadFileBytes(t.path) == before);
      WriteAfter(sql, t);
    }
    TableModel next = m;
    apply(next);
    Agree(next, t, CliRun{}, true);
  }
  void show(std::ostream& os) const override {
    os << "BEGIN;";
    for (const auto& s : statements) os << " " << s->Text() << ";";
    os << (commit ? " COMMIT; " : " ROLLBACK; ") << kAfter.Text();
  }
};

// The table the generated runs start from: two records, and every byte that
// only a careless change would lose set: entries with attribute and unique-ID
// bytes of their own, header dates, a sort-info block.
TableModel Marked(Table& t) {
  testing_pdb::PdbBuilder b;
  b.name = "t";
  for (size_t f = 0; f < kFields.size(); ++f) b.fields.push_back({kFields[f].type, kNames[f], kFields[f].size, kFields[f].scale});
  TableModel m;
  for (const std::vector<std::string>& cells :
       {std::vector<std::string>{"seed", "1.50", "TRUE", "2000-01-01", "12:00", "2000-01-01 00:00:00"},
        std::vector<std::string>{"b", "-3", "FALSE", "1904-01-01", "00:00", "1999-12-31 23:59:59"}}) {
    m.rows.push_back(*RowRecord(cells, Entry::kEditor));
    b.records.push_back(Record(m.rows.back()));
  }
  b.entryTags = {0x40A1B2C3, 0x60D4E5F6};
  b.sortInfo = {'s', 'o', 'r', 't', 0, 1};
  WriteFileBytes(t.path, b.Build());
  t.last = b.Build();
  return m;
}

void RunModel() {
  Table table;
  rc::state::check(Marked(table), table,
                   rc::state::gen::execOneOfWithArgs<Add, Add, Set, Delete, Import, CreateForce, SqlInsert, SqlUpdate,
                                                     SqlUpdateWhere, SqlDeleteWhere, SqlTransaction>());
}

}  // namespace

// The fixed budget and seed come from RC_PARAMS (set by the build for ./test).
RC_GTEST_PROP(TableModelTest, TheFileAlwaysHoldsTheModelsRecords, ()) { RunModel(); }

// Sequences the generated runs shrank to.
TEST(TableModelTest, FixedCases) {
  using Commands = rc::state::Commands<Command>;
  const std::vector<std::string> row = {"''", "1", "'FALSE'", "'1904-01-01'", "'00:00'", "'2000-01-01 00:00:00'"};
  const Commands cases[] = {
      // Inside a transaction a new row reads as it will be stored (Active as
      // 0, not as the text 'FALSE'), so the UPDATE's WHERE picks it.
      {std::make_shared<SqlTransaction>(
          std::vector<std::shared_ptr<const SqlStatement>>{
              std::make_shared<InsertRows>(std::vector<std::vector<std::string>>{row}),
              std::make_shared<UpdateWhere>(Where{Where::kActive, 2, 0}, Sets{{0, "' '"}})},
          true)},
      // A field an UPDATE does not set keeps what the transaction gave it:
      // of a new record, and of a stored one changed before (twice below).
      {std::make_shared<SqlTransaction>(
          std::vector<std::shared_ptr<const SqlStatement>>{
              std::make_shared<InsertRows>(std::vector<std::vector<std::string>>{row}),
              std::make_shared<UpdateOne>(1, Sets{{0, "'x'"}}), std::make_shared<UpdateOne>(1, Sets{{1, "2"}})},
          true)},
      {std::make_shared<SqlTransaction>(
           std::vector<std::shared_ptr<const SqlStatement>>{
               std::make_shared<InsertRows>(std::vector<std::vector<std::string>>{row})},
           true),
       std::make_shared<SqlTransaction>(
           std::vector<std::shared_ptr<const SqlStatement>>{std::make_shared<UpdateOne>(1, Sets{{0, "'x'"}}),
                                                            std::make_shared<UpdateOne>(1, Sets{{1, "2"}})},
           true)},
  };
  for (const Commands& commands : cases) {
    Table table;
    try {
      table.Create(false);
      rc::state::runAll(commands, TableModel{}, table);
    } catch (const rc::detail::CaseResult& r) {
      ADD_FAILURE() << ShownCommands(commands) << "\n" << r.description;
    }
  }
}

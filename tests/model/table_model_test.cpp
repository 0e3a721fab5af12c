// A plain model of one table, a list of records as their stored bytes, run
// side by side with the command line on a real file: random sequences of
// add, set, delete, import of a few rows and create --force. After every
// command the file holds exactly the model's records and dump reads it; a
// refused command changes neither.
//
// Each command is a class of its own, so SQL writes and the browser's sort
// and undo join as further commands with their own apply (the model) and run
// (the program) once they exist.
#include <gtest/gtest.h>
#include <rapidcheck/gtest.h>
#include <rapidcheck/state.h>

#include "cli/every_type.h"
#include "model_support.h"
#include "support/test_device.h"

using namespace model;
using testing_pdb::Record;

namespace {

// The fields create makes, as the design view makes them.
const std::vector<FieldSpec> kFields = {{PDB_TEXT, 32765, 0}, {PDB_DOUBLE, 18, 18}, {PDB_BOOLEAN, 0, 0},
                                        {PDB_DATE, 0, 0},     {PDB_TIME, 0, 0},     {PDB_TIMESTAMP, 0, 0}};
const std::vector<std::string> kColumns = {"Name:TEXT", "Price:NUMBER", "Active:TRUE/FALSE",
                                           "Born:DATE", "Alarm:TIME",   "Stamp:DATE/TIME"};
const char kHeader[] = "Name,Price,Active,Born,Alarm,Stamp\r\n";

struct TableModel {
  std::vector<Bytes> records;
};

struct Table {
  TestDevice device{NoSyncFileSystem::Get()};
  std::string path = device.Documents("t.pdb");

  void Create(bool force) {
    std::vector<std::string> args = {"create"};
    if (force) args.push_back("--force");
    args.push_back(path);
    args.insert(args.end(), kColumns.begin(), kColumns.end());
    const CliRun run = RunCli(args);
    RC_ASSERT(run.status == 0);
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
std::optional<Bytes> RowRecord(const std::vector<std::string>& cells, Entry entry) {
  std::vector<Bytes> values;
  for (size_t f = 0; f < kFields.size(); ++f) {
    std::optional<Bytes> v = Expected(kFields[f], cells[f], entry);
    if (!v) return std::nullopt;
    values.push_back(*v);
  }
  return Record(values);
}

void ShowRow(std::ostream& os, const std::vector<std::string>& cells) {
  for (const std::string& c : cells) os << " " << Show(c);
}

// The file against the model, after the command's own result.
void Agree(const TableModel& m, const Table& t, const CliRun& run, bool accepted) {
  RC_LOG() << "status " << run.status << " " << run.err << "\n";
  RC_ASSERT(run.status == (accepted ? 0 : 1));
  const std::vector<Bytes> records = testing_pdb::RecordsOf(ReadFileBytes(t.path));
  RC_ASSERT(records == m.records);
  const CliRun dump = RunCli({"dump", t.path});
  RC_ASSERT(dump.status == 0);
  // One line per record after the names, whatever the records hold.
  RC_ASSERT(static_cast<size_t>(std::count(dump.out.begin(), dump.out.end(), '\n')) == m.records.size() + 1);
}

using Command = rc::state::Command<TableModel, Table>;

struct Add : Command {
  std::vector<std::string> cells = *RowCells(true);
  void apply(TableModel& m) const override {
    if (std::optional<Bytes> r = RowRecord(cells, Entry::kEditor)) m.records.push_back(*r);
  }
  void run(const TableModel& m, Table& t) const override {
    std::vector<std::string> args = {"add", t.path};
    args.insert(args.end(), cells.begin(), cells.end());
    const CliRun r = RunCli(args);
    TableModel next = m;
    apply(next);
    Agree(next, t, r, RowRecord(cells, Entry::kEditor).has_value());
  }
  void show(std::ostream& os) const override {
    os << "add";
    ShowRow(os, cells);
  }
};

struct Set : Command {
  size_t n;  // from 1; one past the end is refused
  std::vector<std::string> cells = *RowCells(true);
  explicit Set(const TableModel& m) : n(*rc::gen::inRange<size_t>(1, m.records.size() + 2)) {}
  bool Accepted(const TableModel& m) const { return n <= m.records.size() && RowRecord(cells, Entry::kEditor); }
  void apply(TableModel& m) const override {
    if (Accepted(m)) m.records[n - 1] = *RowRecord(cells, Entry::kEditor);
  }
  void run(const TableModel& m, Table& t) const override {
    std::vector<std::string> args = {"set", t.path, std::to_string(n)};
    args.insert(args.end(), cells.begin(), cells.end());
    const CliRun r = RunCli(args);
    TableModel next = m;
    apply(next);
    Agree(next, t, r, Accepted(m));
  }
  void show(std::ostream& os) const override {
    os << "set " << n;
    ShowRow(os, cells);
  }
};

struct Delete : Command {
  size_t n;
  explicit Delete(const TableModel& m) : n(*rc::gen::inRange<size_t>(1, m.records.size() + 2)) {}
  void apply(TableModel& m) const override {
    if (n <= m.records.size()) m.records.erase(m.records.begin() + static_cast<std::ptrdiff_t>(n - 1));
  }
  void run(const TableModel& m, Table& t) const override {
    const CliRun r = RunCli({"delete", t.path, std::to_string(n)});
    TableModel next = m;
    apply(next);
    Agree(next, t, r, n <= m.records.size());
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
    for (const auto& row : rows) m.records.push_back(*RowRecord(row, Entry::kImport));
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
    Agree(next, t, r, Accepted());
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
  void apply(TableModel& m) const override { m.records.clear(); }
  void run(const TableModel& m, Table& t) const override {
    t.Create(true);
    TableModel next = m;
    apply(next);
    Agree(next, t, CliRun{}, true);
  }
  void show(std::ostream& os) const override { os << "create --force"; }
};

void RunModel() {
  Table table;
  table.Create(false);
  rc::state::check(TableModel{}, table,
                   rc::state::gen::execOneOfWithArgs<Add, Add, Set, Delete, Import, CreateForce>());
}

}  // namespace

// The fixed budget and seed come from RC_PARAMS (set by the build for ./test).
RC_GTEST_PROP(TableModelTest, TheFileAlwaysHoldsTheModelsRecords, ()) { RunModel(); }

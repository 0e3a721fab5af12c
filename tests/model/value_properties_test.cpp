// Generated values of every type through every entry: the record editor's
// check, add, set, CSV import, SQLite import and an SQL INSERT. Each must store what the
// model of values says, or refuse it with the field's message and leave the
// file byte-identical; what is stored, export writes and import reads back
// to the same bytes.
#include <gtest/gtest.h>
#include <rapidcheck/gtest.h>

#include <set>

#include "cli/every_type.h"
#include "engine/record_builder.h"
#include "model_support.h"
#include "sql_support.h"
#include "support/test_device.h"

using namespace model;
using testing_pdb::PdbBuilder;
using testing_pdb::Record;

namespace {

// The record editor holds a line break as CR LF.
CString EditorText(const std::string& cell) {
  CString text = CString::FromUtf8(cell);
  text.Replace(u"\r\n", u"\n");
  text.Replace(u"\r", u"\n");
  text.Replace(u"\n", u"\r\n");
  return text;
}

std::string Hex(const std::string& s) {
  std::string out;
  char buf[4];
  for (unsigned char c : s) {
    std::snprintf(buf, sizeof buf, "%02X", c);
    out += buf;
  }
  return out;
}

// An SQLite database file with table t(F) holding cell as TEXT, or NULL for
// the empty cell, written by the sqlite3 shell.
bool WriteSqliteSource(const std::string& path, const std::string& cell) {
  const std::string value = cell.empty() ? "NULL" : "CAST(X'" + Hex(cell) + "' AS TEXT)";
  const std::string cmd = "sqlite3 '" + path + "' \"create table t(F); insert into t values(" + value + ");\"";
  return std::system(cmd.c_str()) == 0;
}

struct Scratch {
  TestDevice device{NoSyncFileSystem::Get()};
  std::string Path(const std::string& name) const { return device.Documents(name); }
  void Write(const std::string& name, const testing_pdb::Bytes& bytes) const { WriteFileBytes(Path(name), bytes); }
  void WriteText(const std::string& name, const std::string& text) const {
    WriteFileBytes(Path(name), testing_pdb::Bytes(text.begin(), text.end()));
  }
  testing_pdb::Bytes Read(const std::string& name) const { return ReadFileBytes(Path(name)); }
};

// A change through the command line: stored as expected (the record at
// `record` of the file holds it), or refused with status 1, a message that
// names the field, and the file as it was.
void CheckChange(const Scratch& s, const char* what, const CliRun& run, const testing_pdb::Bytes& before,
                 const std::optional<Bytes>& expected, const std::string& messageStart, size_t record) {
  RC_LOG() << what << ": status " << run.status << ", " << run.err << "\n";
  if (expected) {
    RC_ASSERT(run.status == 0);
    const std::vector<Bytes> records = testing_pdb::RecordsOf(s.Read("t.pdb"));
    RC_ASSERT(records.size() > record);
    RC_ASSERT(records[record] == Record({*expected}));
  } else {
    RC_ASSERT(run.status == 1);
    RC_ASSERT(run.err.rfind(messageStart, 0) == 0);
    RC_ASSERT(s.Read("t.pdb") == before);
  }
}

// The whole check of one cell in a one-field table of spec f.
void CheckCell(const FieldSpec& f, const std::string& cell) {
  RC_LOG() << "type " << f.type << " size " << f.size << " scale " << f.scale << ", cell " << Show(cell) << "\n";
  Scratch s;
  PdbBuilder b;
  b.fields = {{f.type, "F", f.size, f.scale}};
  const testing_pdb::Bytes empty = b.Build();
  const std::optional<Bytes> editor = Expected(f, cell, Entry::kEditor);
  const std::optional<Bytes> imported = Expected(f, cell, Entry::kImport);
  const bool hasNul = cell.find('\0') != std::string::npos;
  const bool picker = f.type == PDB_DATE || f.type == PDB_TIME || f.type == PDB_TIMESTAMP || f.type == PDB_BOOLEAN;

  // The record editor's check and build, for the editors that hold text.
  if (!picker && !hasNul) {
    s.Write("t.pdb", empty);
    CPDBDatabase db;
    RC_ASSERT(db.OpenDatabase(u"\\My Documents\\t.pdb"));
    FieldValue value;
    value.text = EditorText(cell);
    const bool valid = ValidateRecord(db, {value}) < 0;
    RC_LOG() << "editor: " << (valid ? "valid" : "refused") << "\n";
    RC_ASSERT(valid == editor.has_value());
    if (valid) RC_ASSERT(*BuildRecord(db, {value}) == Record({*editor}));
  }

  // add (an argument holds no NUL).
  if (!hasNul) {
    s.Write("t.pdb", empty);
    CheckChange(s, "add", RunCli({"add", s.Path("t.pdb"), "--", cell}), empty, editor, "quorva: add: field F: ", 0);
  }

  // CSV import into an empty table.
  s.Write("t.pdb", empty);
  s.WriteText("in.csv", "F\r\n" + CsvField(cell) + "\r\n");
  CheckChange(s, "csv import", RunCli({"import", s.Path("t.pdb"), s.Path("in.csv")}), empty, imported,
              "quorva: import: row 2, field F: ", 0);

  // SQLite import: the same cell as TEXT (an empty one as NULL).
  if (!hasNul) {
    s.Write("t.pdb", empty);
    RC_ASSERT(WriteSqliteSource(s.Path("in.db"), cell));
    CheckChange(s, "sqlite import", RunCli({"import", s.Path("t.pdb"), s.Path("in.db")}), empty, imported,
                "quorva: import: row 1, field F: ", 0);
  }

  // An SQL INSERT of the cell as a text (NULL for the empty cell) takes what
  // import takes. Where the cell reads as a number, the INSERT of that number
  // hands over SQLite's INTEGER or REAL, which the module writes in decimal.
  {
    const std::string text = cell.empty() ? "NULL" : SqlQuoted(cell);
    RC_ASSERT(SqlExpected(f, text) == imported);
    std::vector<std::string> values = {text};
    if (const std::optional<std::string> number = SqlNumber(cell)) values.push_back(*number);
    for (const std::string& value : values) {
      s.Write("t.pdb", empty);
      CheckChange(s, "sql", RunCli({"sql", "--write", s.Path(""), "INSERT INTO Test VALUES (" + value + ")"}), empty,
                  SqlExpected(f, value), "quorva: sql: row 1, field F: ", 0);
    }
  }

  // What was stored, dump shows and export writes back to the same bytes.
  if (imported) {
    s.Write("t.pdb", empty);
    RC_ASSERT(RunCli({"import", s.Path("t.pdb"), s.Path("in.csv")}).status == 0);
    const CliRun dump = RunCli({"dump", s.Path("t.pdb")});
    RC_ASSERT(dump.status == 0);
    RC_ASSERT(std::count(dump.out.begin(), dump.out.end(), '\n') == 2);
    RC_ASSERT(RunCli({"export", "--output", s.Path("out.csv"), s.Path("t.pdb")}).status == 0);
    s.Write("copy.pdb", empty);
    const CliRun back = RunCli({"import", s.Path("copy.pdb"), s.Path("out.csv")});
    RC_LOG() << "export then import: " << back.err << "\n";
    RC_ASSERT(back.status == 0);
    RC_ASSERT(testing_pdb::RecordsOf(s.Read("copy.pdb")) == testing_pdb::RecordsOf(s.Read("t.pdb")));
  }
}

void CheckSet(const FieldSpec& f, const std::string& cell) {
  if (cell.find('\0') != std::string::npos) return;
  Scratch s;
  PdbBuilder b;
  b.fields = {{f.type, "F", f.size, f.scale}};
  // A record whose value is not the cell's: a longer text, another number.
  b.records = {Record({f.type == PDB_TEXT || f.type == PDB_NUMERIC ? testing_pdb::Text("12345") : Bytes()})};
  if (!(f.type == PDB_TEXT || f.type == PDB_NUMERIC)) {
    b.records.clear();
    s.Write("t.pdb", b.Build());
    const char* seed = f.type == PDB_BOOLEAN     ? "1"
                       : f.type == PDB_DATE      ? "2000-01-02"
                       : f.type == PDB_TIME      ? "12:34"
                       : f.type == PDB_TIMESTAMP ? "2000-01-02 03:04:05"
                                                 : "7";
    RC_ASSERT(RunCli({"add", s.Path("t.pdb"), seed}).status == 0);
  } else {
    s.Write("t.pdb", b.Build());
  }
  const testing_pdb::Bytes before = s.Read("t.pdb");
  CheckChange(s, "set", RunCli({"set", s.Path("t.pdb"), "1", "--", cell}), before, Expected(f, cell, Entry::kEditor),
              "quorva: set: field F: ", 0);
}

}  // namespace

// The fixed budget and seed come from RC_PARAMS (set by the build for ./test).
RC_GTEST_PROP(ValueProperties, EveryEntryStoresWhatTheModelSaysOrRefuses, ()) {
  const FieldSpec f = EveryType()[*rc::gen::inRange<size_t>(0, EveryType().size())];
  const std::string cell = *CellFor(f);
  CheckCell(f, cell);
  CheckSet(f, cell);
}

// Cases the generated runs found or that the fixes named; each once through
// every entry.
TEST(ValueProperties, FixedCases) {
  const struct {
    unsigned type;
    std::string cell;
  } cases[] = {
      {PDB_LONG, "18446744073709551617"},
      {PDB_BYTE, "18446744073709551871"},
      {PDB_LONG, "36893488147419103233"},
      {PDB_LONG, "9223372036854775808"},
      {PDB_ULONG, "-1"},
      {PDB_USHORT, "-65535"},
      {PDB_BYTE, "-5"},
      {PDB_ULONG, "-4294967295"},
      {PDB_NUMERIC, "abc"},
      {PDB_NUMERIC, "1,5"},
      {PDB_TIMESTAMP, "0099-03-01 10:20:30"},
      {PDB_DATE, ""},
      {PDB_TIMESTAMP, ""},
      {PDB_TIME, ""},
      {PDB_BOOLEAN, ""},
      {PDB_TEXT, "x\ry"},
      {PDB_TEXT, "x\r\ny"},
      {PDB_TEXT, "\r"},
      {PDB_TEXT, std::string(1, '\0')},
      {PDB_NUMERIC, "--5"},  // a value, after the "--" that ends the options
  };
  for (const auto& c : cases) {
    for (const FieldSpec& f : EveryType()) {
      if (f.type != c.type) continue;
      try {
        CheckCell(f, c.cell);
        CheckSet(f, c.cell);
      } catch (const rc::detail::CaseResult& r) {
        ADD_FAILURE() << "type " << c.type << " " << Show(c.cell) << ": " << r.description;
      }
    }
  }
}

// Where SQL's own types make a write differ from the same characters typed:
// a number goes in as its decimal text, NULL as the empty cell; a BLOB and a
// text that is no UTF-8 have no text at all.
TEST(ValueProperties, SqlWritesTakeNumbersAsTheirDecimalText) {
  const struct {
    unsigned type;
    const char* value;
    std::optional<Bytes> stored;  // nullopt: refused, with why
    const char* why;
  } cases[] = {
      {PDB_LONG, "5.0", testing_pdb::U32(5), ""},
      {PDB_LONG, "'5.0'", std::nullopt, "expected"},
      {PDB_BOOLEAN, "1.0", testing_pdb::U8(1), ""},
      {PDB_BOOLEAN, "'1.0'", std::nullopt, "expected"},
      {PDB_TEXT, "1e20", testing_pdb::Text("1e+20"), ""},
      {PDB_TEXT, "0.1", testing_pdb::Text("0.1"), ""},
      {PDB_TEXT, "-0", testing_pdb::Text("0"), ""},
      {PDB_DOUBLE, "-0.0", testing_pdb::Double(-0.0), ""},
      {PDB_DOUBLE, "1e999", testing_pdb::Double(HUGE_VAL), ""},
      {PDB_DOUBLE, "'1e999'", std::nullopt, "expected"},
      {PDB_LONG, "9223372036854775807", std::nullopt, "expected"},
      {PDB_ULONG, "4294967295.0", testing_pdb::U32(4294967295UL), ""},
      {PDB_DATE, "NULL", std::nullopt, "expected"},
      {PDB_TEXT, "NULL", testing_pdb::Text(""), ""},
      {PDB_TEXT, "X'41'", std::nullopt, "a BLOB cannot be stored"},
      {PDB_TEXT, "CAST(X'FF' AS TEXT)", std::nullopt, "not UTF-8 text"},
      {PDB_TEXT, "CAST(X'610062' AS TEXT)", std::nullopt, "a NUL character cannot be stored"},
      {PDB_LONG, "CAST(X'3500' AS TEXT)", std::nullopt, "a NUL character cannot be stored"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const FieldSpec f = *std::find_if(EveryType().begin(), EveryType().end(),
                                      [&](const FieldSpec& s) { return s.type == c.type; });
    Scratch s;
    PdbBuilder b;
    b.fields = {{f.type, "F", f.size, f.scale}};
    s.Write("t.pdb", b.Build());
    const CliRun run = RunCli({"sql", "--write", s.Path(""), std::string("INSERT INTO Test VALUES (") + c.value + ")"});
    if (c.stored) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(testing_pdb::RecordsOf(s.Read("t.pdb")), std::vector<Bytes>{Record({*c.stored})});
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err.rfind("quorva: sql: row 1, field F: ", 0), 0u) << run.err;
      EXPECT_NE(run.err.find(c.why), std::string::npos) << run.err;
      EXPECT_EQ(s.Read("t.pdb"), b.Build());
    }
    // The model of values says the same.
    try {
      EXPECT_EQ(SqlExpected(f, c.value), c.stored);
    } catch (const rc::detail::CaseResult& r) {
      ADD_FAILURE() << r.description;
    }
  }
}

// The generators reach the edges within the fixed budget: every whole type's
// range limits and one past them, 2^64 + 1 and 40 digits, the empty cell,
// characters beyond U+00FF, CR, LF, CR LF, NUL, subnormals, infinities and
// NaNs, and the years around each range.
TEST(ValueProperties, GeneratorsReachTheEdges) {
  std::set<std::string> seen;
  std::set<std::string> texts;
  // 1,000 draws of each generator from a fixed seed, at the sizes a run uses.
  auto collect = [&](const rc::Gen<std::string>& gen, std::set<std::string>& into) {
    rc::Random random(20261217);
    for (int i = 0; i < 1000; ++i) into.insert(gen(random.split(), i % 100).value());
  };
  collect(CellFor({PDB_LONG, 0, 0}), seen);
  collect(CellFor({PDB_DOUBLE, 18, 18}), seen);
  collect(CellFor({PDB_DATE, 0, 0}), seen);
  collect(CellFor({PDB_TIMESTAMP, 0, 0}), seen);
  collect(CellFor({PDB_TEXT, 10, 0}), texts);
  // Whole numbers compared by value: leading zeros dropped.
  std::set<std::string> values;
  for (const std::string& c : seen) {
    const bool negative = !c.empty() && c[0] == '-';
    if (!AllDigits(c, negative ? 1 : 0)) continue;
    std::string digits = c.substr(negative ? 1 : 0);
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
    values.insert((negative ? "-" : "") + digits);
  }
  for (const char* v : {"127",
                        "128",
                        "-128",
                        "-129",
                        "255",
                        "256",
                        "-1",
                        "32767",
                        "32768",
                        "-32768",
                        "-32769",
                        "65535",
                        "65536",
                        "2147483647",
                        "2147483648",
                        "-2147483647",
                        "-2147483648",
                        "-2147483649",
                        "4294967295",
                        "4294967296",
                        "9223372036854775808",
                        "18446744073709551616",
                        "18446744073709551617"}) {
    EXPECT_TRUE(values.count(v)) << v;
  }
  EXPECT_TRUE(std::any_of(values.begin(), values.end(), [](const std::string& v) { return v.size() >= 40; }));
  for (const char* v : {"", "inf", "-inf", "nan", "-0", "4.9e-324", "1e309"}) EXPECT_TRUE(seen.count(v)) << v;
  auto anyHas = [&](const std::set<std::string>& in, const std::string& part) {
    return std::any_of(in.begin(), in.end(), [&](const std::string& c) { return c.find(part) != std::string::npos; });
  };
  for (const char* year : {"0099-", "0100-", "1903-", "1904-", "2031-", "2032-"})
    EXPECT_TRUE(anyHas(seen, year)) << year;
  EXPECT_TRUE(texts.count(""));
  for (const std::string& part :
       std::vector<std::string>{"\r\n", "x\ry", "\n", std::string(1, '\0'), "\xE2\x82\xAC", "\xC3\xBF"}) {
    EXPECT_TRUE(anyHas(texts, part) || (part == "x\ry" && anyHas(texts, "\r"))) << Show(part);
  }
  EXPECT_TRUE(texts.count(std::string(10, 'x')) && texts.count(std::string(11, 'x')));
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
    for (char32_t cp : CodePoints(t)) {
      if (cp > 0xFF) return true;
    }
    return false;
  }));
}

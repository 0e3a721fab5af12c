// One check of a value, whoever gives it: add, set, CSV import, SQLite
// import and SQL refuse the same near-misses of a type's form with the same
// reason, and leave the file as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "every_type.h"
#include "quorva_run.h"

using namespace testing_pdb;

namespace {

class ValueCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "sqlite3 is not installed";
  }
  QuorvaResult Quorva(const std::vector<std::string>& args) { return RunQuorva(dir, args); }
  void Write(const std::string& name, const std::string& text) {
    WriteFileBytes(dir / name, Bytes(text.begin(), text.end()));
  }
  TempDir dir;
};

// Each case takes a row known to be good, spoils one cell and sends it through six entries: add,
// set, CSV import, SQLite import, SQL INSERT and SQL UPDATE.
TEST_F(ValueCheckTest, EveryEntryRefusesANearMissWithOneReason) {
  const std::vector<Field> fields = {{PDB_DATE, "D"}, {PDB_TIME, "T"}, {PDB_TIMESTAMP, "S"}, {PDB_NUMERIC, "N", 10, 2}};
  const std::vector<std::string> good = {"2020-02-28", "23:59", "2020-02-29 23:59:59", "1.23"};
  // Each text has the right shape and fails on its value: February has no 30th, 24:00 is a minute
  // past the last time allowed, 2021 is no leap year, and 1.234 has three digits where field N
  // takes two.
  const struct {
    size_t field;
    const char* text;
    const char* reason;
  } cases[] = {
      {0, "2020-02-30", "expected a date YYYY-MM-DD from 1904-01-01 to 2031-12-31"},
      {1, "24:00", "expected a time HH:MM from 00:00 to 23:59"},
      {2, "2021-02-29 10:00", "expected a date and time YYYY-MM-DD HH:MM[:SS] from 0100-01-01 00:00"},
      {3, "1.234", "expected at most 2 digits after the point"},
  };
  PdbBuilder b;
  b.name = "T";
  b.fields = fields;
  b.records = {Record({PackedDate(2000, 1, 1), Bytes{1, 2}, Timestamp(2000, 1, 1, 0, 0, 0), Text("1")})};
  WriteFileBytes(dir / "t.pdb", b.Build());
  const Bytes before = ReadFileBytes(dir / "t.pdb");
  // The good row must be accepted first; otherwise the refusals below could be due to a cell that
  // was not spoiled. The next line puts the file back.
  ASSERT_EQ(Quorva({"add", "t.pdb", good[0], good[1], good[2], good[3]}).status, 0);
  WriteFileBytes(dir / "t.pdb", before);

  for (const auto& c : cases) {
    std::vector<std::string> row = good;
    row[c.field] = c.text;
    SCOPED_TRACE(c.text);
    std::vector<QuorvaResult> results;
    results.push_back(Quorva({"add", "t.pdb", row[0], row[1], row[2], row[3]}));
    results.push_back(Quorva({"set", "t.pdb", "1", row[0], row[1], row[2], row[3]}));
    Write("in.csv", "D,T,S,N\n" + row[0] + "," + row[1] + "," + row[2] + "," + row[3] + "\n");
    results.push_back(Quorva({"import", "t.pdb", "in.csv"}));
    std::string values;
    // Builds a list such as '2020-02-28', '23:59' with a comma before each value but the first. No
    // value holds an apostrophe, so none needs doubling.
    for (const std::string& v : row) values += (values.empty() ? "'" : ", '") + v + "'";
    const std::string source = dir / "in.db";
    // A database left from the case before would make "create table t" fail.
    std::remove(source.c_str());
    ASSERT_EQ(std::system(("sqlite3 " + ShellQuote(dir / "in.db") + " \"create table t(D, T, S, N); insert into t values(" +
                           values + ");\"")
                              .c_str()),
              0);
    results.push_back(Quorva({"import", "t.pdb", "in.db"}));
    results.push_back(Quorva({"sql", "--write", ".", "INSERT INTO T VALUES(" + values + ")"}));
    const char* names[] = {"D", "T", "S", "N"};
    // The update sets the spoiled column alone, so its reason cannot come from another field.
    results.push_back(
        Quorva({"sql", "--write", ".", "UPDATE T SET " + std::string(names[c.field]) + " = '" + c.text + "'"}));
    for (const QuorvaResult& r : results) {
      EXPECT_NE(r.status, 0);
      EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    }
    // One comparison after all six attempts is enough, since a change by one of them would still
    // show.
    EXPECT_EQ(ReadFileBytes(dir / "t.pdb"), before);
  }
}

}  // namespace

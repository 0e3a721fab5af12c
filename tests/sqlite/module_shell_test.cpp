// The `pdb` module in the sqlite3 shell, loaded with .load from the build:
// what it reads, what it refuses, and the changes it makes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "cli/every_type.h"
#include "cli/quorva_run.h"

using namespace testing_pdb;

namespace {

// What one run of the shell gave back: its exit code, and stdout and stderr merged in the order
// they were written, so a test can look for an error message and for query results in the same
// string.
struct Shell {
  int status;
  std::string out;
};

class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "sqlite3 is not installed";
  }
  // The shell's output (stdout and stderr) for script, the extension loaded
  // first, run in the scratch folder.
  Shell Sqlite(const std::string& script, bool bail = true, const std::string& database = ":memory:") {
    const std::string text = std::string(".load ") + QUORVA_SQLITE_EXTENSION + "\n" + script;
    WriteFileBytes(dir / "script.sql", Bytes(text.begin(), text.end()));
    return Host(std::string("sqlite3 -batch ") + (bail ? "-bail " : "") + database + " <script.sql");
  }
  // The output of a host program that loads the extension (command, run by
  // the shell in the scratch folder).
  Shell Host(const std::string& command) {
    std::string preload = QUORVA_SQLITE_PRELOAD;
    std::string cmd = "cd " + ShellQuote(dir.path()) + " && XDG_STATE_HOME=" + ShellQuote(dir / "state") +
                      (preload.empty() ? "" : " ASAN_OPTIONS=detect_leaks=0 LD_PRELOAD=" + ShellQuote(preload)) + " " +
                      command + " 2>&1";
    Shell r;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) r.out.append(buf, n);
    r.status = WEXITSTATUS(pclose(p));
    return r;
  }
  QuorvaResult Quorva(const std::vector<std::string>& args) { return RunQuorva(dir, args); }
  Bytes File(const std::string& name) { return ReadFileBytes(dir / name); }
  void Write(const std::string& name, const PdbBuilder& b) { WriteFileBytes(dir / name, b.Build()); }
  // A table of a TEXT, a NUMBER and a DATE field, made and filled by the command line.
  void Books(const std::string& name, const std::vector<std::vector<std::string>>& rows) {
    ASSERT_EQ(Quorva({"create", name, "Title:TEXT", "Price:NUMBER", "Read:TRUE/FALSE", "Bought:DATE"}).status, 0);
    for (std::vector<std::string> row : rows) {
      row.insert(row.begin(), {"add", name});
      ASSERT_EQ(Quorva(row).status, 0);
    }
  }
  TempDir dir;
};

// Ends in a newline, so a script can follow directly. It is a char array: wrap it in std::string
// before adding a literal to it.
constexpr char kDeclare[] = "CREATE VIRTUAL TABLE b USING pdb('Books.pdb');\n";

}  // namespace

TEST_F(ModuleTest, EveryTypeReadsAsExportWritesIt) {
  PdbBuilder b;
  // An SQL keyword as the table name, and below it a field name holding double quotes: both work
  // only if the export and the module quote identifiers properly.
  b.name = "select";
  b.fields = kEveryType;
  b.fields[0].name = "a \"quoted\" name";
  // The first record holds values at the ends of their types' ranges and text with both kinds of
  // quote and a newline; the second holds an empty text, a NaN and an infinity.
  b.records = {
      Row("Zo\xEB 'q' \"d\"\n2", "-0.000001", 0.1, 0.1f, -2147483647 - 1, -32768, Timestamp(2031, 12, 31, 23, 59, 59),
          Bytes{23, 59}, PackedDate(1904, 1, 1), -128, 1, 4294967295UL, 65535, 255),
      Row("", "3", std::nan(""), -std::numeric_limits<float>::infinity(), 7, 1, Timestamp(2000, 2, 29, 12, 0, 1),
          Bytes{9, 5}, PackedDate(2000, 2, 29), 1, 0, 1, 1, 1),
  };
  Write("my file.pdb", b);
  // The same table through export, to compare with.
  ASSERT_EQ(Quorva({"export", "--format", "sqlite", "--output", "out.db", "my file.pdb"}).status, 0);
  // Quote mode prints values as SQL literals, so the text '3' and the number 3 look different. The
  // same query runs on both databases, which is why the virtual table below is also called
  // "select".
  const std::string query = ".mode quote\nSELECT rowid, * FROM \"select\";\nSELECT typeof(\"Double\"), typeof(Float) FROM \"select\";\n";
  Shell exported = Sqlite(query, true, "out.db");
  Shell module = Sqlite("CREATE VIRTUAL TABLE \"select\" USING pdb('my file.pdb');\n" + query);
  ASSERT_EQ(module.status, 0) << module.out;
  EXPECT_EQ(module.out, exported.out);
  // Equal outputs could still be wrong in the same way, so a few values are checked outright: the
  // single byte EB comes out as the two UTF-8 bytes C3 AB, and inner single quotes are doubled.
  EXPECT_NE(module.out.find("1,'Zo\xC3\xAB ''q'' \"d\"\n2','-0.000001',0.1"), std::string::npos) << module.out;
  // SQLite turns a NaN given as a REAL into NULL, so it has to arrive as text to be told from a
  // missing value.
  EXPECT_NE(module.out.find("'nan'"), std::string::npos) << module.out;
  // Columns named and typed as export names and types them.
  EXPECT_EQ(Sqlite("CREATE VIRTUAL TABLE t USING pdb('my file.pdb');\n"
                   "SELECT group_concat(name || ':' || type, ',') FROM pragma_table_info('t');\n")
                .out,
            "a \"quoted\" name:TEXT,Numeric:TEXT,Double:REAL,Float:REAL,Long:INTEGER,Small:INTEGER,Stamp:TEXT,"
            "Time:TEXT,Date:TEXT,Char:INTEGER,Bool:INTEGER,ULong:INTEGER,UShort:INTEGER,Byte:INTEGER,Unknown:\n");
}

// A record a transaction changed reads, before the commit, as it reads from
// the file after it: each value as it will be stored.
TEST_F(ModuleTest, AChangedRecordReadsTheSameBeforeAndAfterTheCommit) {
  PdbBuilder b;
  b.fields = kEveryType;
  // The first record is left alone by the update and holds a negative zero, a time of 25:61 and a
  // date in month 13; the second is the one changed.
  b.records = {
      Row("Zo\xEB\n2", "-0.000001", -0.0, 0.1f, -2147483647 - 1, -32768, Timestamp(2031, 12, 31, 23, 59, 59), Bytes{25, 61},
          PackedDate(2000, 13, 31), -128, 1, 4294967295UL, 65535, 255),
      Row("", "3", std::nan(""), -std::numeric_limits<float>::infinity(), 7, 1, Timestamp(0, 0, 0, 0, 0, 0),
          Bytes{9, 5}, PackedDate(1904, 1, 1), 1, 0, 1, 1, 1),
  };
  Write("t.pdb", b);
  const std::string read = "SELECT rowid, * FROM t;\n";
  // The new values are given in another form than the stored one: the text '1.50' for a DOUBLE and
  // 'TRUE' for a flag. A pending row that merely echoed them would read differently from the file
  // after the commit.
  Shell r = Sqlite(".mode quote\nCREATE VIRTUAL TABLE t USING pdb('t.pdb');\nBEGIN;\n"
                   "UPDATE t SET Long = Long, Double = '1.50', Bool = 'TRUE' WHERE rowid = 2;\n" +
                   read + "COMMIT;\n" + read);
  ASSERT_EQ(r.status, 0) << r.out;
  // UPDATE and COMMIT print nothing, so the output is the same SELECT twice and the second starts
  // exactly halfway.
  const size_t half = r.out.size() / 2;
  EXPECT_EQ(r.out.substr(0, half), r.out.substr(half)) << r.out;
  // Guards against two halves that agree because the update did nothing: '1.50' must read as the
  // number 1.5.
  EXPECT_NE(r.out.find("2,'','3',1.5,"), std::string::npos) << r.out;
  // The commit must leave the neighbouring record's bytes as they were, odd time and date
  // included.
  EXPECT_EQ(RecordsOf(File("t.pdb"))[0], b.records[0]);
}

TEST_F(ModuleTest, LookupsRangesJoinsAndChangesBetweenStatements) {
  Books("Books.pdb", {{"A", "1", "TRUE", "2020-01-01"}, {"B", "2", "FALSE", "2020-01-02"}, {"C", "3", "TRUE", "2020-01-03"}});
  ASSERT_EQ(Quorva({"create", "Loans.pdb", "Book:TEXT", "Who:TEXT"}).status, 0);
  ASSERT_EQ(Quorva({"add", "Loans.pdb", "B", "Ann"}).status, 0);
  ASSERT_EQ(Quorva({"add", "Loans.pdb", "C", "Bo"}).status, 0);
  // The rowid conditions cover numbers past either end, a fraction that equals no rowid, a
  // fractional bound (> 1 and <= 2.5 leaves 2 alone) and a text bound, where '2' compares as 2.
  // The last SELECT follows a delete made by another process while the table stays declared, so
  // the module must notice the changed file.
  Shell r = Sqlite(std::string(kDeclare) +
                   "CREATE VIRTUAL TABLE l USING pdb('Loans.pdb');\n"
                   "SELECT Title FROM b WHERE rowid = 2;\n"
                   "SELECT count(*) FROM b WHERE rowid = 9 OR rowid = 0 OR rowid = 1.5;\n"
                   "SELECT group_concat(Title) FROM b WHERE rowid IN (3, 1, 7);\n"
                   "SELECT group_concat(Title) FROM b WHERE rowid > 1 AND rowid <= 2.5;\n"
                   "SELECT group_concat(Title) FROM b WHERE rowid >= '2';\n"
                   "SELECT b.Title, l.Who FROM l JOIN b ON b.Title = l.Book ORDER BY b.rowid DESC;\n"
                   "SELECT sum(Price), count(*) FROM b;\n"
                   ".shell " + ShellQuote(QUORVA_BINARY_PATH) + " delete Books.pdb 1\n"
                   "SELECT group_concat(rowid || Title) FROM b;\n");
  EXPECT_EQ(r.status, 0) << r.out;
  // With record 1 deleted, B and C move up to rowids 1 and 2: a rowid is the record's current
  // position, not a lasting key.
  EXPECT_EQ(r.out, "B\n0\nA,C\nB\nB,C\nC|Bo\nB|Ann\n6.0|3\n1B,2C\n");
}

TEST_F(ModuleTest, AFileThatCannotBeATableFailsTheCreateWithItsReason) {
  WriteFileBytes(dir / "junk.pdb", Bytes(100, 'x'));
  PdbBuilder none;
  Write("none.pdb", none);
  struct {
    const char* create;
    const char* reason;
  } cases[] = {
      {"CREATE VIRTUAL TABLE t USING pdb('missing.pdb')", "cannot open missing.pdb: No such file or directory"},
      {"CREATE VIRTUAL TABLE t USING pdb('junk.pdb')", "junk.pdb: not a Quorva database"},
      {"CREATE VIRTUAL TABLE t USING pdb('none.pdb')",
       "none.pdb: the table has no fields, and an SQLite table needs a column"},
      {"CREATE VIRTUAL TABLE t USING pdb", "give one database file"},
      {"CREATE VIRTUAL TABLE t USING pdb('a.pdb', 'b.pdb')", "give one database file"},
      // The table is never usable without a file of its own.
      {"SELECT * FROM pdb", "no such table: pdb"},
  };
  for (const auto& c : cases) {
    Shell r = Sqlite(std::string(c.create) + ";\n");
    EXPECT_NE(r.status, 0) << c.create;
    EXPECT_NE(r.out.find(c.reason), std::string::npos) << c.create << ": " << r.out;
  }
  // A view or trigger in a schema someone else wrote cannot open files.
  Books("Books.pdb", {{"A", "1", "TRUE", "2020-01-01"}});
  Shell view = Sqlite(std::string(kDeclare) + "CREATE VIEW v AS SELECT * FROM b;\nSELECT * FROM v;\n");
  EXPECT_NE(view.status, 0);
  EXPECT_NE(view.out.find("unsafe use of virtual table"), std::string::npos) << view.out;
}

TEST_F(ModuleTest, InsertUpdateAndDeleteChangeTheFile) {
  Books("Books.pdb", {{"A", "1", "TRUE", "2020-01-01"}, {"B", "2", "FALSE", "2020-01-02"}, {"C", "3", "TRUE", "2020-01-03"}});
  Shell r = Sqlite(std::string(kDeclare) + "INSERT INTO b VALUES ('D \xE2\x80\x94 no', 4, 1, '2021-02-03');\n");
  // A character the file cannot hold is refused, by its field and row.
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("row 4, field Title: the character U+2014 cannot be stored"), std::string::npos) << r.out;
  // Each statement commits by itself, so the numbers close up after the delete: A is 1 and C is 2.
  // D then becomes 3, and the explicit rowid 4 for E is accepted because it is the next free
  // number.
  r = Sqlite(std::string(kDeclare) +
             "UPDATE b SET Price = Price * 10 WHERE Title <> 'B';\n"
             "DELETE FROM b WHERE Read = 0;\n"
             "INSERT INTO b(Title, Price, Read, Bought) SELECT 'D\xC3\xA9', 4.25, 'TRUE', '2021-02-03';\n"
             "INSERT INTO b(rowid, Title, Price, Read, Bought) VALUES (4, 'E', -1, 0, '1904-01-01');\n");
  EXPECT_EQ(r.status, 0) << r.out;
  // Prices of 1 and 3 times 10 give 10.00 and 30.00, B is gone through Read = 0, and the accented
  // letter survives the way into the file and back.
  EXPECT_EQ(Quorva({"dump", "Books.pdb"}).out,
            "Title\tPrice\tRead\tBought\nA\t10.00\tTRUE\t2020-01-01\nC\t30.00\tTRUE\t2020-01-03\n"
            "D\xC3\xA9\t4.25\tTRUE\t2021-02-03\nE\t-1.00\tFALSE\t1904-01-01\n");
}

TEST_F(ModuleTest, ARefusedStatementOrARollbackLeavesTheFileByteIdentical) {
  Books("Books.pdb", {{"A", "1", "TRUE", "2020-01-01"}, {"B", "2", "FALSE", "2020-01-02"}});
  const Bytes before = File("Books.pdb");
  struct {
    const char* script;
    const char* reason;
  } cases[] = {
      {"UPDATE b SET Price = 'lots';", "row 1, field Price: expected a number"},
      {"UPDATE b SET Bought = 'yesterday' WHERE rowid = 2;", "row 2, field Bought: expected a date"},
      {"UPDATE b SET Read = 'maybe';", "row 1, field Read: expected TRUE, FALSE, 1 or 0"},
      {"UPDATE b SET Title = x'00';", "a BLOB cannot be stored"},
      // A stored text ends at its first NUL: the rest would be lost unseen.
      {"UPDATE b SET Title = 'A' || char(0) || 'hidden' WHERE rowid = 2;",
       "row 2, field Title: a NUL character cannot be stored"},
      {"INSERT INTO b VALUES (char(0), 1, 1, '2020-01-01');", "row 3, field Title: a NUL character cannot be stored"},
      {"UPDATE b SET rowid = 5 WHERE rowid = 1;", "rowid cannot be set"},
      {"INSERT INTO b(rowid, Title, Price, Read, Bought) VALUES (1, 'x', 1, 1, '2020-01-01');",
       "a new record is number 3"},
      // The second row is refused after the first was taken: neither is.
      {"UPDATE b SET Price = CASE rowid WHEN 1 THEN 5 ELSE 'x' END;", "row 2, field Price"},
      {"BEGIN; DELETE FROM b; INSERT INTO b VALUES('Z', 1, 1, '2020-01-01'); ROLLBACK;", ""},
      {"BEGIN; DELETE FROM b WHERE rowid = 1; UPDATE b SET Price = 'x'; COMMIT;", "field Price"},
  };
  for (const auto& c : cases) {
    Shell r = Sqlite(std::string(kDeclare) + c.script + "\n");
    EXPECT_NE(r.out.find(c.reason), std::string::npos) << c.script << ": " << r.out;
    EXPECT_EQ(File("Books.pdb"), before) << c.script;
  }
}

// Three records A, B and C in a file whose every byte is worth keeping:
// entries with attributes and unique IDs of their own, header dates and a
// sort-info block.
namespace {
PdbBuilder Marked() {
  PdbBuilder b;
  b.name = "Books";
  b.fields = {{PDB_TEXT, "Title", 32765, 0}, {PDB_DOUBLE, "Price", 8, 0}, {PDB_BOOLEAN, "Read"}, {PDB_DATE, "Bought"}};
  for (const char* title : {"A", "B", "C"}) {
    b.records.push_back(Record({Text(title), Double(title[0] - 'A' + 1), U8(1), PackedDate(2020, 1, 1)}));
  }
  b.entryTags = {0x40A1B2C3, 0x20D4E5F6, 0x60171819};
  b.sortInfo = {'s', 'o', 'r', 't', 0, 1};
  return b;
}
}  // namespace

// What the connection does next starts from the file: a ROLLBACK, a ROLLBACK
// TO or a refused statement leaves nothing of its own for a later write to
// commit, and that write changes no byte but its own.
TEST_F(ModuleTest, AWriteAfterARollbackOrARefusalMakesOnlyItsOwnChange) {
  const struct {
    const char* what;
    const char* before;
  } cases[] = {
      {"a rollback of a delete", "BEGIN; DELETE FROM b; ROLLBACK;"},
      {"a rollback of changes and a new record",
       "BEGIN; UPDATE b SET Title = 'x' WHERE rowid = 1; INSERT INTO b VALUES ('y', 1, 1, '2020-01-01'); ROLLBACK;"},
      {"a rollback to a savepoint",
       "BEGIN; SAVEPOINT s; DELETE FROM b WHERE rowid = 2; ROLLBACK TO s; RELEASE s; COMMIT;"},
      {"a statement refused at its second row", "UPDATE b SET Price = CASE rowid WHEN 1 THEN 5 ELSE 'x' END;"},
      {"a refused new record", "INSERT INTO b VALUES ('z', 'lots', 1, '2020-01-01');"},
  };
  PdbBuilder expected = Marked();
  expected.records.push_back(Record({Text("D"), Double(4), U8(0), PackedDate(2021, 1, 1)}));
  expected.entryTags.push_back(0);  // a new record's entry
  for (const auto& c : cases) {
    Write("Books.pdb", Marked());
    Shell r = Sqlite(std::string(kDeclare) + c.before + "\nINSERT INTO b VALUES ('D', 4, 0, '2021-01-01');\n", false);
    EXPECT_EQ(File("Books.pdb"), expected.Build()) << c.what << ": " << r.out;
    EXPECT_EQ(Quorva({"dump", "Books.pdb"}).out,
              "Title\tPrice\tRead\tBought\nA\t1.00\tTRUE\t2020-01-01\nB\t2.00\tTRUE\t2020-01-01\n"
              "C\t3.00\tTRUE\t2020-01-01\nD\t4.00\tFALSE\t2021-01-01\n")
        << c.what;
  }
}

// An UPDATE changes a record's values, not its entry: its attributes and
// unique ID stay, as a set from the command line keeps them, whether the
// length changes or not and whichever records move around it.
TEST_F(ModuleTest, AnUpdateKeepsTheRecordsAttributesAndUniqueId) {
  const struct {
    const char* script;
    std::vector<size_t> kept;  // the records of Marked() left, in order
    std::vector<std::string> titles;
  } cases[] = {
      {"UPDATE b SET Title = 'Bee' WHERE rowid = 2;", {0, 1, 2}, {"A", "Bee", "C"}},
      {"UPDATE b SET Title = 'X';", {0, 1, 2}, {"X", "X", "X"}},
      {"BEGIN; DELETE FROM b WHERE rowid = 1; UPDATE b SET Title = 'Cee' WHERE rowid = 3; COMMIT;", {1, 2},
       {"B", "Cee"}},
  };
  for (const auto& c : cases) {
    Write("Books.pdb", Marked());
    Shell r = Sqlite(std::string(kDeclare) + c.script + "\n", false);
    const PdbBuilder marked = Marked();
    PdbBuilder expected = marked;
    expected.records.clear();
    expected.entryTags.clear();
    for (size_t i = 0; i < c.kept.size(); ++i) {
      const size_t from = c.kept[i];
      expected.records.push_back(Record({Text(c.titles[i]), Double(static_cast<double>(from + 1)), U8(1),
                                         PackedDate(2020, 1, 1)}));
      expected.entryTags.push_back(marked.entryTags[from]);
    }
    EXPECT_EQ(File("Books.pdb"), expected.Build()) << c.script << ": " << r.out;
  }
}

// Rows come in the order asked for, descending too, with a transaction's
// gaps and new records.
TEST_F(ModuleTest, RowsComeInTheOrderTheQueryAsks) {
  Write("Books.pdb", Marked());
  Shell r = Sqlite(std::string(kDeclare) +
                   "SELECT rowid, Title FROM b ORDER BY rowid DESC;\n"
                   "SELECT rowid FROM b ORDER BY rowid;\n"
                   "SELECT rowid FROM b WHERE rowid >= 2 ORDER BY rowid DESC;\n"
                   "SELECT Title FROM b WHERE rowid < 3 ORDER BY rowid DESC LIMIT 1;\n"
                   "BEGIN;\nDELETE FROM b WHERE rowid = 2;\nINSERT INTO b VALUES ('D', 4, 0, '2021-01-01');\n"
                   "SELECT rowid FROM b ORDER BY rowid DESC;\nCOMMIT;\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "3|C\n2|B\n1|A\n" "1\n2\n3\n" "3\n2\n" "B\n" "4\n3\n1\n");
}

TEST_F(ModuleTest, ATransactionReadsItsOwnChangesAndWritesThemAtTheCommit) {
  Books("Books.pdb", {{"A", "1", "TRUE", "2020-01-01"}, {"B", "2", "FALSE", "2020-01-02"}, {"C", "3", "TRUE", "2020-01-03"}});
  // Runs without -bail, since the script must go on past the failing UPDATE to its COMMIT. That
  // UPDATE sets record 2 to 7 before record 3 fails, so the following SELECT shows whether the
  // first half was undone.
  Shell r = Sqlite(std::string(kDeclare) +
                   "BEGIN;\n"
                   "UPDATE b SET Title = 'B2' WHERE rowid = 2;\n"
                   "DELETE FROM b WHERE rowid = 1;\n"
                   "INSERT INTO b VALUES ('D', 4, 0, '2021-01-01');\n"
                   ".shell " + ShellQuote(QUORVA_BINARY_PATH) + " dump Books.pdb\n"
                   // Numbers hold still until the commit, values read as they will be
                   // stored (D's Price a REAL); a failed statement is undone alone.
                   "SELECT group_concat(rowid || Title || Price) FROM b;\n"
                   "UPDATE b SET Price = CASE rowid WHEN 2 THEN 7 ELSE 'x' END;\n"
                   "SELECT Price FROM b WHERE rowid = 2;\n"
                   "COMMIT;\n"
                   "SELECT group_concat(rowid || Title) FROM b;\n",
                   false);
  EXPECT_EQ(r.out,
            "Title\tPrice\tRead\tBought\nA\t1.00\tTRUE\t2020-01-01\nB\t2.00\tFALSE\t2020-01-02\nC\t3.00\tTRUE\t2020-01-03\n"
            "2B22.0,3C3.0,4D4.0\n"
            "Runtime error near line 9: row 3, field Price: expected a number such as 12, -0.5 or 1.5e+07 (19)\n"
            "2.0\n"
            "1B2,2C,3D\n");
}

TEST_F(ModuleTest, ValuesAStatementDoesNotSetKeepTheirStoredBytes) {
  PdbBuilder b;
  b.fields = kEveryType;
  // A FLOAT no decimal text gives back, a date and a time no calendar knows.
  auto row = [](long l) {
    // Only Long varies, so the same function builds both the records before the update and those
    // expected after it.
    return Row("t", "1.5", 9.567, 0.1f, l, 1, Timestamp(2000, 1, 1, 0, 0, 0), Bytes{25, 61}, PackedDate(2000, 13, 31),
               1, 1, 1, 1, 1);
  };
  b.records = {row(1), row(2)};
  Write("t.pdb", b);
  Shell r = Sqlite("CREATE VIRTUAL TABLE t USING pdb('t.pdb');\nUPDATE t SET Long = Long + 40;\n");
  ASSERT_EQ(r.status, 0) << r.out;
  b.records = {row(41), row(42)};
  // Compares whole records as bytes: 1 and 2 became 41 and 42, and a field written back from its
  // SQL value could show up here as a difference.
  EXPECT_EQ(RecordsOf(File("t.pdb")), b.records);
}

TEST_F(ModuleTest, AFileChangedByAnotherProcessMidTransactionIsNeverLost) {
  Books("Books.pdb", {{"A", "1", "TRUE", "2020-01-01"}});
  Books("Other.pdb", {{"Z", "9", "TRUE", "2020-01-01"}});
  const std::string q = ShellQuote(QUORVA_BINARY_PATH);
  // A change waits for the transaction, then is refused as the file is in use.
  Shell r = Sqlite(std::string(kDeclare) + "BEGIN;\nUPDATE b SET Price = 5;\n.shell " + q +
                   " add Books.pdb B 2 TRUE 2020-01-01 || echo refused\nCOMMIT;\n");
  EXPECT_NE(r.out.find("refused"), std::string::npos) << r.out;
  EXPECT_EQ(Quorva({"dump", "Books.pdb"}).out, "Title\tPrice\tRead\tBought\nA\t5.00\tTRUE\t2020-01-01\n");
  // A file put in its place meanwhile: the commit is refused, the new file kept.
  const Bytes other = File("Other.pdb");
  r = Sqlite(std::string(kDeclare) + "BEGIN;\nUPDATE b SET Price = 6;\n.shell cp Other.pdb x.pdb && mv x.pdb Books.pdb\nCOMMIT;\n");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("Books.pdb was changed by someone else during this transaction; nothing was changed"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(File("Books.pdb"), other);
  // Rewritten in place, its size kept: the commit is refused all the same.
  r = Sqlite(std::string(kDeclare) + "BEGIN;\nUPDATE b SET Price = 6;\n"
             ".shell sleep 0.01; printf Q 1<>Books.pdb\nCOMMIT;\n");
  EXPECT_NE(r.out.find("Books.pdb was changed by someone else during this transaction"), std::string::npos) << r.out;
  Bytes edited = other;
  edited[0] = 'Q';
  EXPECT_EQ(File("Books.pdb"), edited);
}

TEST_F(ModuleTest, TwoFilesInOneTransactionAreBothCheckedBeforeEitherIsWritten) {
  Books("Books.pdb", {{"A", "1", "TRUE", "2020-01-01"}});
  Books("Other.pdb", {{"Z", "9", "TRUE", "2020-01-01"}});
  const Bytes books = File("Books.pdb");
  // Other.pdb is replaced by a copy of itself, so the refusal has to come from its being another
  // file, not from different contents. Books.pdb is declared and changed first, so checking and
  // writing one file at a time would already have written it.
  Shell r = Sqlite(std::string(kDeclare) +
                   "CREATE VIRTUAL TABLE o USING pdb('Other.pdb');\n"
                   "BEGIN;\nUPDATE b SET Price = 5;\nUPDATE o SET Price = 6;\n"
                   ".shell cp Other.pdb x.pdb && mv x.pdb Other.pdb\nCOMMIT;\n");
  EXPECT_NE(r.out.find("Other.pdb was changed by someone else"), std::string::npos) << r.out;
  // Its own change was valid, yet it must not be written when the other file is refused.
  EXPECT_EQ(File("Books.pdb"), books);
  // The same transaction without the swap goes through: 5 and 6 are both stored and add up to
  // 11.0.
  r = Sqlite(std::string(kDeclare) +
             "CREATE VIRTUAL TABLE o USING pdb('Other.pdb');\n"
             "BEGIN;\nUPDATE b SET Price = 5;\nUPDATE o SET Price = 6;\nCOMMIT;\n"
             "SELECT b.Price + o.Price FROM b, o;\n");
  EXPECT_EQ(r.out, "11.0\n");
}

TEST_F(ModuleTest, TheExtensionLoadsInHostsThatKeepSqliteToThemselves) {
  // Every routine of SQLite's comes from the table the host hands over.
  Shell symbols = Host(std::string("nm -D --undefined-only ") + ShellQuote(QUORVA_SQLITE_EXTENSION));
  ASSERT_EQ(symbols.status, 0) << symbols.out;
  EXPECT_EQ(symbols.out.find("sqlite3"), std::string::npos) << symbols.out;
  Books("Books.pdb", {{"A", "1", "TRUE", "2020-01-01"}, {"B", "2", "FALSE", "2020-01-02"}});
  const std::string query = "CREATE VIRTUAL TABLE b USING pdb('Books.pdb'); SELECT Title, Price FROM b WHERE Title = 'B';";
  Shell host = Host(std::string(QUORVA_PRIVATE_HOST) + " libsqlite3.so.0 " + ShellQuote(QUORVA_SQLITE_EXTENSION) + " " +
                    ShellQuote(query));
  EXPECT_EQ(host.status, 0) << host.out;
  EXPECT_EQ(host.out, "B|2.0\n");
  if (std::system("test -x /usr/bin/python3") != 0) return;
  const std::string python = "import sqlite3\nd = sqlite3.connect(':memory:')\nd.enable_load_extension(True)\n"
                             "d.load_extension('" + std::string(QUORVA_SQLITE_EXTENSION) + "')\n"
                             "d.execute(\"CREATE VIRTUAL TABLE b USING pdb('Books.pdb')\")\n"
                             "print(d.execute('SELECT sum(Price) FROM b').fetchone()[0])\n";
  WriteFileBytes(dir / "load.py", Bytes(python.begin(), python.end()));
  Shell py = Host("/usr/bin/python3 load.py");
  EXPECT_EQ(py.status, 0) << py.out;
  EXPECT_EQ(py.out, "3.0\n");
}

TEST_F(ModuleTest, SavepointsAndOnConflictClausesKeepSqlitesRules) {
  struct {
    const char* script;
    const char* dump;  // the table's rows after it, Title and Price
  } cases[] = {
      // The savepoint that began the transaction undoes everything.
      {"SAVEPOINT a; UPDATE b SET Price = 0; ROLLBACK TO a; RELEASE a;", "A 1.00,B 2.00,C 3.00"},
      {"SAVEPOINT a; DELETE FROM b; ROLLBACK TO a; UPDATE b SET Price = 7 WHERE Title = 'C'; RELEASE a;",
       "A 1.00,B 2.00,C 7.00"},
      {"BEGIN; SAVEPOINT a; UPDATE b SET Price = 5; SAVEPOINT c; DELETE FROM b WHERE rowid = 1; ROLLBACK TO a; COMMIT;",
       "A 1.00,B 2.00,C 3.00"},
      // A refused value: IGNORE skips its row, FAIL keeps the rows before it,
      // ABORT undoes the statement, ROLLBACK the transaction; REPLACE is ABORT.
      {"INSERT OR IGNORE INTO b VALUES ('D', 'x', 1, '2020-01-01'), ('E', 5, 1, '2020-01-01');",
       "A 1.00,B 2.00,C 3.00,E 5.00"},
      {"UPDATE OR IGNORE b SET Price = CASE Title WHEN 'B' THEN 'x' ELSE 9 END;", "A 9.00,B 2.00,C 9.00"},
      {"UPDATE OR FAIL b SET Price = CASE Title WHEN 'B' THEN 'x' ELSE 9 END;", "A 9.00,B 2.00,C 3.00"},
      {"UPDATE OR ABORT b SET Price = CASE Title WHEN 'B' THEN 'x' ELSE 9 END;", "A 1.00,B 2.00,C 3.00"},
      {"UPDATE OR REPLACE b SET Price = CASE Title WHEN 'B' THEN 'x' ELSE 9 END;", "A 1.00,B 2.00,C 3.00"},
      {"BEGIN; DELETE FROM b WHERE Title = 'A'; UPDATE OR ROLLBACK b SET Price = 'x'; COMMIT;", "A 1.00,B 2.00,C 3.00"},
      {"BEGIN; DELETE FROM b WHERE Title = 'A'; UPDATE OR FAIL b SET Price = 'x'; COMMIT;", "B 2.00,C 3.00"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(dir / "Books.pdb");
    Books("Books.pdb", {{"A", "1", "TRUE", "2020-01-01"}, {"B", "2", "FALSE", "2020-01-02"}, {"C", "3", "TRUE", "2020-01-03"}});
    // One statement a line: the shell gives up the rest of a line after an error.
    std::string script = c.script;
    for (size_t at = 0; (at = script.find("; ", at)) != std::string::npos;) script.replace(at, 2, ";\n");
    Sqlite(std::string(kDeclare) + script + "\n", false);
    Shell rows = Sqlite(std::string(kDeclare) + "SELECT group_concat(Title || ' ' || printf('%.2f', Price), ',') FROM b;\n");
    EXPECT_EQ(rows.out, std::string(c.dump) + "\n") << c.script;
  }
}

TEST_F(ModuleTest, AFileWhoseFieldsOrBytesChangedBetweenStatementsIsRefusedWithItsReason) {
  Books("Books.pdb", {{"A", "1", "TRUE", "2020-01-01"}});
  // As many fields, one of another type: a NUMBER where the DATE was.
  ASSERT_EQ(Quorva({"create", "Other.pdb", "Title:TEXT", "Price:NUMBER", "Read:TRUE/FALSE", "Bought:NUMBER"}).status, 0);
  ASSERT_EQ(Quorva({"add", "Other.pdb", "A", "1", "TRUE", "1234.5678"}).status, 0);
  const Bytes books = File("Books.pdb"), other = File("Other.pdb");
  Shell r = Sqlite(std::string(kDeclare) + ".shell cp Other.pdb Books.pdb\nSELECT Bought FROM b;\n", false);
  EXPECT_NE(r.out.find("Books.pdb's fields changed since the table was declared; declare it again"), std::string::npos)
      << r.out;
  WriteFileBytes(dir / "Books.pdb", books);
  r = Sqlite(std::string(kDeclare) + ".shell cp Other.pdb Books.pdb\nUPDATE b SET Title = 'pear';\n");
  EXPECT_NE(r.out.find("fields changed since the table was declared"), std::string::npos) << r.out;
  EXPECT_EQ(File("Books.pdb"), other);
  // Cut short: the reason dump gives.
  r = Sqlite(std::string(kDeclare) + ".shell head -c 100 Other.pdb > Books.pdb\nSELECT * FROM b;\n");
  const std::string dump = Quorva({"dump", "Books.pdb"}).err;
  ASSERT_NE(dump.find("damaged database"), std::string::npos) << dump;
  EXPECT_NE(r.out.find(dump.substr(dump.find("Books.pdb"), dump.size() - dump.find("Books.pdb") - 1)), std::string::npos)
      << r.out << " / " << dump;
}

TEST_F(ModuleTest, AFileIsDeclaredAsOneTableOnly) {
  Books("Books.pdb", {{"A", "1", "TRUE", "2020-01-01"}});
  std::filesystem::create_hard_link(dir / "Books.pdb", dir / "Same.pdb");
  Shell r = Sqlite(std::string(kDeclare) + "CREATE VIRTUAL TABLE c USING pdb('Same.pdb');\n");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("Same.pdb is the table b already: declare a file once"), std::string::npos) << r.out;
  r = Sqlite(std::string(kDeclare) + "DROP TABLE b;\nCREATE VIRTUAL TABLE c USING pdb('Books.pdb');\nSELECT Title FROM c;\n");
  EXPECT_EQ(r.out, "A\n");
}

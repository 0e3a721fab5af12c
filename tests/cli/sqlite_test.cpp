// SQLite out and in, and SQL over a folder of databases: every result read,
// and every source written, with the real sqlite3 shell.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "every_type.h"
#include "quorva_run.h"

using namespace testing_pdb;

namespace {

// Both helpers work in dir, a folder that belongs to one test, so a name such as "t.pdb" means the
// same file to Quorva, to Sqlite and to File. GoogleTest builds a new fixture for each test, so no
// database carries over from one to the next.
class SqliteTest : public ::testing::Test {
 protected:
  // Skipping here, in SetUp, keeps the test body from running at all; the expected outputs come
  // from the real shell and cannot be had without it.
  void SetUp() override {
    if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "sqlite3 is not installed";
  }
  QuorvaResult Quorva(const std::vector<std::string>& args) { return RunQuorva(dir, args); }
  // The sqlite3 shell's output for script run on the database file name.
  std::string Sqlite(const std::string& name, const std::string& script) {
    // The script goes in through a file and not the command line, so its quotes and line breaks
    // need no shell escaping; only the two paths do. Each call overwrites the script of the one
    // before.
    WriteFileBytes(dir / "script.sql", Bytes(script.begin(), script.end()));
    std::string out;
    // Errors are folded into the output, so a script that fails shows up as a mismatch where the
    // caller compares the result. Calls that only set up a database drop that text.
    FILE* p = popen(("sqlite3 -batch " + ShellQuote(dir / name) + " <" + ShellQuote(dir / "script.sql") + " 2>&1").c_str(),
                    "r");
    // Appending by count keeps NUL bytes; the loop ends when fread returns 0.
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    // This waits for the shell to exit, so its writes are finished before the caller opens or
    // compares the database. The exit status is not passed on.
    pclose(p);
    return out;
  }
  Bytes File(const std::string& name) { return ReadFileBytes(dir / name); }
  TempDir dir;
};

// Every type's stored values, the awkward ones included, and a type without values.
std::vector<Bytes> EveryTypeRecords() {
  // The values stand in the order of the fields: text, numeric, double, float, long, small,
  // timestamp, time, date, char, bool, then the three unsigned ones.
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // The first row holds the lowest values and the second the highest. The third has 2147483648,
  // 32768 and 128, which would turn negative if read as signed. The last two carry the infinities
  // and NaN. The lowest long is written as a subtraction because 2147483648 does not fit an int,
  // so negating it would give a wider type.
  return {
      Row("", "", -0.0, -0.0f, -2147483647 - 1, -32768, Timestamp(1904, 1, 1, 0, 0, 0), Bytes{0, 0},
          PackedDate(1904, 1, 1), -128, 0, 0, 0, 0),
      Row("Zo\xEB \xFF\x80 'quoted' \"too\", and\nsecond line\x01", "-0.000001", 1.7976931348623157e308,
          3.4028235e38f, 2147483647, 32767, Timestamp(2031, 12, 31, 23, 59, 59), Bytes{23, 59},
          PackedDate(2031, 12, 31), 127, 1, 4294967295UL, 65535, 255),
      Row("x", "1234567.5", 0.1, 0.1f, -1, -1, Timestamp(2000, 2, 29, 12, 0, 1), Bytes{12, 0}, PackedDate(2000, 2, 29),
          -1, 1, 2147483648UL, 32768, 128),
      Row("y", "3", kInf, -static_cast<float>(kInf), 1, 1, Timestamp(2007, 3, 15, 9, 5, 30), Bytes{9, 5},
          PackedDate(2007, 3, 15), 1, 0, 1, 1, 1),
      Row("z", "4", std::nan(""), std::nanf(""), 1, 1, Timestamp(2001, 1, 1, 1, 1, 1), Bytes{1, 1},
          PackedDate(2001, 1, 1), 1, 0, 1, 1, 1),
  };
}

}  // namespace

// Checks the export from three sides: the declared columns, the stored values with their types,
// and the floating-point values by comparison inside SQLite.
TEST_F(SqliteTest, ExportWritesOneTypedTableThatSqliteReads) {
  PdbBuilder b;
  // The table name is an SQL keyword and the first field name holds quotes, so the export only
  // works if it quotes identifiers and doubles the quotes inside them.
  b.name = "select";
  b.fields = kEveryType;
  b.fields[0].name = "a \"quoted\" name";
  b.records = EveryTypeRecords();
  WriteFileBytes(dir / "t.pdb", b.Build());
  QuorvaResult r = Quorva({"export", "--format", "sqlite", "--output", "out.db", "t.pdb"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The field type without values becomes a column with no declared type. IF NOT EXISTS says
  // nothing about the export: SQLite does not keep it in the schema, and the shell adds it when it
  // prints a quoted table name.
  EXPECT_EQ(Sqlite("out.db", ".schema\n"),
            "CREATE TABLE IF NOT EXISTS \"select\"(\"a \"\"quoted\"\" name\" TEXT, \"Numeric\" TEXT, \"Double\" REAL, "
            "\"Float\" REAL, \"Long\" INTEGER, \"Small\" INTEGER, \"Stamp\" TEXT, \"Time\" TEXT, \"Date\" TEXT, "
            "\"Char\" INTEGER, \"Bool\" INTEGER, \"ULong\" INTEGER, \"UShort\" INTEGER, \"Byte\" INTEGER, "
            "\"Unknown\");\n");
  // REAL columns by comparison: the shell's way of writing them varies.
  EXPECT_EQ(Sqlite("out.db", ".mode quote\nselect \"a \"\"quoted\"\" name\", Numeric, typeof(Double), "
                             "typeof(Float), Long, Small, Stamp, Time, Date, Char, Bool, ULong, UShort, "
                             "Byte, Unknown from \"select\";\n"),
            "'','','real','real',-2147483648,-32768,'1904-01-01T00:00:00','00:00','1904-01-01',-128,0,0,0,0,NULL\n"
            "'Zo\xC3\xAB \xC3\xBF\xC2\x80 ''quoted'' \"too\", and\nsecond line\x01','-0.000001','real','real',"
            "2147483647,32767,'2031-12-31T23:59:59','23:59','2031-12-31',127,1,4294967295,65535,255,NULL\n"
            "'x','1234567.5','real','real',-1,-1,'2000-02-29T12:00:01','12:00','2000-02-29',-1,1,2147483648,32768,"
            "128,NULL\n"
            "'y','3','real','real',1,1,'2007-03-15T09:05:30','09:05','2007-03-15',1,0,1,1,1,NULL\n"
            "'z','4','text','text',1,1,'2001-01-01T01:01:01','01:01','2001-01-01',1,0,1,1,1,NULL\n");
  // A float as the decimal that names it, not the double it widens to; NaN,
  // which SQLite holds as no REAL, as its text; a negative zero as 0.
  EXPECT_EQ(Sqlite("out.db", "select Double = 0 and Float = 0 from \"select\" where Small = -32768;\n"
                             "select Double = 1.7976931348623157e308 and Float = 3.4028235e38, Double = 0.1 and "
                             "Float = 0.1, Double = 9e999 and Float = -9e999, Double = 'nan' and Float = 'nan' "
                             "from \"select\" where Small <> -32768;\n"),
            "1\n1|0|0|0\n0|1|0|0\n0|0|1|0\n0|0|0|1\n");
  // "limit 1,1" skips one row and takes one, which is the row of highest values.
  EXPECT_EQ(Sqlite("out.db", "select typeof(\"Double\"), typeof(\"Long\"), typeof(\"Bool\") from \"select\" limit 1,1;\n"),
            "real|integer|integer\n");
}

// Follows one database through an added table, a refusal, a forced replacement and a target that
// is not a database. The shell makes the table named other first, and its single row must outlast
// all of it.
TEST_F(SqliteTest, ExportToAnExistingDatabaseAddsATableOrIsRefused) {
  ASSERT_EQ(Quorva({"create", "Books.pdb", "Title:TEXT"}).status, 0);
  ASSERT_EQ(Quorva({"add", "Books.pdb", "Dune"}).status, 0);
  Sqlite("out.db", "create table other(x); insert into other values(1);\n");
  ASSERT_EQ(Quorva({"export", "--format", "sqlite", "--output", "out.db", "Books.pdb"}).status, 0);
  // The names sort by byte value, so the capital B of Books comes before other.
  EXPECT_EQ(Sqlite("out.db", "select name from sqlite_schema order by name;\nselect * from Books;\n"), "Books\nother\nDune\n");

  // A table of that name is kept unless --force replaces it.
  ASSERT_EQ(Quorva({"add", "Books.pdb", "Emma"}).status, 0);
  // The source has gained Emma since the first export, so a refused export that wrote anyway would
  // change these bytes.
  const Bytes before = File("out.db");
  QuorvaResult again = Quorva({"export", "--format", "sqlite", "--output", "out.db", "Books.pdb"});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err, "quorva: export: out.db: already has a table named Books (--force replaces it)\n");
  EXPECT_EQ(File("out.db"), before);
  // Two rows, not three, show that the old table was replaced and not appended to. The count of 1
  // shows that --force reaches only the table of that name.
  ASSERT_EQ(Quorva({"export", "--force", "--format", "sqlite", "--output", "out.db", "Books.pdb"}).status, 0);
  EXPECT_EQ(Sqlite("out.db", "select * from Books;\nselect count(*) from other;\n"), "Dune\nEmma\n1\n");

  // A file that is no SQLite database is left alone.
  WriteFileBytes(dir / "notes.txt", Bytes(2000, 'x'));
  // The file needs content for this case: SQLite takes an empty file for a new database, while
  // 2000 bytes of x lack the header it looks for.
  QuorvaResult notDb = Quorva({"export", "--format", "sqlite", "--output", "notes.txt", "Books.pdb"});
  EXPECT_EQ(notDb.status, 1);
  // This wording is SQLite's own, so only that fragment is looked for and not the whole line.
  EXPECT_NE(notDb.err.find("file is not a database"), std::string::npos) << notDb.err;
  EXPECT_EQ(File("notes.txt"), Bytes(2000, 'x'));
  EXPECT_EQ(Quorva({"export", "--format", "sqlite", "Books.pdb"}).status, 1);  // no --output
}

// Field names SQLite would refuse (the same in another case, blank) become
// distinct columns, in the export and in SQL alike; a table of no fields is
// refused before any file is made. (A failure in the middle of an export:
// see environment_test.cpp, under a file-size limit.)
TEST_F(SqliteTest, OddFieldNamesBecomeColumnsAndATableWithoutFieldsIsRefused) {
  PdbBuilder b;
  b.name = "t";
  // The order matters, because a name is only changed if it clashes with one before it or is
  // blank. The fourth field is there to clash with the name that the second one is given.
  b.fields = {{PDB_TEXT, "Name", 20, 0},
              {PDB_TEXT, "NAME", 20, 0},
              {PDB_TEXT, "", 20, 0},
              {PDB_TEXT, "Name_2", 20, 0},
              {PDB_TEXT, " ", 20, 0}};
  b.records = {Record({Text("a"), Text("b"), Text("c"), Text("d"), Text("e")})};
  WriteFileBytes(dir / "t.pdb", b.Build());
  QuorvaResult made = Quorva({"export", "--format", "sqlite", "--output", "new.db", "t.pdb"});
  ASSERT_EQ(made.status, 0) << made.err;
  // Name stays. NAME equals it without regard to case and becomes NAME_2. The blank third field is
  // named by its position, counted from 1. Name_2 now clashes with NAME_2 and becomes Name_2_2,
  // and the single space becomes Field 5.
  EXPECT_EQ(Sqlite("new.db", ".headers on\nselect * from t;\n"), "Name|NAME_2|Field 3|Name_2_2|Field 5\na|b|c|d|e\n");
  // A query has to use the same made-up names as the exported file, or SQL written for one would
  // fail on the other.
  QuorvaResult sql = Quorva({"sql", ".", "SELECT \"Field 3\", NAME_2 FROM t"});
  EXPECT_EQ(sql.status, 0) << sql.err;
  EXPECT_EQ(sql.out, "Field 3\tNAME_2\nc\tb\n");

  PdbBuilder none;
  none.name = "n";
  WriteFileBytes(dir / "n.pdb", none.Build());
  QuorvaResult fresh = Quorva({"export", "--format", "sqlite", "--output", "none.db", "n.pdb"});
  EXPECT_EQ(fresh.status, 1);
  EXPECT_EQ(fresh.err, "quorva: export: none.db: the table has no fields, and an SQLite table needs a column\n");
  // The refusal has to come before the output is opened for writing, or an empty none.db would
  // stay behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "none.db"));
  // The same refusal against a database that exists already: here nothing may be added or touched,
  // which the byte comparison below shows.
  Sqlite("old.db", "create table keep(x); insert into keep values(7);\n");
  const Bytes old = File("old.db");
  EXPECT_EQ(Quorva({"export", "--format", "sqlite", "--output", "old.db", "n.pdb"}).status, 1);
  EXPECT_EQ(File("old.db"), old);
}

// Sends records through an SQLite file and back into an empty table with the same fields. The
// records have to be rebuilt first, because EveryTypeRecords includes the type that has no values.
TEST_F(SqliteTest, ExportThenImportGivesByteIdenticalRecords) {
  PdbBuilder b;
  b.fields = kEveryType;
  b.fields.pop_back();  // a type without values has nothing to carry back
  b.records.clear();
  for (const Bytes& record : EveryTypeRecords()) {
    std::vector<Bytes> values;
    for (size_t f = 0; f < b.fields.size(); ++f) {
      // A record starts with a list of 16-bit offsets, and value f runs from entry f to entry f +
      // 1. The last field kept, f = 13, therefore reads its end from entry 14, at byte 28.
      const size_t at = pdb::GetWord(record.data() + 2 * f), end = pdb::GetWord(record.data() + 2 * f + 2);
      values.emplace_back(record.begin() + static_cast<long>(at), record.begin() + static_cast<long>(end));
    }
    // Building the record anew gives it an offset list for one field fewer. Cutting the old bytes
    // would leave offsets that count the dropped field.
    b.records.push_back(Record(values));
  }
  // A REAL column holds no negative zero: SQLite stores it as the integer 0.
  b.records[0] = Record({Text(""), Text(""), Double(0.0), Float(0.0f), U32(0x80000000UL), U16(0x8000),
                         Timestamp(1904, 1, 1, 0, 0, 0), Bytes{0, 0}, PackedDate(1904, 1, 1), U8(0x80), U8(0), U32(0),
                         U16(0), U8(0)});
  WriteFileBytes(dir / "old.pdb", b.Build());
  // The target has the same fields and no records, so whatever is in it afterwards came from the
  // import.
  PdbBuilder empty = b;
  empty.records.clear();
  WriteFileBytes(dir / "new.pdb", empty.Build());
  // The database holds a single table, so the import needs no --table to choose one.
  ASSERT_EQ(Quorva({"export", "--format", "sqlite", "--output", "rows.db", "old.pdb"}).status, 0);
  QuorvaResult in = Quorva({"import", "new.pdb", "rows.db"});
  ASSERT_EQ(in.status, 0) << in.err;
  // The records alone are compared; the rest of the file is not part of this check.
  EXPECT_EQ(RecordsOf(File("new.pdb")), b.records);
}

TEST_F(SqliteTest, ImportTakesATableWrittenBySqlite) {
  // The rows mix what SQLite allows in a column. The number 42 goes into a text column, which
  // SQLite turns into the text '42'; char(233) is stored as the UTF-8 bytes C3 A9; char(10) and
  // char(13) give the different line breaks.
  Sqlite("src.db",
         "create table \"my books\"(\"select\" text, Price real, Stock integer, \"Pub'd\" text, Note text);\n"
         "insert into \"my books\" values('Dune', 9.5, 1, '1965-08-01', NULL);\n"
         "insert into \"my books\" values('two' || char(10) || 'lines', 12, 0, '2031-12-31', 'caf' || char(233));\n"
         "insert into \"my books\" values(NULL, NULL, 1, '2000-01-01', 42);\n"
         "insert into \"my books\" values('cr' || char(13) || 'lf' || char(13, 10) || 'end', 1, 0, '2000-01-01', '');\n"
         "create table other(x);\n");
  // The field names match the column names, including one that is an SQL keyword and one with an
  // apostrophe. Stock is an integer in SQLite and TRUE/FALSE here, so 1 and 0 have to be
  // translated.
  ASSERT_EQ(Quorva({"create", "b.pdb", "select:TEXT", "Price:NUMBER", "Stock:TRUE/FALSE", "Pub'd:DATE", "Note:TEXT"})
                .status,
            0);
  // With two tables there is no choice to make on the user's behalf, so the import stops and lists
  // both names.
  QuorvaResult two = Quorva({"import", "b.pdb", "src.db"});
  EXPECT_EQ(two.status, 1);
  EXPECT_EQ(two.err, "quorva: import: src.db has 2 tables (my books, other): name one with --table\n");
  QuorvaResult in = Quorva({"import", "b.pdb", "src.db", "--table", "my books"});
  ASSERT_EQ(in.status, 0) << in.err;
  const std::string dump = Quorva({"dump", "b.pdb"}).out;
  // NULL is a field without a value: no text, 0. A CR alone and CR LF are
  // each one line break, stored LF (dump shows it as the editor holds it).
  EXPECT_EQ(dump,
            "select\tPrice\tStock\tPub'd\tNote\n"
            "Dune\t9.50\tTRUE\t1965-08-01\t\n"
            "two\\r\\nlines\t12.00\tFALSE\t2031-12-31\tcaf\xC3\xA9\n"
            "\t0.00\tTRUE\t2000-01-01\t42\n"
            "cr\\r\\nlf\\r\\nend\t1.00\tFALSE\t2000-01-01\t\n");
}

// Each source is refused for one bad value, and the target must keep its bytes. Where the bad
// value is in row 2, a good row precedes it, so an import that stored rows as it went would leave
// the first one behind.
TEST_F(SqliteTest, ARefusedRowLeavesTheFileByteIdentical) {
  ASSERT_EQ(Quorva({"create", "b.pdb", "Title:TEXT", "Day:DATE"}).status, 0);
  ASSERT_EQ(Quorva({"add", "b.pdb", "kept", "2001-02-03"}).status, 0);
  const Bytes before = File("b.pdb");
  // Rows in the messages count from 1. The number 20010101 is refused because it lacks the
  // YYYY-MM-DD form, and x'41' is refused for a text field although its one byte is the letter A:
  // a BLOB is not read as text.
  const struct {
    const char* rows;
    const char* message;
  } cases[] = {
      {"('a', '2001-01-01'), ('b', x'00ff')", "row 2, field Day: a BLOB cannot be stored"},
      {"('a', '2001-01-01'), ('b', 'soon')",
       "row 2, field Day: expected a date YYYY-MM-DD from 1904-01-01 to 2031-12-31"},
      {"('a', 20010101)", "row 1, field Day: expected a date YYYY-MM-DD from 1904-01-01 to 2031-12-31"},
      {"(x'41', '2001-01-01')", "row 1, field Title: a BLOB cannot be stored"},
      // A NULL date is no date: refused as an empty cell is, never stored as today.
      {"('a', '2001-01-01'), ('b', NULL)",
       "row 2, field Day: expected a date YYYY-MM-DD from 1904-01-01 to 2031-12-31"},
  };
  for (const auto& c : cases) {
    // Left in place, the old database would still hold the rows of the case before, and the import
    // would report one of those.
    std::filesystem::remove(dir / "src.db");
    // The columns are declared without types, so SQLite converts nothing on the way in and
    // 20010101 reaches the import as an integer.
    Sqlite("src.db", std::string("create table t(Title, Day);\ninsert into t values") + c.rows + ";\n");
    QuorvaResult r = Quorva({"import", "b.pdb", "src.db"});
    EXPECT_EQ(r.status, 1) << c.rows;
    EXPECT_EQ(r.err, "quorva: import: " + std::string(c.message) + "\n") << c.rows;
    EXPECT_EQ(File("b.pdb"), before) << c.rows;
  }
  // Here the columns are at fault and not a value: Colour matches no field, so the message names
  // the field and no row.
  Sqlite("cols.db", "create table t(Title, Colour);\ninsert into t values('a', 'red');\n");
  EXPECT_EQ(Quorva({"import", "b.pdb", "cols.db"}).err, "quorva: import: field Colour: no such field in the table\n");
  EXPECT_EQ(Quorva({"import", "b.pdb", "cols.db", "--table", "nothing"}).status, 1);
  EXPECT_EQ(File("b.pdb"), before);
}

// Loads databases from two folder levels and queries them together, then checks each output
// format, repeated table names, quoted names and an error from SQLite.
TEST_F(SqliteTest, SqlRunsOneQueryOverEveryDatabaseInTheFolder) {
  std::filesystem::create_directories(dir / "docs/more");
  ASSERT_EQ(Quorva({"create", "docs/Contacts.pdb", "Name:TEXT", "City:TEXT"}).status, 0);
  ASSERT_EQ(Quorva({"create", "docs/more/Orders.pdb", "Customer:TEXT", "Total:NUMBER", "Paid:TRUE/FALSE"}).status, 0);
  // Each entry is a path followed by the values to add. The loop takes a copy because it puts the
  // command name in front, giving for example: add docs/Contacts.pdb Ann Oslo.
  for (auto row : std::vector<std::vector<std::string>>{{"docs/Contacts.pdb", "Ann", "Oslo"},
                                                        {"docs/Contacts.pdb", "Bo", "Lyon, \"FR\""},
                                                        {"docs/more/Orders.pdb", "Ann", "12.5", "TRUE"},
                                                        {"docs/more/Orders.pdb", "Bo", "3", "FALSE"},
                                                        {"docs/more/Orders.pdb", "Ann", "1", "FALSE"}}) {
    row.insert(row.begin(), "add");
    ASSERT_EQ(Quorva(row).status, 0);
  }
  // Contacts lies in docs and Orders one folder deeper, so the join only works if subfolders are
  // loaded too. Ann's orders add up to 12.5 + 1 = 13.5, and Bo has the single 3.
  const std::string join =
      "SELECT c.Name, sum(o.Total) AS Total, c.City FROM Contacts c JOIN Orders o ON o.Customer = c.Name "
      "GROUP BY c.Name ORDER BY c.Name";
  QuorvaResult tsv = Quorva({"sql", "docs", join});
  ASSERT_EQ(tsv.status, 0) << tsv.err;
  // Tab-separated output leaves the comma and the quotes in Bo's city as they are.
  EXPECT_EQ(tsv.out, "Name\tTotal\tCity\nAnn\t13.5\tOslo\nBo\t3\tLyon, \"FR\"\n");
  // CSV ends its lines with CR LF, wraps the city in quotes because of its comma and quotes, and
  // doubles the quotes inside.
  EXPECT_EQ(Quorva({"sql", "--csv", "docs", join}).out, "Name,Total,City\r\nAnn,13.5,Oslo\r\nBo,3,\"Lyon, \"\"FR\"\"\"\r\n");
  // JSON output is one object per row. A TRUE/FALSE value arrives as the number 1, and an SQL NULL
  // as null.
  EXPECT_EQ(Quorva({"sql", "--json", "docs", "SELECT Customer, Total, Paid, NULL AS n FROM Orders LIMIT 1"}).out,
            "{\"Customer\":\"Ann\",\"Total\":12.5,\"Paid\":1,\"n\":null}\n");
  // The documents folder when none is given.
  EXPECT_EQ(Quorva({"sql", "SELECT count(*) FROM Orders"}).out, "count(*)\n3\n");

  // A second database of the same name gets a suffix, and a note says so.
  ASSERT_EQ(Quorva({"create", "docs/more/Contacts.pdb", "Name:TEXT"}).status, 0);
  ASSERT_EQ(Quorva({"add", "docs/more/Contacts.pdb", "Cy"}).status, 0);
  // One of the two tables has two rows and the other has one, so the sum is 3 only if both were
  // loaded under their own names.
  QuorvaResult both = Quorva({"sql", "docs", "SELECT (SELECT count(*) FROM Contacts) + (SELECT count(*) FROM Contacts_2)"});
  EXPECT_EQ(both.status, 0) << both.err;
  // The first line is the column header, which here is the text of the expression, so it is cut
  // off before comparing.
  EXPECT_EQ(both.out.substr(both.out.find('\n') + 1), "3\n");
  EXPECT_NE(both.err.find("a table named Contacts is loaded already; this one is Contacts_2"), std::string::npos)
      << both.err;

  // Names that are SQL words, or hold quotes and blanks, are quoted.
  ASSERT_EQ(Quorva({"create", "docs/select.pdb", "two \"words\":TEXT", "from:NUMBER"}).status, 0);
  ASSERT_EQ(Quorva({"add", "docs/select.pdb", "it's", "2"}).status, 0);
  // A column without an alias is headed by its expression as written, hence the quotes and "* 2"
  // in the second heading.
  EXPECT_EQ(Quorva({"sql", "docs", "SELECT \"two \"\"words\"\"\", \"from\" * 2 FROM \"select\""}).out,
            "two \"words\"\t\"from\" * 2\nit's\t4\n");

  QuorvaResult bad = Quorva({"sql", "docs", "SELECT nosuch FROM Contacts"});
  EXPECT_EQ(bad.status, 1);
  // The note about the second Contacts comes first on the error output, so the comparison starts
  // at the last "quorva:".
  EXPECT_EQ(bad.err.substr(bad.err.rfind("quorva:")), "quorva: sql: no such column: nosuch\n");
}

// Without --write, a statement has to be purely a read. The list covers changes to rows, schema,
// attached files, settings and transactions, and the folder must come out of it unchanged.
TEST_F(SqliteTest, SqlRefusesEveryStatementThatWrites) {
  std::filesystem::create_directories(dir / "docs");
  ASSERT_EQ(Quorva({"create", "docs/T.pdb", "Name:TEXT"}).status, 0);
  ASSERT_EQ(Quorva({"add", "docs/T.pdb", "a"}).status, 0);
  const Bytes before = File("docs/T.pdb");
  const std::string attached = dir / "attached.db";
  // Two entries begin like a query: the INSERT behind a WITH clause, and the DELETE after a
  // complete SELECT. Judging a statement by its first word would let both through.
  for (const std::string& statement : std::vector<std::string>{
           "INSERT INTO T VALUES('b')",
           "REPLACE INTO T VALUES('b')",
           "UPDATE T SET Name = 'b'",
           "DELETE FROM T",
           "WITH x AS (SELECT 1) INSERT INTO T SELECT * FROM x",
           "CREATE TABLE u(x)",
           "CREATE TEMP TABLE u(x)",
           "CREATE VIEW v AS SELECT 1",
           "CREATE INDEX i ON T(Name)",
           "CREATE TRIGGER g AFTER INSERT ON T BEGIN SELECT 1; END",
           "DROP TABLE T",
           "ALTER TABLE T ADD COLUMN y",
           "ATTACH '" + attached + "' AS a",
           "DETACH main",
           "PRAGMA journal_mode = wal",
           "PRAGMA writable_schema = 1",
           "BEGIN",
           "SAVEPOINT s",
           "VACUUM INTO '" + attached + "'",
           "ANALYZE",
           "REINDEX",
           "SELECT 1; DELETE FROM T",
       }) {
    // A refusal gives status 1, leaves standard output empty and puts a reason on the error
    // output.
    QuorvaResult r = Quorva({"sql", "docs", statement});
    EXPECT_EQ(r.status, 1) << statement;
    EXPECT_EQ(r.out, "") << statement;
    EXPECT_NE(r.err, "") << statement;
  }
  EXPECT_EQ(Quorva({"sql", "docs", "INSERT INTO T VALUES('b')"}).err,
            "quorva: sql: only a statement that reads is run; this one would change something\n");
  // Two statements are refused even when both only read, with a message of its own.
  EXPECT_EQ(Quorva({"sql", "docs", "SELECT 1; SELECT 2"}).err, "quorva: sql: one statement at a time\n");
  // ATTACH and VACUUM INTO both name this path and would create the file if they ran.
  EXPECT_FALSE(std::filesystem::exists(attached));
  EXPECT_EQ(File("docs/T.pdb"), before);
  EXPECT_EQ(Quorva({"sql", "docs", "SELECT * FROM T"}).out, "Name\na\n");
}

TEST_F(SqliteTest, FindAcrossAFolderPrefixesEachLineWithThePath) {
  std::filesystem::create_directories(dir / "docs/sub");
  ASSERT_EQ(Quorva({"create", "docs/a.pdb", "Name:TEXT"}).status, 0);
  ASSERT_EQ(Quorva({"create", "docs/sub/b.pdb", "Title:TEXT", "Note:TEXT"}).status, 0);
  ASSERT_EQ(Quorva({"add", "docs/a.pdb", "cat food"}).status, 0);
  ASSERT_EQ(Quorva({"add", "docs/sub/b.pdb", "dog", "a cat"}).status, 0);
  // The order in which files are visited is taken from the list command and not assumed, so the
  // test holds for either order.
  const std::string paths = RunQuorva(dir, {"list", "docs"}).out;
  const bool bFirst = paths.find("sub/b.pdb") < paths.find("a.pdb");
  // A line holds the path, the record number counted from 1, the field name and the value.
  const std::string a = "docs/a.pdb\t1\tName\tcat food\n", b = "docs/sub/b.pdb\t1\tNote\ta cat\n";
  QuorvaResult r = Quorva({"find", "docs", "cat"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, bFirst ? b + a : a + b);
  // docs/a.pdb has no field called Note, so it adds no line to the result.
  EXPECT_EQ(Quorva({"find", "--field", "Note", "docs", "cat"}).out, b);
  QuorvaResult none = Quorva({"find", "docs", "zebra"});
  // Finding nothing is reported through the status alone, with no output.
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
}

TEST_F(SqliteTest, SqlNamesWhatItRefusesAndRunsThePragmasThatRead) {
  std::filesystem::create_directories(dir / "docs");
  ASSERT_EQ(Quorva({"create", "docs/T.pdb", "Name:TEXT", "N:NUMBER"}).status, 0);
  // TEXT fields appear as TEXT columns and NUMBER fields as REAL. No default value is printed as
  // an empty cell.
  EXPECT_EQ(Quorva({"sql", "docs", "PRAGMA table_info(T)"}).out,
            "cid\tname\ttype\tnotnull\tdflt_value\tpk\n0\tName\tTEXT\t0\t\t0\n1\tN\tREAL\t0\t\t0\n");
  EXPECT_EQ(Quorva({"sql", "docs", "PRAGMA table_xinfo(T)"}).status, 0);
  EXPECT_EQ(Quorva({"sql", "docs", "SELECT name FROM pragma_table_info('T')"}).out, "name\nName\nN\n");
  // Each fragment leaves open the side where more words may follow or precede, as in "(CREATE" and
  // "BEGIN)".
  struct {
    const char* statement;
    const char* named;
  } cases[] = {
      {"CREATE TABLE u(x)", "(CREATE"},
      {"DROP TABLE T", "(DROP"},
      {"PRAGMA journal_mode = wal", "(PRAGMA journal_mode)"},
      {"ATTACH 'x.db' AS y", "(ATTACH)"},
      {"BEGIN", "BEGIN)"},
  };
  for (const auto& c : cases) {
    // These statements are refused with --write as well, because it allows changes to rows and not
    // to the schema, the settings, attachments or transactions.
    for (bool write : {false, true}) {
      std::vector<std::string> args = {"sql", "docs", c.statement};
      // The option goes in after the command name and before the folder.
      if (write) args.insert(args.begin() + 1, "--write");
      QuorvaResult r = Quorva(args);
      EXPECT_EQ(r.status, 1) << c.statement;
      EXPECT_NE(r.err.find(c.named), std::string::npos) << c.statement << ": " << r.err;
    }
  }
  // A name from the statement comes back escaped.
  QuorvaResult hostile = Quorva({"sql", "docs", "SELECT * FROM \"\x1b]52;c;aGk=\x07\""});
  // The control bytes 1b and 07 must come back as visible text, or the error message would send
  // them raw to the terminal.
  EXPECT_EQ(hostile.err, "quorva: sql: no such table: \\x1b]52;c;aGk=\\x07\n");
}

TEST_F(SqliteTest, SqlWriteRunsOneChangeAndPrintsNothing) {
  std::filesystem::create_directories(dir / "docs");
  ASSERT_EQ(Quorva({"create", "docs/T.pdb", "Name:TEXT", "N:NUMBER"}).status, 0);
  for (const char* name : {"a", "b", "c"}) ASSERT_EQ(Quorva({"add", "docs/T.pdb", name, "1"}).status, 0);
  // The statements build on each other. The update gives a and c 10, the delete removes b, the
  // insert adds A and C with 11 from the two rows left, and the last adds r.
  for (const char* statement : {"UPDATE T SET N = N * 10 WHERE Name <> 'b'", "DELETE FROM T WHERE Name = 'b'",
                                "INSERT INTO T SELECT upper(Name), N + 1 FROM T",
                                "INSERT INTO T VALUES ('r', 2) RETURNING rowid, Name"}) {
    QuorvaResult r = Quorva({"sql", "--write", "docs", statement});
    EXPECT_EQ(r.status, 0) << statement << ": " << r.err;
    // Even RETURNING, which yields a row, prints nothing.
    EXPECT_EQ(r.out + r.err, "") << statement;
  }
  EXPECT_EQ(Quorva({"dump", "docs/T.pdb"}).out, "Name\tN\na\t10.00\nc\t10.00\nA\t11.00\nC\t11.00\nr\t2.00\n");
  const Bytes before = File("docs/T.pdb");
  // After the changes above, row 4 is C. Rows 1 to 3 get a valid 0, so this also shows that the
  // rows before a refused one are not stored.
  QuorvaResult refused = Quorva({"sql", "--write", "docs", "UPDATE T SET N = CASE rowid WHEN 4 THEN 'x' ELSE 0 END"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "quorva: sql: row 4, field N: expected a number such as 12, -0.5 or 1.5e+07\n");
  EXPECT_EQ(Quorva({"sql", "--write", "docs", "DELETE FROM T; DELETE FROM T"}).err,
            "quorva: sql: one statement at a time\n");
  EXPECT_EQ(File("docs/T.pdb"), before);
}

// Five databases, four of them named T, each hold their own path as their only value, so the query
// reveals which file became which table.
TEST_F(SqliteTest, SqlNumbersRepeatedNamesInPathOrderWithOneNoteEach) {
  // Made in an order unlike their paths', so that the folder's own order
  // is unlikely to be the paths'.
  for (const char* path : {"docs/z/T.pdb", "docs/T.pdb", "docs/m/T.pdb", "docs/b/T.pdb", "docs/U.pdb"}) {
    std::filesystem::create_directories(std::filesystem::path(dir / path).parent_path());
    ASSERT_EQ(Quorva({"create", path, "Path:TEXT"}).status, 0);
    ASSERT_EQ(Quorva({"add", path, path}).status, 0);
  }
  QuorvaResult r = Quorva({"sql", "docs", "SELECT (SELECT Path FROM T) || ' ' || (SELECT Path FROM T_2) || ' ' || "
                                          "(SELECT Path FROM T_3) || ' ' || (SELECT Path FROM T_4) AS w"});
  // The paths compare by byte, so the capital T of docs/T.pdb comes before the folders b, m and z,
  // and that file keeps the plain name.
  EXPECT_EQ(r.out, "w\ndocs/T.pdb docs/b/T.pdb docs/m/T.pdb docs/z/T.pdb\n");
  // Three repeats give one line with the range T_2 to T_4, not three lines. U is not repeated and
  // is not mentioned.
  EXPECT_EQ(r.err, "quorva: sql: 3 more databases are named T; in path order their tables are T_2 ... T_4\n");
}

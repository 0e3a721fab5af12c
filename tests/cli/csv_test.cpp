// CSV out and in: the reader on its own, then export and import through the
// quorva binary, and export's writes through the device's file system.
#include "values/csv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "cli/cli.h"
#include "engine/pdb_types.h"
#include "every_type.h"
#include "quorva_run.h"
#include "support/fault_file_system.h"
#include "support/pdb_builder.h"
#include "support/test_device.h"

using namespace testing_pdb;
using namespace std::string_literals;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// What one pass of the reader gave: the complete records, the status that stopped it and the
// reader's position at that moment. Rows count from 1 and columns from 0, so an error in the
// second cell of the second line is row 2, column 1.
struct Parsed {
  Rows rows;
  csv::Reader::Status end;
  long row = 0;
  size_t column = 0;
};

// Reads text through the reader, a few bytes at a time so that records
// straddle the buffer's refills.
Parsed Parse(const std::string& text) {
  size_t pos = 0;
  // The lambda keeps its place in pos, captured by reference, and returns 0 once the text is used
  // up, which is how the reader learns of the end.
  csv::Reader reader([&](char* buf, size_t n) {
    // pos never passes text.size(), so the subtraction cannot wrap. For "a,b\r\nc,d\r\n" and a
    // large enough n the calls return 3, 3, 3, 1 and then 0 bytes, and the second CR LF is split
    // between two refills. A reader that looked for LF only in its current buffer would fail here.
    n = std::min<size_t>({n, 3, text.size() - pos});
    std::copy_n(text.data() + pos, n, buf);
    pos += n;
    return n;
  });
  Parsed p;
  // One vector serves every call of Next; push_back copies it, so the rows already kept do not
  // change when the next record is read.
  std::vector<std::string> fields;
  while ((p.end = reader.Next(fields)) == csv::Reader::Status::kRow) p.rows.push_back(fields);
  // Asked for only after the loop, because after an error the position is that of the failure.
  // Records read before the error stay in p.rows.
  p.row = reader.Row();
  p.column = reader.Column();
  return p;
}

}  // namespace

TEST(CsvReader, ReadsRecordsAsWrittenByCommonPrograms) {
  using S = csv::Reader::Status;
  // Each text must be read to kEnd and give exactly these rows. The name only labels a failure, as
  // several inputs are hard to tell apart when printed.
  const struct {
    const char* name;
    std::string text;
    Rows rows;
  } cases[] = {
      {"CRLF", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
      {"LF, no final line end", "a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
      {"CR alone", "a\rb\r", {{"a"}, {"b"}}},
      {"quoted commas, quotes, line breaks",
       "\"x,y\",\"say \"\"hi\"\"\",\"1\r\n2\n3\"\r\n",
       {{"x,y", "say \"hi\"", "1\r\n2\n3"}}},
      {"empty fields; an empty line is skipped, \"\" is a record", "a,,\r\n\r\n\"\"\r\n", {{"a", "", ""}, {""}}},
      {"empty lines first, between and last", "\n\r\na\n\n\r\rb\r\n\n", {{"a"}, {"b"}}},
      {"a quote inside an unquoted field is text", "5\" disk,b\n", {{"5\" disk", "b"}}},
      {"byte order mark skipped", "\xEF\xBB\xBFName\r\n", {{"Name"}}},
      {"8-bit bytes kept", "caf\xC3\xA9,\xFF\n", {{"caf\xC3\xA9", "\xFF"}}},
      {"nothing", "", {}},
  };
  for (const auto& c : cases) {
    Parsed p = Parse(c.text);
    EXPECT_EQ(p.end, S::kEnd) << c.name;
    EXPECT_EQ(p.rows, c.rows) << c.name;
  }

  // The quote before d is never closed, so the rest of the text, line ends and the e,f line
  // included, belongs to that cell. The error points to the record and cell where the quote
  // opened, row 2 and column 1, not to the place where the text ran out.
  Parsed open = Parse("a,b\r\nc,\"d\r\ne,f\r\n");
  EXPECT_EQ(open.end, S::kUnclosedQuote);
  EXPECT_EQ(open.row, 2);
  EXPECT_EQ(open.column, 1u);
  // Once a quoted cell is closed, only a separator, a line end or the end of the text may follow.
  // The c after "b" breaks that in the first cell of row 2.
  Parsed stray = Parse("a\n\"b\"c,d\n");
  EXPECT_EQ(stray.end, S::kStrayText);
  EXPECT_EQ(stray.row, 2);
  EXPECT_EQ(stray.column, 0u);
  // Skipped empty lines still count, so that a row number finds its line.
  Parsed afterBlanks = Parse("a\n\n\r\n\"b\"c\n");
  EXPECT_EQ(afterBlanks.end, S::kStrayText);
  EXPECT_EQ(afterBlanks.row, 4);
}

namespace {

class CsvTest : public ::testing::Test {
 protected:
  // Names in args such as old.pdb are relative to dir. stdinFile feeds the command's standard
  // input, and redirect is shell text such as >/dev/full for its output.
  QuorvaResult Quorva(const std::vector<std::string>& args, const std::string& stdinFile = "",
                      const std::string& redirect = "") {
    return RunQuorva(dir, args, stdinFile, redirect);
  }
  // The bytes are taken by the string's length, not up to a NUL, so a CSV with a NUL inside a cell
  // arrives whole.
  void Write(const std::string& name, const std::string& text) {
    WriteFileBytes(dir / name, Bytes(text.begin(), text.end()));
  }
  Bytes File(const std::string& name) { return ReadFileBytes(dir / name); }

  // Writes b as old.pdb, exports it and imports the rows into new.pdb, an
  // empty table of the same fields: the records must come back as stored.
  // With like, new.pdb is made by `create --like old.pdb`.
  void ExportThenImport(const PdbBuilder& b, bool like = false, const std::string& format = "csv") {
    WriteFileBytes(dir / "old.pdb", b.Build());
    PdbBuilder empty = b;
    empty.name = "Copy";
    empty.records.clear();
    if (like) {
      QuorvaResult made = Quorva({"create", "--like", "old.pdb", "new.pdb"});
      ASSERT_EQ(made.status, 0) << made.err;
    } else {
      WriteFileBytes(dir / "new.pdb", empty.Build());
    }
    // The format by the file's name, as a newcomer would give it.
    QuorvaResult out = Quorva({"export", "--format", format, "--output", "rows." + format, "old.pdb"});
    ASSERT_EQ(out.status, 0) << out.err;
    QuorvaResult in = Quorva({"import", "new.pdb", "rows." + format});
    ASSERT_EQ(in.status, 0) << format << ": " << in.err;
    EXPECT_EQ(RecordsOf(File("new.pdb")), b.records) << format;
  }

  TempDir dir;
};

}  // namespace

TEST_F(CsvTest, ExportWritesEveryTypeInItsOwnForm) {
  PdbBuilder b;
  b.fields = kEveryType;
  // Gives the header a comma and quotes, so field names have to go through the same quoting as
  // values.
  b.fields[0].name = "Title, \"quoted\"";
  // The first row has plain values, the second has edges. The stamp's 999 milliseconds are missing
  // from the expected text, and the Bool byte 2 comes out as TRUE because anything but 0 counts as
  // true.
  b.records = {Row("ab", "12.3456", 1.5, 0.1f, -5, -2, Timestamp(2007, 3, 15, 9, 5, 7, 999), Bytes{9, 5},
                   PackedDate(2007, 3, 15), -1, 2, 4294967295UL, 65535, 255),
               Row("Zo\xEB, \"x\"\nnext", "", -0.0, 1e-45f, 2147483647, 32767, Timestamp(1904, 1, 1, 0, 0, 0),
                   Bytes{23, 59}, PackedDate(2031, 12, 31), 127, 0, 0, 0, 0)};
  WriteFileBytes(dir / "t.pdb", b.Build());
  QuorvaResult r = Quorva({"export", "t.pdb"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Floats take the shortest text that reads back to the same value, 0.1 and not 0.10000000149,
  // and negative zero keeps its sign. Text turns from one byte per character into UTF-8, so EB
  // becomes C3 AB. A line break inside a cell stays a bare LF while rows end in CR LF. The last
  // field has a type that export cannot show, so its cell is empty and each data row ends in a
  // comma.
  EXPECT_EQ(r.out,
            "\"Title, \"\"quoted\"\"\",Numeric,Double,Float,Long,Small,Stamp,Time,Date,Char,Bool,ULong,UShort,Byte,"
            "Unknown\r\n"
            "ab,12.3456,1.5,0.1,-5,-2,2007-03-15T09:05:07,09:05,2007-03-15,-1,TRUE,4294967295,65535,255,\r\n"
            "\"Zo\xC3\xAB, \"\"x\"\"\nnext\",,-0,1e-45,2147483647,32767,1904-01-01T00:00:00,23:59,2031-12-31,127,"
            "FALSE,0,0,0,\r\n");

  // A file named with --output must hold the same bytes as standard output, with no line end or
  // encoding changed on the way.
  ASSERT_EQ(Quorva({"export", "--output", "out.csv", "t.pdb"}).status, 0);
  const Bytes written = File("out.csv");
  EXPECT_EQ(std::string(written.begin(), written.end()), r.out);
}

// A lone CR (stored by another program) is a line break to a CSV reader: the
// field must be quoted or its row splits.
TEST_F(CsvTest, ExportQuotesALoneCrSoTheRowReadsBackWhole) {
  PdbBuilder b;
  b.fields = {{PDB_TEXT, "Title", 100, 0}};
  // The second record shows that quoting is chosen cell by cell: c has nothing to protect and
  // stays bare.
  b.records = {Record({Text("a\rb")}), Record({Text("c")})};
  WriteFileBytes(dir / "t.pdb", b.Build());
  QuorvaResult r = Quorva({"export", "t.pdb"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Title\r\n\"a\rb\"\r\nc\r\n");
  // Closes the circle with the reader itself. Without the quotes it would return a and b as two
  // rows, as its "CR alone" case shows.
  EXPECT_EQ(Parse(r.out).rows, (Rows{{"Title"}, {"a\rb"}, {"c"}}));
}

TEST_F(CsvTest, ExportThenImportGivesByteIdenticalRecords) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  PdbBuilder b;
  b.fields = kEveryType;
  b.records = {
      Row("", "", -0.0, -0.0f, -2147483647 - 1, -32768, Timestamp(1904, 1, 1, 0, 0, 0), Bytes{0, 0},
          PackedDate(1904, 1, 1), -128, 0, 0, 0, 0),
      Row("Zo\xEB \xFF\x80\xA0 \"quoted\", and a comma\nsecond line\n", "-0.000001", 1.7976931348623157e308,
          3.4028235e38f, 2147483647, 32767, Timestamp(2031, 12, 31, 23, 59, 59), Bytes{23, 59},
          PackedDate(2031, 12, 31), 127, 1, 4294967295UL, 65535, 255),
      Row("  spaces  ", "1234567.5", 4.9406564584124654e-324, 1.4e-45f, -1, -1, Timestamp(2007, 3, 15, 9, 5, 30),
          Bytes{9, 5}, PackedDate(2007, 3, 15), -1, 1, 1, 1, 1),
      Row("\t,", "1", 0.1, 0.1f, 0, 0, Timestamp(2000, 2, 29, 12, 0, 1), Bytes{12, 0}, PackedDate(2000, 2, 29), 0, 0,
          2147483648UL, 32768, 128),
      Row("x", "2", kInf, -static_cast<float>(kInf), 1, 1, Timestamp(1999, 12, 31, 23, 59, 59), Bytes{0, 1},
          PackedDate(1999, 12, 31), 1, 0, 1, 1, 1),
      Row("y", "3", std::nan(""), std::nanf(""), 1, 1, Timestamp(2001, 1, 1, 1, 1, 1), Bytes{1, 1},
          PackedDate(2001, 1, 1), 1, 0, 1, 1, 1),
  };
  // What export writes in each text format, import reads back.
  for (const char* format : {"csv", "tsv", "jsonl"}) {
    ASSERT_NO_FATAL_FAILURE(ExportThenImport(b, false, format));
    EXPECT_EQ(Quorva({"dump", "new.pdb"}).out, Quorva({"dump", "old.pdb"}).out) << format;
  }
}

// A TSV or JSON Lines input that is not what export writes is refused with
// its line and field, and the database stays as it was.
TEST_F(CsvTest, BadTsvAndJsonLinesNameLineAndFieldAndChangeNothing) {
  ASSERT_EQ(Quorva({"create", "t.pdb", "Title:TEXT", "N:LONG"}).status, 0);
  ASSERT_EQ(Quorva({"add", "t.pdb", "kept", "1"}).status, 0);
  const Bytes before = File("t.pdb");
  const struct {
    const char* format;
    std::string input;
    std::string err;
  } cases[] = {
      {"tsv", "Title\tN\na\\qb\t1\n", "row 2, field Title: a backslash stands before \\\\, \\t, \\r, \\n or \\xHH only"},
      {"tsv", "Title\tN\na\t1\t2\n", "row 2, field 3: one value too many (the row has 3 values, 2 expected)"},
      {"tsv", "Title\tN\nab\tx\n", "row 2, field N: expected a whole number from -2147483648 to 2147483647"},
      {"jsonl", "{\"Title\":\"a\",\"N\":1}\n{\"Colour\":\"b\"}\n",
       "row 2, field 3: the key \"Colour\" is not one of the first line's"},
      {"jsonl", "[1,2]\n", "row 1, field 1: expected a JSON object, one per line"},
      {"jsonl", "{\"Title\":[\"a\"]}\n", "row 1, field 1: a value is an object or an array; a field takes one value"},
      {"jsonl", "{\"Title\":\"a\", \"N\":1} x\n", "row 1, field 1: text follows the object"},
      {"jsonl", "{\"Title\":\"a\",\"Title\":\"b\"}\n", "row 1, field 2: the key is given twice"},
      {"jsonl", "{\"Title\":\"\\ud800\"}\n", "row 1, field 1: \\u of a high surrogate without its low one"},
      {"jsonl", "{\"Title\":\"a\",\"N\":1.5}\n", "row 1, field N: expected a whole number from -2147483648 to 2147483647"},
  };
  for (const auto& c : cases) {
    Write("in.txt", c.input);
    QuorvaResult r = Quorva({"import", "--format", c.format, "t.pdb", "in.txt"});
    EXPECT_EQ(r.status, 1) << c.input;
    EXPECT_EQ(r.err, "quorva: import: " + c.err + "\n") << c.input;
    EXPECT_EQ(File("t.pdb"), before) << c.input;
  }
  // Keys in any order, a key left out or null: a field without a value.
  Write("in.jsonl", "{\"N\":2,\"Title\":\"caf\\u00e9\"}\n{\"N\":3}\n\n{\"Title\":null,\"N\":4}\n");
  QuorvaResult taken = Quorva({"import", "t.pdb", "in.jsonl"});
  EXPECT_EQ(taken.status, 0) << taken.err;
  EXPECT_EQ(Quorva({"dump", "t.pdb"}).out, "Title\tN\nkept\t1\ncaf\xc3\xa9\t2\n\t3\n\t4\n");
  EXPECT_EQ(Quorva({"import", "--no-header", "--format", "jsonl", "t.pdb", "in.jsonl"}).err,
            "quorva: import: --no-header is for a CSV or TSV; JSON Lines name their fields\nTry 'quorva --help'.\n");
  EXPECT_EQ(Quorva({"import", "--format", "xml", "t.pdb", "in.jsonl"}).status, 1);
}

// create --like gives a new table the old one's field definitions byte for
// byte, also of the types the design view cannot make, and every value of
// the old table goes into it and comes back.
TEST_F(CsvTest, CreateLikeCopiesEveryFieldAsStored) {
  PdbBuilder b;
  b.fields = kEveryType;
  b.fields[0].size = 200;  // not the design view's size
  b.records = {
      Row("Zo\xEB", "-0.000001", 0.1, 1.5f, -7, -2, Timestamp(2007, 3, 15, 9, 5, 30), Bytes{9, 5},
          PackedDate(2007, 3, 15), -1, 1, 4294967295UL, 65535, 255),
      Row("", "12.5", -1e300, -0.0f, 2147483647, 32767, Timestamp(1904, 1, 1, 0, 0, 0), Bytes{0, 0},
          PackedDate(1904, 1, 1), 127, 0, 0, 0, 0),
  };
  ASSERT_NO_FATAL_FAILURE(ExportThenImport(b, true));
  // The field list as stored: the schema block, from appinfo to the end of
  // the empty new file, is the old file's.
  ASSERT_EQ(Quorva({"create", "--force", "--like", "old.pdb", "new.pdb"}).status, 0);
  auto appinfo = [&](const std::string& name) {
    const std::string info = Quorva({"info", name}).out;
    return static_cast<long>(std::stoul(info.substr(info.find("appinfo\t") + 8)));
  };
  const Bytes old = File("old.pdb"), made = File("new.pdb");
  const long at = appinfo("new.pdb"), from = appinfo("old.pdb");
  ASSERT_LT(from + static_cast<long>(made.size()) - at, static_cast<long>(old.size()));
  EXPECT_EQ(Bytes(made.begin() + at, made.end()), Bytes(old.begin() + from, old.begin() + from + (made.end() - made.begin() - at)));
  // The usual refusals of create hold.
  EXPECT_EQ(Quorva({"create", "--like", "old.pdb", "new.pdb"}).err,
            "quorva: create: new.pdb: already exists (--force replaces it)\n");
  EXPECT_EQ(Quorva({"create", "--like", "old.pdb", "copy"}).status, 1);
  EXPECT_EQ(Quorva({"create", "--like", "missing.pdb", "copy.pdb"}).status, 1);
  EXPECT_EQ(Quorva({"create", "--like", "old.pdb", "copy.pdb", "A:TEXT"}).status, 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "copy.pdb"));
}

// create takes the type names info prints for the six types it makes, and
// makes only files the list can see.
TEST_F(CsvTest, CreateTakesCatalogueNamesAndOnlyPdbFiles) {
  ASSERT_EQ(Quorva({"create", "a.pdb", "N:NUMBER", "B:TRUE/FALSE", "S:DATE/TIME", "T:TEXT", "D:DATE", "H:TIME"}).status,
            0);
  QuorvaResult named = Quorva({"create", "b.PDB", "N:double", "B:Boolean", "S:TIMESTAMP", "T:text", "D:date", "H:time"});
  ASSERT_EQ(named.status, 0) << named.err;
  const std::string a = Quorva({"info", "a.pdb"}).out, b = Quorva({"info", "b.PDB"}).out;
  EXPECT_EQ(a.substr(a.find("\nfields")), b.substr(b.find("\nfields")));
  for (const char* refused : {"N:INTEGER", "N:NUMERIC", "N:NUMERIC()", "N:NUMERIC(8,8)", "N:NUMERIC(0)",
                              "N:NUMERIC(8,x)", "N:NUMERIC(40000,2)", "N:NUMERIC(8,2"}) {
    QuorvaResult r = Quorva({"create", "c.pdb", refused});
    EXPECT_EQ(r.status, 1) << refused;
    EXPECT_TRUE(r.err.find("unknown type") != std::string::npos || r.err.find("NUMERIC(SIZE,SCALE) takes") != std::string::npos)
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "c.pdb")) << refused;
  }
  for (const char* file : {"Q", "notes.txt", ".pdb", "dir/x.pdb.bak"}) {
    QuorvaResult r = Quorva({"create", file, "A:TEXT"});
    EXPECT_EQ(r.status, 1) << file;
    EXPECT_EQ(r.err, std::string("quorva: create: ") + file + ": a database file's name ends in .pdb\nTry 'quorva --help'.\n");
    EXPECT_FALSE(std::filesystem::exists(dir / file)) << file;
  }
}

// create makes every type the engine stores, whole numbers among them, and
// each takes the values of its type: a year in a LONG is 1962, not 1962.00.
TEST_F(CsvTest, CreateTakesEveryStoredType) {
  QuorvaResult made = Quorva({"create", "all.pdb", "L:LONG", "UL:ulong", "S:SMALLINT", "US:USHORT", "B:BYTE",
                              "F:FLOAT", "C:CHAR", "N:NUMERIC(8,2)", "M:numeric(5)"});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string info = Quorva({"info", "all.pdb"}).out;
  EXPECT_EQ(info.substr(info.find("field\t")),
            "field\tL\tLONG\t4\nfield\tUL\tULONG\t4\nfield\tS\tSMALLINT\t2\nfield\tUS\tUSHORT\t2\nfield\tB\tBYTE\t1\n"
            "field\tF\tFLOAT\t4\nfield\tC\tCHAR\t1\nfield\tN\tNUMERIC\t8\nfield\tM\tNUMERIC\t5\n");
  QuorvaResult added = Quorva({"add", "all.pdb", "1962", "4000000000", "-32768", "65535", "255", "0.5", "-7", "123.45", "42"});
  ASSERT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(Quorva({"dump", "all.pdb"}).out,
            "L\tUL\tS\tUS\tB\tF\tC\tN\tM\n1962\t4000000000\t-32768\t65535\t255\t0.50\t-7\t123.45\t42\n");
  // Each refuses what it cannot hold, and the file stays as it was.
  const Bytes before = File("all.pdb");
  for (const std::vector<std::string>& row : std::vector<std::vector<std::string>>{
           {"1.5", "1", "1", "1", "1", "1", "1", "1", "1"},
           {"1", "-1", "1", "1", "1", "1", "1", "1", "1"},
           {"1", "1", "32768", "1", "1", "1", "1", "1", "1"},
           {"1", "1", "1", "1", "256", "1", "1", "1", "1"},
           {"1", "1", "1", "1", "1", "1", "1", "1.005", "1"},
       }) {
    std::vector<std::string> args = {"add", "all.pdb"};
    args.insert(args.end(), row.begin(), row.end());
    EXPECT_EQ(Quorva(args).status, 1) << args[2] << " " << args[3];
  }
  EXPECT_EQ(File("all.pdb"), before);
}

// The same-name check grows with the fields, not with their square: 65,535
// fields are refused (too many for one block) at once.
TEST_F(CsvTest, CreateChecksManyFieldNamesQuickly) {
  // Too long for one shell word: the shell reads the command from a file.
  auto run = [&](int fields, const std::string& extra) {
    std::ofstream script(dir / "many.sh");
    script << "exec " << ShellQuote(QUORVA_BINARY_PATH) << " create many.pdb";
    for (int i = 0; i < fields; ++i) script << " f" << i << ":TEXT";
    script << extra << "\n";
    script.close();
    const std::string cmd =
        "cd " + ShellQuote(dir.path()) + " && XDG_STATE_HOME=" + ShellQuote(dir / "state") + " sh many.sh 2>err";
    return std::system(cmd.c_str());
  };
  const auto start = std::chrono::steady_clock::now();
  run(65535, "");
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  auto err = [&] {
    const Bytes bytes = File("err");
    return std::string(bytes.begin(), bytes.end());
  };
  EXPECT_EQ(err(), "quorva: create: The table's fields do not fit in one database\n");
  EXPECT_LT(seconds, 30);
  run(4000, " F17:TEXT");
  EXPECT_EQ(err(), "quorva: create: two fields are named \"F17\" (letter case does not count)\nTry 'quorva --help'.\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "many.pdb"));
}

// Stored values that no editor writes, from bytes: each is exported in a form
// that import reads back to the same bytes. (Not in the table: what export is
// documented to lose, a DATE/TIME's milliseconds, TRUE/FALSE bytes other than
// 0 and 1, a CR inside a text, a NaN's payload, a NUMERIC text that is no
// number and a calendar date and time before the year 100, both refused.)
TEST_F(CsvTest, OddStoredValuesReadBackByteForByte) {
  const std::vector<Field> fields = {{PDB_TEXT, "Text", 40, 0},  {PDB_NUMERIC, "Numeric", 12, 2},
                                     {PDB_DOUBLE, "Double"},     {PDB_FLOAT, "Float"},
                                     {PDB_LONG, "Long"},         {PDB_DATE, "Date"},
                                     {PDB_TIME, "Time"},         {PDB_TIMESTAMP, "Stamp"},
                                     {PDB_BYTE, "Byte"}};
  const Bytes kNan = {0xFF, 0xF8, 0, 0, 0, 0, 0, 0};
  PdbBuilder b;
  b.fields = fields;
  b.records = {
      Record({Text(""), Text(""), Double(0), Float(0), U32(0), PackedDate(1904, 1, 1), {0, 0},
              Timestamp(100, 1, 1, 0, 0, 0), U8(0)}),
      // C1 and DEL in a text, the lowest LONG.
      Record({Text("\x85\x9b\x7f\x01 \xa0"), Text("1.23"), Double(-0.0), Float(-0.0f), U32(0x80000000),
              PackedDate(2031, 12, 31), {23, 59}, Timestamp(9999, 12, 31, 23, 59, 59), U8(255)}),
      Record({Text("\t\"x\",y"), Text("-.5"), kNan, U32(0xFFC00000), U32(0x7FFFFFFF), PackedDate(2008, 2, 29),
              {12, 0}, Timestamp(2008, 2, 29, 0, 0, 1), U8(1)}),
      Record({Text("1e999"), Text("5."), Double(5e-324), Float(1e-45f), U32(1), PackedDate(1904, 1, 31), {0, 1},
              Timestamp(2007, 2, 28, 23, 0, 59), U8(1)}),
  };
  ASSERT_NO_FATAL_FAILURE(ExportThenImport(b));
}

// A date or time no calendar or clock knows, or a NUMERIC with more digits
// than its scale, is exported as it is stored, and import refuses it as add
// does: the same one check of a value for every entry.
TEST_F(CsvTest, StoredValuesNoEditorTakesAreExportedAndRefusedOnImport) {
  const std::vector<Field> fields = {{PDB_NUMERIC, "Numeric", 12, 2}, {PDB_DATE, "Date"}, {PDB_TIME, "Time"},
                                     {PDB_TIMESTAMP, "Stamp"}};
  const Bytes good[] = {Text("1"), PackedDate(2000, 1, 1), {1, 2}, Timestamp(2000, 1, 1, 0, 0, 0)};
  const struct {
    size_t field;
    Bytes value;
    const char* exported;
    const char* reason;
  } cases[] = {
      {0, Text("1.23456"), "1.23456", "expected at most 2 digits after the point"},
      {1, PackedDate(2007, 2, 30), "2007-02-30", "expected a date YYYY-MM-DD"},
      {1, PackedDate(1904, 0, 0), "1904-00-00", "expected a date YYYY-MM-DD"},
      {2, {24, 0}, "24:00", "expected a time HH:MM from 00:00 to 23:59"},
      {2, {255, 255}, "255:255", "expected a time HH:MM from 00:00 to 23:59"},
      {3, Timestamp(2007, 2, 29, 24, 0, 60), "2007-02-29T24:00:60", "expected a date and time"},
      {3, Bytes(16, 0), "0000-00-00T00:00:00", "expected a date and time"},
  };
  PdbBuilder empty;
  empty.fields = fields;
  WriteFileBytes(dir / "new.pdb", empty.Build());
  const Bytes before = File("new.pdb");
  for (const auto& c : cases) {
    std::vector<Bytes> values(std::begin(good), std::end(good));
    values[c.field] = c.value;
    PdbBuilder b = empty;
    b.records = {Record(values)};
    WriteFileBytes(dir / "old.pdb", b.Build());
    QuorvaResult out = Quorva({"export", "--output", "rows.csv", "old.pdb"});
    ASSERT_EQ(out.status, 0) << out.err;
    const Bytes csv = File("rows.csv");
    EXPECT_NE(std::string(csv.begin(), csv.end()).find(c.exported), std::string::npos) << c.exported;
    QuorvaResult in = Quorva({"import", "new.pdb", "rows.csv"});
    EXPECT_EQ(in.status, 1) << c.exported;
    EXPECT_NE(in.err.find(c.reason), std::string::npos) << in.err;
    EXPECT_EQ(File("new.pdb"), before);
  }
}

// Empty lines are skipped: they neither stop a wide import nor add an empty
// record to a one-field table, where a record of one empty text is "".
TEST_F(CsvTest, ImportSkipsEmptyLines) {
  ASSERT_EQ(Quorva({"create", "wide.pdb", "Title:TEXT", "Price:NUMBER"}).status, 0);
  // Empty lines stand before the header, after it, between rows and at the end, with both kinds of
  // line end. Without skipping, the first would be taken for the header and the others for rows
  // with a value missing.
  Write("wide.csv", "\r\nTitle,Price\r\n\r\na,1\r\n\r\n\r\nb,2\n\n");
  QuorvaResult wide = Quorva({"import", "wide.pdb", "wide.csv"});
  ASSERT_EQ(wide.status, 0) << wide.err;
  EXPECT_EQ(Quorva({"dump", "wide.pdb"}).out, "Title\tPrice\na\t1.00\nb\t2.00\n");

  ASSERT_EQ(Quorva({"create", "one.pdb", "Note:TEXT"}).status, 0);
  // The table has one field, so an empty line could pass for a record with an empty text. Only the
  // line holding "" is one: three records come in, and the empty line in dump's output below is
  // the second.
  Write("one.csv", "Note\nx\n\n\"\"\n\ny\n\n");
  QuorvaResult one = Quorva({"import", "one.pdb", "one.csv"});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(Quorva({"dump", "one.pdb"}).out, "Note\nx\n\ny\n");
  // What export writes for it reads back the same.
  ASSERT_EQ(Quorva({"export", "--output", "again.csv", "one.pdb"}).status, 0);
  // Import appends, so the three records become six. Had export written the empty text as a bare
  // line end, import would have skipped it and left five.
  ASSERT_EQ(Quorva({"import", "one.pdb", "again.csv"}).status, 0);
  EXPECT_EQ(Quorva({"dump", "one.pdb"}).out, "Note\nx\n\ny\nx\n\ny\n");
}

TEST_F(CsvTest, ACsvWrittenBySqliteImports) {
  // Needs the sqlite3 shell on the machine. The values cover what its CSV mode does by itself:
  // quoting a comma, quotes and a line break, writing a real as 12345678.0 and giving 1 and 0 for
  // truth values. char(233) is one character to SQLite and leaves as two UTF-8 bytes.
  Write("s.sql",
        "create table t(Title text, Price real, Stock integer, Published text, Opens text, Stamp text);\n"
        "insert into t values('Dune, \"The\" novel', 9.5, 1, '1965-08-01', '09:05', '2007-03-15 09:05:30');\n"
        "insert into t values('two' || char(10) || 'lines', 12345678.0, 0, '2031-12-31', '23:59',"
        " '1904-01-01T00:00:00');\n"
        "insert into t values('caf' || char(233), -0.25, 0, '1904-01-01', '00:00', '2000-02-29 12:00');\n"
        ".headers on\n.mode csv\n.output " +
            dir / "s.csv" + "\nselect * from t;\n");
  // The shell does not start in the test's folder, so all the paths are built from dir, and they
  // are quoted in case it contains spaces.
  ASSERT_EQ(std::system(("sqlite3 " + ShellQuote(dir / "s.db") + " <" + ShellQuote(dir / "s.sql")).c_str()), 0);
  ASSERT_EQ(Quorva({"create", "b.pdb", "Title:TEXT", "Price:NUMBER", "Stock:TRUE/FALSE", "Published:DATE", "Opens:TIME",
                    "Stamp:DATE/TIME"})
                .status,
            0);
  QuorvaResult in = Quorva({"import", "b.pdb", "s.csv"});
  ASSERT_EQ(in.status, 0) << in.err;
  // Dump shows the values in display form, not as the CSV had them: 09:05 becomes 9:5, 12345678.0
  // becomes 1.23e+07 at two digits, a stamp at midnight loses its time and one given without
  // seconds gets :00. The stored LF is displayed as \r\n.
  EXPECT_EQ(Quorva({"dump", "b.pdb"}).out,
            "Title\tPrice\tStock\tPublished\tOpens\tStamp\n"
            "Dune, \"The\" novel\t9.50\tTRUE\t1965-08-01\t9:5\t2007-03-15 09:05:30\n"
            "two\\r\\nlines\t1.23e+07\tFALSE\t2031-12-31\t23:59\t1904-01-01\n"
            "caf\xC3\xA9\t-0.25\tFALSE\t1904-01-01\t0:0\t2000-02-29 12:00:00\n");
}

TEST_F(CsvTest, ImportMatchesColumnsByName) {
  ASSERT_EQ(Quorva({"create", "b.pdb", "Title:TEXT", "Price:NUMBER", "Stock:TRUE/FALSE", "Opens:TIME"}).status, 0);
  // In any order and any letter case (create refuses names that differ only in case).
  Write("named.csv", "OPENS,Title,stock\r\n07:30,first,1\r\n08:15,,FALSE\r\n");
  QuorvaResult named = Quorva({"import", "b.pdb", "named.csv"});
  ASSERT_EQ(named.status, 0) << named.err;
  Write("plain.csv", "third,2.5,TRUE,08:00\n");
  // Without a header the cells go to the fields in table order, so a row must supply them all. The
  // "-" makes import read standard input, fed here from plain.csv.
  ASSERT_EQ(Quorva({"import", "--no-header", "b.pdb", "-"}, dir / "plain.csv").status, 0);
  QuorvaResult dump = Quorva({"dump", "b.pdb"});
  ASSERT_EQ(dump.status, 0);
  // A missing text or number holds what a new record holds in the editor: no text, 0.
  EXPECT_EQ(dump.out,
            "Title\tPrice\tStock\tOpens\nfirst\t0.00\tTRUE\t7:30\n\t0.00\tFALSE\t8:15\nthird\t2.50\tTRUE\t8:0\n");

  Write("header-only.csv", "Title\r\n");
  // Taken after both imports. A CSV with a header and no rows is a success that adds nothing, and
  // the file must not change by a single byte.
  const Bytes before = File("b.pdb");
  EXPECT_EQ(Quorva({"import", "b.pdb", "header-only.csv"}).status, 0);
  EXPECT_EQ(File("b.pdb"), before);
}

// A date, time or TRUE/FALSE has no empty form: an empty cell, or no column
// at all, is refused as add refuses it, never stored as today or FALSE.
TEST_F(CsvTest, ImportRefusesEmptyDatesTimesAndAnswers) {
  ASSERT_EQ(Quorva({"create", "b.pdb", "B:TRUE/FALSE", "D:DATE", "T:TIME", "S:DATE/TIME", "N:NUMBER", "X:TEXT"}).status,
            0);
  // One snapshot serves all the cases, because each refused import has to leave the file as it was
  // before the first.
  const Bytes before = File("b.pdb");
  const std::string head = "B,D,T,S,N,X\n";
  // Rows count the header as row 1, so the first data row is row 2. With both cells empty in
  // "B,D\n,\n" the first field is the one reported. A missing D column is reported at row 2 too,
  // when a record needs the value, not at the header.
  const struct {
    std::string csv;
    std::string message;
  } cases[] = {
      {head + ",2000-01-01,10:00,2000-01-01 10:00,,\n", "row 2, field B: expected TRUE, FALSE, 1 or 0"},
      {head + "1,,10:00,2000-01-01 10:00,,\n",
       "row 2, field D: expected a date YYYY-MM-DD from 1904-01-01 to 2031-12-31"},
      {head + "1,2000-01-01,,2000-01-01 10:00,,\n", "row 2, field T: expected a time HH:MM from 00:00 to 23:59"},
      {head + "1,2000-01-01,10:00,,,\n",
       "row 2, field S: expected a date and time YYYY-MM-DD HH:MM[:SS] from 0100-01-01 00:00"},
      {"B,D\n,\n", "row 2, field B: expected TRUE, FALSE, 1 or 0"},
      {"B,T,S\n1,10:00,2000-01-01 10:00\n",
       "row 2, field D: no column gives its value (expected a date YYYY-MM-DD from 1904-01-01 to 2031-12-31)"},
      // Before the year 100 the display cannot show a date and time.
      {head + "1,2000-01-01,10:00,0099-03-01 10:20:30,,\n",
       "row 2, field S: expected a date and time YYYY-MM-DD HH:MM[:SS] from 0100-01-01 00:00"},
  };
  for (const auto& c : cases) {
    Write("empty.csv", c.csv);
    QuorvaResult r = Quorva({"import", "b.pdb", "empty.csv"});
    EXPECT_EQ(r.status, 1) << c.csv;
    EXPECT_EQ(r.err, "quorva: import: " + c.message + "\n");
    EXPECT_EQ(File("b.pdb"), before) << c.csv;
  }
  // Numbers and texts keep their empty forms.
  Write("full.csv", head + "0,2000-01-01,10:00,0100-01-01 00:00,,\n");
  QuorvaResult full = Quorva({"import", "b.pdb", "full.csv"});
  EXPECT_EQ(full.status, 0) << full.err;
}

// Inside quotes CR LF is one line break and so is a CR alone: each is stored
// as one LF, as the editor stores a typed line break.
TEST_F(CsvTest, LineBreaksInsideQuotesAreStoredAsOneLf) {
  // The mixed cases fix how pairs are formed. In "x\r\r\ny" the first CR stands alone and the
  // second pairs with the LF, giving two breaks. In "x\n\ry" the LF comes first, so nothing pairs
  // and there are again two.
  const struct {
    std::string cell;
    std::string stored;
  } cases[] = {
      {"\"x\r\ny\"", "x\ny"},     {"\"x\ry\"", "x\ny"}, {"\"x\ny\"", "x\ny"},     {"\"x\r\n\r\ny\"", "x\n\ny"},
      {"\"x\r\r\ny\"", "x\n\ny"}, {"\"\r\"", "\n"},     {"\"x\n\ry\"", "x\n\ny"},
  };
  for (const auto& c : cases) {
    // A new empty table for each case, so that the file holds just the one record compared below.
    PdbBuilder b;
    b.fields = {{PDB_TEXT, "T", 100, 0}, {PDB_NUMERIC, "N", 10, 2}};
    WriteFileBytes(dir / "t.pdb", b.Build());
    // The 1.5 after the cell shows that the closing quote was found and that the next value still
    // went to its own field.
    Write("breaks.csv", "T,N\r\n" + c.cell + ",1.5\r\n");
    QuorvaResult r = Quorva({"import", "t.pdb", "breaks.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Compares the stored bytes because dump shows a line break as \r\n and could not tell which
    // form was stored.
    EXPECT_EQ(RecordsOf(File("t.pdb")), std::vector<Bytes>{Record({Text(c.stored), Text("1.5")})}) << c.cell;
  }
}

TEST_F(CsvTest, BadCsvNamesRowAndFieldAndLeavesTheDatabaseAlone) {
  PdbBuilder b;
  b.fields = {{PDB_TEXT, "Title", 10, 0}, {PDB_SMALLINT, "Count"}, {PDB_DOUBLE, "Price", 18, 18},
              {PDB_DATE, "Day"},          {PDB_LONG, "Big"},       {PDB_NUMERIC, "Amount", 8, 2}};
  b.records = {Record({Text("kept"), U16(1), Double(1), PackedDate(2000, 1, 1), U32(1), Text("1.5")})};
  WriteFileBytes(dir / "t.pdb", b.Build());
  const Bytes before = File("t.pdb");
  const std::string head = "Title,Count,Price,Day,Big,Amount\r\n";
  const std::string good = "ok,1,1.5,2000-01-01,7,1.25\r\n";
  const struct {
    std::string csv;
    std::string message;
  } cases[] = {
      {head + good + "\"open,1,1,2000-01-01,1,1\r\n", "row 3, field Title: a quoted value is not closed"},
      {head + "\r\n" + good + "\n\"open\r\n", "row 5, field Title: a quoted value is not closed"},
      {head + good + "\"a\"b,1,1,2000-01-01,1,1\r\n", "row 3, field Title: text follows a closing quote"},
      {head + good + "a,1,1\r\n", "row 3, field Day: missing (the row has 3 values, 6 expected)"},
      {head + "a,1,1,2000-01-01,1,1,extra\r\n",
       "row 2, field 7: one value too many (the row has 7 values, 6 expected)"},
      {"a,1,1,2000-01-01,1\r\n", "row 1, field Amount: missing (the row has 5 values, 6 expected)"},
      {head + good + good + "a,32768,1,2000-01-01,1,1\r\n",
       "row 4, field Count: expected a whole number from -32768 to 32767"},
      {head + "a,1,1,2000-01-01,2147483648,1\r\n",
       "row 2, field Big: expected a whole number from -2147483648 to 2147483647"},
      {head + "\xE2\x82\xAC,1,1,2000-01-01,1,1\r\n",
       "row 2, field Title: the character U+20AC cannot be stored (only U+0000 to U+00FF can)"},
      {head + "caf\xE9,1,1,2000-01-01,1,1\r\n", "row 2, field Title: not UTF-8 text"},
      {"Title,Colour\r\n", "row 1, field Colour: no such field in the table"},
      {"Title,Title\r\n", "row 1, field Title: named twice"},
      {head + "a,1,1,2007-16-01,1,1\r\n", "row 2, field Day: expected a date YYYY-MM-DD from 1904-01-01 to 2031-12-31"},
      {head + "a,1,1,2007-2-1,1,1\r\n", "row 2, field Day: expected a date YYYY-MM-DD from 1904-01-01 to 2031-12-31"},
      {head + "a,1,1,1903-12-31,1,1\r\n", "row 2, field Day: expected a date YYYY-MM-DD from 1904-01-01 to 2031-12-31"},
      {head + "a,1,one,2000-01-01,1,1\r\n", "row 2, field Price: expected a number such as 12, -0.5 or 1.5e+07"},
      {head + "a,1,1.2.3,2000-01-01,1,1\r\n", "row 2, field Price: expected a number such as 12, -0.5 or 1.5e+07"},
      {head + "a,1,1-2,2000-01-01,1,1\r\n", "row 2, field Price: expected a number such as 12, -0.5 or 1.5e+07"},
      {head + "a,1,--5,2000-01-01,1,1\r\n", "row 2, field Price: expected a number such as 12, -0.5 or 1.5e+07"},
      {head + "a,1,-,2000-01-01,1,1\r\n", "row 2, field Price: expected a number such as 12, -0.5 or 1.5e+07"},
      {head + "a,1,1e999,2000-01-01,1,1\r\n",
       "row 2, field Price: expected a number from 4.9e-324 to 1.8e+308 in size, or 0"},
      {head + "a,1e3,1,2000-01-01,1,1\r\n", "row 2, field Count: expected a whole number from -32768 to 32767"},
      {head + "a,1,1,2000-01-01,12abc,1\r\n",
       "row 2, field Big: expected a whole number from -2147483648 to 2147483647"},
      {head + "0123456789X,1,1,2000-01-01,1,1\r\n",
       "row 2, field Title: expected at most 10 characters (a line break counts as two)"},
      {head + "\"12345\n7890\",1,1,2000-01-01,1,1\r\n",
       "row 2, field Title: expected at most 10 characters (a line break counts as two)"},
      {head + "\"12345\r7890\",1,1,2000-01-01,1,1\r\n",
       "row 2, field Title: expected at most 10 characters (a line break counts as two)"},
      {head + "a,1,1,2000-01-01,1,1234567\r\n",
       "row 2, field Amount: expected at most 6 characters (a line break counts as two)"},
      {head + "a\0b,1,1,2000-01-01,1,1\r\n"s, "row 2, field Title: a NUL character cannot be stored"},
  };
  for (const auto& c : cases) {
    Write("bad.csv", c.csv);
    const bool noHeader = c.csv.rfind("Title", 0) != 0;
    QuorvaResult r =
        noHeader ? Quorva({"import", "--no-header", "t.pdb", "bad.csv"}) : Quorva({"import", "t.pdb", "bad.csv"});
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_EQ(r.err, "quorva: import: " + c.message + "\n");
    EXPECT_EQ(File("t.pdb"), before) << c.message;
  }
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir / "state/quorva", ec)) {
    EXPECT_FALSE(e.path().filename().string().starts_with("TempQuorvaFile")) << e.path();
  }
}

TEST_F(CsvTest, ImportStopsBeforeTheTableOverflows) {
  PdbBuilder b;
  b.fields = {{PDB_BYTE, "B"}};
  // Leaves room for two records: 63999 + 2 = 64001, the limit. The third data row of three.csv,
  // row 4 with the header counted, is the first that does not fit.
  b.records.assign(63999, Record({U8(1)}));
  WriteFileBytes(dir / "t.pdb", b.Build());
  Write("three.csv", "B\r\n2\r\n3\r\n4\r\n");
  QuorvaResult r = Quorva({"import", "t.pdb", "three.csv"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "quorva: import: row 4: the table is full (it holds at most 64001 records)\n");
  // The two rows that would have fitted are not kept either: an import adds all its rows or none.
  EXPECT_EQ(File("t.pdb"), b.Build());
  Write("two.csv", "B\r\n2\r\n3\r\n");
  ASSERT_EQ(Quorva({"import", "t.pdb", "two.csv"}).status, 0);
  // The position found equals the length of the name line, so this checks both that the count is
  // 64001 and that its line comes directly after the name.
  EXPECT_EQ(Quorva({"info", "t.pdb"}).out.find("records\t64001\n"), std::string("name\tTest\n").size());
}

TEST_F(CsvTest, ExportReportsAnOutputThatCannotBeWritten) {
  PdbBuilder b;
  b.fields = {{PDB_TEXT, "Title", 32765, 0}};
  for (int i = 0; i < 3000; ++i) b.records.push_back(Record({Text(std::string(40, 'x'))}));
  WriteFileBytes(dir / "t.pdb", b.Build());
  QuorvaResult full = Quorva({"export", "t.pdb"}, "", ">/dev/full");
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "quorva: export: cannot write the output: No space left on device\n");
  QuorvaResult nowhere = Quorva({"export", "--output", "no/such/folder/x.csv", "t.pdb"});
  EXPECT_EQ(nowhere.status, 1);
  EXPECT_NE(nowhere.err.find("no/such/folder/x.csv"), std::string::npos) << nowhere.err;
  EXPECT_EQ(Quorva({"export", "--output", "t.pdb", "t.pdb"}).status, 1);  // never over the database itself
  EXPECT_EQ(File("t.pdb"), b.Build());
}

// Every call of the export that changes the disk fails in turn, through the
// device's file system, as a full disk (ENOSPC) or a failing one (EIO): the
// command fails, an older CSV of that name stays whole, and nothing else is
// left behind; or the export is whole.
TEST(CsvExportFaults, EveryFailedWriteKeepsTheOlderFile) {
  PdbBuilder b;
  b.fields = {{PDB_TEXT, "Title", 32765, 0}, {PDB_LONG, "N"}};
  for (int i = 0; i < 2000; ++i) b.records.push_back(Record({Text(std::string(50, 'a' + i % 26)), U32(i)}));
  const Bytes file = b.Build();
  const Bytes older = {'o', 'l', 'd', '\n'};
  for (int error : {ENOSPC, EIO}) {
    for (bool hadOlder : {false, true}) {
      bool finished = false;
      for (int k = 0; !finished; ++k) {
        FaultFileSystem faults(k, false);
        faults.FailWith(error);
        TestDevice device(faults);
        WriteFileBytes(device.Documents("t.pdb"), file);
        const std::string csvPath = device.Documents("report.csv");
        if (hadOlder) WriteFileBytes(csvPath, older);
        std::string db = device.Documents("t.pdb");
        std::vector<std::string> args = {"quorva", "export", "--output", csvPath, db};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        const int rc = cli::Main(static_cast<int>(argv.size()), argv.data());
        const std::string what = std::string(strerror(error)) + (hadOlder ? ", over an older file" : "") +
                                 ", failing call " + std::to_string(k);
        if (!faults.fired()) finished = true;
        if (rc == 0) {
          EXPECT_GT(ReadFileBytes(csvPath).size(), 2000u * 50) << what;
        } else {
          EXPECT_EQ(rc, 1) << what;
          if (hadOlder) {
            EXPECT_EQ(ReadFileBytes(csvPath), older) << what;
          } else {
            EXPECT_FALSE(std::filesystem::exists(csvPath)) << what;
          }
        }
        EXPECT_FALSE(std::filesystem::exists(csvPath + ".quorva-new")) << what;
        EXPECT_EQ(ReadFileBytes(db), file);
      }
    }
  }
}

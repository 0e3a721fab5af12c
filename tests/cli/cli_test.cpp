// The quorva binary's subcommands, run as a script would run them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "support/number_cases.h"
#include "support/pdb_builder.h"
#include "support/temp_dir.h"
#include "quorva_run.h"

namespace {

using Result = QuorvaResult;

// Runs the real binary and checks it from outside, by exit status, stdout, stderr and the bytes
// left on disk. GoogleTest builds a new fixture for each test, so a file made in one test is not
// there in the next and names such as Books.pdb can be reused. Expected texts are mostly compared
// whole, so a changed word or tab in a message fails here.
class CliTest : public ::testing::Test {
 protected:
  Result Quorva(const std::vector<std::string>& args) { return RunQuorva(dir, args); }
  // A refused create is checked by reading its target through this and expecting an empty vector,
  // so a file that was never written has to read as no bytes.
  std::vector<unsigned char> Bytes(const std::string& name) { return ReadFileBytes(dir / name); }

  // Makes a table of six columns, so an add or a full set on it needs six values in this order.
  // The ASSERT inside returns from this helper only: if create fails, the calling test still runs
  // on and reports further failures.
  void CreateBooks() {
    ASSERT_EQ(Quorva({"create", "Books.pdb", "Title:TEXT", "Price:number", "In stock:true/false", "Published:DATE",
                      "Opens:TIME", "Stamp:DATE/TIME"})
                  .status,
              0);
  }

  TempDir dir;
};

}  // namespace

TEST_F(CliTest, CreateAddDumpInfo) {
  CreateBooks();
  // The title holds a tab and a line feed, the two characters that would break dump's layout of
  // one line per record and tabs between fields if they were printed raw.
  ASSERT_EQ(
      Quorva({"add", "Books.pdb", "tab\there\nand a line", "1.5", "true", "2007-03-15", "09:05", "2007-03-15T09:05:07"})
          .status,
      0);
  // Takes the edges of the accepted values: a backslash, which must be doubled to stay apart from
  // an escape, the first and the last day a DATE can hold, and a timestamp without seconds.
  ASSERT_EQ(
      Quorva({"add", "Books.pdb", "back\\slash", "12345678", "0", "1904-01-01", "13:07", "2031-12-31 23:59"}).status,
      0);
  Result info = Quorva({"info", "Books.pdb"});
  EXPECT_EQ(info.status, 0);
  // Type words given to create come back under the stored type's name: number as DOUBLE,
  // true/false as BOOLEAN, DATE/TIME as TIMESTAMP.
  EXPECT_EQ(info.out,
            "name\tBooks\nrecords\t2\nfields\t6\nappinfo\t94\n"
            "field\tTitle\tTEXT\t32765\nfield\tPrice\tDOUBLE\t8\nfield\tIn stock\tBOOLEAN\t1\n"
            "field\tPublished\tDATE\t2\nfield\tOpens\tTIME\t2\nfield\tStamp\tTIMESTAMP\t18\n");
  Result dump = Quorva({"dump", "Books.pdb"});
  EXPECT_EQ(dump.status, 0);
  // Dump shows display forms, not the text that was typed: 1.5 becomes 1.50, 12345678 becomes
  // 1.23e+07, 09:05 becomes 9:5, 0 becomes FALSE, and 23:59 in the timestamp gains :00 for the
  // seconds.
  EXPECT_EQ(dump.out,
            "Title\tPrice\tIn stock\tPublished\tOpens\tStamp\n"
            "tab\\there\\r\\nand a line\t1.50\tTRUE\t2007-03-15\t9:5\t2007-03-15 09:05:07\n"
            "back\\\\slash\t1.23e+07\tFALSE\t1904-01-01\t13:7\t2031-12-31 23:59:00\n");
  // With no digits after the point the first record's 1.5 must show as 1, not 2. The TRUE after it
  // ties the match to that record, as the second one holds FALSE.
  EXPECT_EQ(Quorva({"dump", "--digits", "0", "Books.pdb"}).out.find("\t1\tTRUE") != std::string::npos, true);
}

TEST_F(CliTest, SetAndDeleteCountFromOne) {
  CreateBooks();
  for (const char* title : {"one", "two", "three"}) {
    ASSERT_EQ(Quorva({"add", "Books.pdb", title, "1", "1", "2000-01-01", "00:00", "2000-01-01 00:00"}).status, 0);
  }
  // Record 2 is "two", so counting from zero would overwrite "three" instead, and the dump below
  // would not match.
  EXPECT_EQ(Quorva({"set", "Books.pdb", "2", "TWO!", "2", "0", "2001-02-03", "04:05", "2001-02-03 04:05:06"}).status,
            0);
  // Removes "one", after which the remaining records move up: TWO! is record 1 and three is record
  // 2.
  EXPECT_EQ(Quorva({"delete", "Books.pdb", "1"}).status, 0);
  Result dump = Quorva({"dump", "Books.pdb"});
  // The match runs across the row end into "three", which shows that the replaced record kept its
  // place before it.
  EXPECT_NE(dump.out.find("\nTWO!\t2.00\tFALSE\t2001-02-03\t4:5\t2001-02-03 04:05:06\nthree\t"), std::string::npos)
      << dump.out;
  // Two records are left, so 0 lies just below the valid range and 3 just above it. Both messages
  // say 2, so the first refused delete must not have removed anything.
  for (const char* n : {"0", "3"}) {
    Result r = Quorva({"delete", "Books.pdb", n});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("quorva: delete: no record ") + n + " (Books.pdb has 2)\n");
  }
}

// set FILE N FIELD=VALUE...: only the fields named change; every other keeps
// its stored bytes, a zeroed date no calendar knows included.
TEST_F(CliTest, SetByFieldNameChangesOnlyThoseFields) {
  // The file is built directly, because a raw zero date has to get into the records without
  // passing through the date check of add.
  testing_pdb::PdbBuilder b;
  b.fields = {{1, "Title", 40}, {2, "Price"}, {8, "Bought"}};
  b.records = {testing_pdb::Record({testing_pdb::Text("old"), testing_pdb::Double(2.5), testing_pdb::U16(0)}),
               testing_pdb::Record({testing_pdb::Text("next"), testing_pdb::Double(1), testing_pdb::U16(0)})};
  WriteFileBytes(dir / "t.pdb", b.Build());
  // Builds the whole expected file, not just the record: the builder is copied and only record 0
  // is replaced. Comparing against it also proves that the header, the second record and the zero
  // date kept their bytes.
  auto fileWith = [&](const std::string& title, double price) {
    testing_pdb::PdbBuilder c = b;
    c.records[0] = testing_pdb::Record({testing_pdb::Text(title), testing_pdb::Double(price), testing_pdb::U16(0)});
    return c.Build();
  };
  // The field name matches in spite of its small t, and the argument is split at the first '='
  // only, so the value is "a=b".
  Result one = Quorva({"set", "t.pdb", "1", "title=a=b"});
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(Bytes("t.pdb"), fileWith("a=b", 2.5));
  // Named fields may come in an order other than the table's; here Price is given before Title.
  EXPECT_EQ(Quorva({"set", "t.pdb", "1", "Price=7", "Title=c"}).status, 0);
  EXPECT_EQ(Bytes("t.pdb"), fileWith("c", 7));

  const auto before = Bytes("t.pdb");
  // Each args list is what follows "set t.pdb". The first row names one field twice in different
  // letter case, which must count as the same field.
  const struct {
    std::vector<std::string> args;
    std::string err;
  } refused[] = {
      {{"1", "Title=x", "title=y"}, "quorva: set: field Title is named twice\nTry 'quorva --help'.\n"},
      {{"1", "Price=cheap"}, "quorva: set: field Price: expected a number such as 12, -0.5 or 1.5e+07\n"},
      {{"1", "Colour=red"}, "quorva: set: t.pdb has no field named \"Colour\" (FIELD=VALUE changes one field)\n"},
  };
  // The file is compared after each refusal. In the row with two assignments this also rules out
  // that the first was written before the second was refused.
  for (const auto& c : refused) {
    std::vector<std::string> args = {"set", "t.pdb"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Result r = Quorva(args);
    EXPECT_EQ(r.status, 1) << c.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(Bytes("t.pdb"), before) << c.err;
  }
  // One value per field in order is the other form; a '=' in it is text.
  EXPECT_EQ(Quorva({"set", "t.pdb", "1", "Colour=red", "3", "2000-01-01"}).status, 0);
  // Three values for three fields select the form by order, though the first looks like
  // FIELD=VALUE. The match must begin exactly where the header text ends, so the changed row is
  // still record 1.
  EXPECT_EQ(Quorva({"dump", "t.pdb"}).out.find("\nColour=red\t3.00\t2000-01-01\n"), std::string("Title\tPrice\tBought").size());
}

TEST_F(CliTest, RefusedValuesLeaveTheFileUntouched) {
  CreateBooks();
  ASSERT_EQ(Quorva({"add", "Books.pdb", "x", "1", "1", "2000-01-01", "00:00", "2000-01-01 00:00"}).status, 0);
  const auto before = Bytes("Books.pdb");
  // The message names the field and the form it expects.
  struct {
    // Each row spoils a single value and keeps the other five valid, so the message can only come
    // from the field it names.
    std::vector<std::string> values;
    const char* message;
  } cases[] = {
      {{"x", "1", "maybe", "2000-01-01", "00:00", "2000-01-01 00:00"}, "field In stock: expected TRUE, FALSE, 1 or 0"},
      // One byte per stored character: the euro sign would come back as another character.
      {{"5 \xE2\x82\xAC", "1", "1", "2000-01-01", "00:00", "2000-01-01 00:00"},
       "field Title: the character U+20AC cannot be stored (only U+0000 to U+00FF can)"},
      {{"x", "1", "1", "1903-12-31", "00:00", "2000-01-01 00:00"},
       "field Published: expected a date YYYY-MM-DD from 1904-01-01 to 2031-12-31"},
      {{"x", "1", "1", "2000-02-30", "00:00", "2000-01-01 00:00"},
       "field Published: expected a date YYYY-MM-DD from 1904-01-01 to 2031-12-31"},
      {{"x", "1", "1", "2000-01-01", "24:00", "2000-01-01 00:00"},
       "field Opens: expected a time HH:MM from 00:00 to 23:59"},
      {{"x", "1", "1", "2000-01-01", "00:00", "2000-01-01"},
       "field Stamp: expected a date and time YYYY-MM-DD HH:MM[:SS] from 0100-01-01 00:00"},
      {{"x", "1,5", "1", "2000-01-01", "00:00", "2000-01-01 00:00"},
       "field Price: expected a number such as 12, -0.5 or 1.5e+07"},
      {{"x", "1e999", "1", "2000-01-01", "00:00", "2000-01-01 00:00"},
       "field Price: expected a number from 4.9e-324 to 1.8e+308 in size, or 0"},
  };
  // Each row goes through add and then set, which must refuse it with the same words after their
  // own prefix.
  for (const auto& c : cases) {
    std::vector<std::string> args = {"add", "Books.pdb"};
    args.insert(args.end(), c.values.begin(), c.values.end());
    Result r = Quorva(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("quorva: add: ") + c.message + "\n");
    // Turns the add call into a set call: "add Books.pdb x ..." becomes "set Books.pdb 1 x ...".
    // The insert position is 2 because the record number follows the file name.
    args[0] = "set";
    args.insert(args.begin() + 2, "1");
    r = Quorva(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("quorva: set: ") + c.message + "\n");
  }
  // A wrong number of values is a usage error, so unlike a bad value it adds the pointer to
  // --help. The message also uses the singular for one value.
  Result wrongCount = Quorva({"add", "Books.pdb", "only one"});
  EXPECT_EQ(wrongCount.status, 1);
  EXPECT_EQ(wrongCount.err, "quorva: add: the table has 6 fields; 1 value was given\nTry 'quorva --help'.\n");
  // All six values are valid here, which leaves the record number as the only reason to refuse.
  Result noRecord = Quorva({"set", "Books.pdb", "99", "x", "1", "1", "2000-01-01", "00:00", "2000-01-01 00:00"});
  EXPECT_EQ(noRecord.status, 1);
  EXPECT_EQ(noRecord.err, "quorva: set: no record 99 (Books.pdb has 1)\n");
  // One comparison covers all the refused calls above, since a write by any of them would still
  // show at the end.
  EXPECT_EQ(Bytes("Books.pdb"), before);
}

TEST_F(CliTest, CreateRefusals) {
  Result none = Quorva({"create", "Empty.pdb", ":TEXT", ":NUMBER"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "quorva: create: every field is unnamed (NAME:TYPE)\nTry 'quorva --help'.\n");
  // The refusal must come before the target is written, so nothing can be read back.
  EXPECT_TRUE(Bytes("Empty.pdb").empty());
  // find, stats and import pick fields by name: two of one name are refused.
  Result twice = Quorva({"create", "Twice.pdb", "Name:TEXT", "Age:NUMBER", "name:DATE"});
  EXPECT_EQ(twice.status, 1);
  // The message quotes the later spelling, "name", not the "Name" that it collides with.
  EXPECT_EQ(twice.err,
            "quorva: create: two fields are named \"name\" (letter case does not count)\nTry 'quorva --help'.\n");
  EXPECT_TRUE(Bytes("Twice.pdb").empty());
  EXPECT_EQ(Quorva({"create", "Bad.pdb", "A:REAL"}).status, 1);
  // The header holds 31 characters of a name: a longer one is cut, and said so.
  const std::string longName = "Thirty-two characters long, yes!";
  // The name is 32 characters long, one over the limit, so only the final "!" is lost. This is a
  // notice and not a refusal: the status stays 0 and the table is made.
  Result cut = Quorva({"create", longName + ".pdb", "A:TEXT"});
  EXPECT_EQ(cut.status, 0);
  EXPECT_EQ(cut.err, "quorva: create: the database name is cut to 31 characters: \"" + longName.substr(0, 31) + "\"\n");
  // Only the name inside the header is cut; the file on disk keeps its full name. Finding the text
  // at position 0 makes this a test of how the output begins.
  EXPECT_EQ(Quorva({"info", longName + ".pdb"}).out.rfind("name\t" + longName.substr(0, 31) + "\n", 0), 0u);
  // Exactly 31 characters fit, so there must be no notice.
  EXPECT_EQ(Quorva({"create", longName.substr(0, 31) + ".pdb", "A:TEXT"}).err, "");
  CreateBooks();
  const auto before = Bytes("Books.pdb");
  EXPECT_EQ(Quorva({"create", "Books.pdb", "Other:TEXT"}).status, 1);
  EXPECT_EQ(Bytes("Books.pdb"), before);
  EXPECT_EQ(Quorva({"create", "--force", "Books.pdb", "Other:TEXT"}).status, 0);
  // The field line must start right after these four lines. That fixes their content without
  // comparing the rest, and shows that --force left none of the six old fields.
  EXPECT_EQ(Quorva({"info", "Books.pdb"}).out.find("field\tOther\tTEXT"),
            std::string("name\tBooks\nrecords\t0\nfields\t1\nappinfo\t78\n").size());
}

// A name is stored as typed or refused: the file keeps one byte per
// character, so nothing above U+00FF, in a field's name or the database's.
TEST_F(CliTest, NamesBeyondLatin1AreRefused) {
  // The first element of args is the target file, which the loop uses again to check that nothing
  // was created. The three rows cover a first field, a later field and the database name taken
  // from the file name.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"e.pdb", "\xE2\x82\xACuro:TEXT"},
       "field name \"\xE2\x82\xACuro\": the character U+20AC cannot be stored (only U+0000 to U+00FF can)"},
      {{"e.pdb", "Ok:TEXT", "\xCE\xA9mega:DATE"},
       "field name \"\xCE\xA9mega\": the character U+03A9 cannot be stored (only U+0000 to U+00FF can)"},
      {{"\xC3\xA4\xE2\x82\xAC.pdb", "A:TEXT"},
       "database name \"\xC3\xA4\xE2\x82\xAC\" (from FILE): the character U+20AC cannot be stored (only U+0000 to "
       "U+00FF can)"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"create"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Result r = Quorva(args);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_EQ(r.err, "quorva: create: " + c.message + "\n");
    EXPECT_TRUE(Bytes(c.args[0]).empty()) << c.message;
  }
  // These letters lie below U+00FF, so they are accepted, and info must give them back as the same
  // UTF-8 that was typed.
  ASSERT_EQ(Quorva({"create", "\xC3\xA4.pdb", "\xC3\xA9t\xC3\xA9:TEXT"}).status, 0);
  EXPECT_EQ(Quorva({"info", "\xC3\xA4.pdb"}).out,
            "name\t\xC3\xA4\nrecords\t0\nfields\t1\nappinfo\t78\nfield\t\xC3\xA9t\xC3\xA9\tTEXT\t32765\n");
}

// Values a field cannot hold are refused by add and set, never stored as
// something else: NUMERIC texts that are no number, and dates and times
// before the year 100, which the display cannot show.
TEST_F(CliTest, ValuesAreStoredAsTypedOrRefused) {
  testing_pdb::PdbBuilder b;
  // The last number of N is its count of decimals: with 2, the text 1.234 is refused for its third
  // digit. The form 1e3 is refused as well, although a DOUBLE field takes exponents.
  b.fields = {{PDB_NUMERIC, "N", 10, 2}, {PDB_TIMESTAMP, "S"}};
  WriteFileBytes(dir / "v.pdb", b.Build());
  ASSERT_EQ(Quorva({"add", "v.pdb", "1.5", "2000-01-01 00:00"}).status, 0);
  const auto before = Bytes("v.pdb");
  const struct {
    std::vector<std::string> values;
    std::string message;
  } cases[] = {
      {{"abc", "2000-01-01 00:00"}, "field N: expected a decimal number such as 12, -0.5 or 3.25"},
      {{"1,5", "2000-01-01 00:00"}, "field N: expected a decimal number such as 12, -0.5 or 3.25"},
      {{"1e3", "2000-01-01 00:00"}, "field N: expected a decimal number such as 12, -0.5 or 3.25"},
      {{"1.234", "2000-01-01 00:00"}, "field N: expected at most 2 digits after the point"},
      {{"1", "0099-03-01 10:20:30"}, "field S: expected a date and time YYYY-MM-DD HH:MM[:SS] from 0100-01-01 00:00"},
      {{"1", "0000-01-01 00:00"}, "field S: expected a date and time YYYY-MM-DD HH:MM[:SS] from 0100-01-01 00:00"},
  };
  for (const auto& c : cases) {
    Result add = Quorva({"add", "v.pdb", c.values[0], c.values[1]});
    EXPECT_EQ(add.status, 1) << c.message;
    EXPECT_EQ(add.err, "quorva: add: " + c.message + "\n");
    Result set = Quorva({"set", "v.pdb", "1", c.values[0], c.values[1]});
    EXPECT_EQ(set.err, "quorva: set: " + c.message + "\n");
    EXPECT_EQ(Bytes("v.pdb"), before) << c.message;
  }
  // The earliest timestamp is itself allowed; the limit only shuts out what lies before it.
  EXPECT_EQ(Quorva({"add", "v.pdb", "-0.25", "0100-01-01 00:00"}).status, 0);
  // An empty text is accepted for a NUMERIC field, unlike "abc", which is refused as no number.
  EXPECT_EQ(Quorva({"add", "v.pdb", "", "2000-01-01 00:00"}).status, 0);
}

TEST_F(CliTest, ExitStatusTellsWhatWentWrong) {
  // Status 1 stands for a file that cannot be opened, while 2 is kept for one that is there but is
  // not a Quorva database.
  EXPECT_EQ(Quorva({"info", "missing.pdb"}).status, 1);
  EXPECT_NE(Quorva({"info", "missing.pdb"}).err.find("missing.pdb"), std::string::npos);
  // Well formed apart from its creator, so this one is refused for whose file it is. The
  // three-byte file is too short to hold a header at all.
  testing_pdb::PdbBuilder foreign;
  foreign.creator = "ABCD";
  WriteFileBytes(dir / "foreign.pdb", foreign.Build());
  WriteFileBytes(dir / "short.pdb", {1, 2, 3});
  for (const char* file : {"foreign.pdb", "short.pdb"}) {
    Result r = Quorva({"dump", file});
    EXPECT_EQ(r.status, 2) << file;
    EXPECT_NE(r.err.find("not a Quorva database"), std::string::npos);
  }
  EXPECT_EQ(Quorva({}).status, 1);
  EXPECT_EQ(Quorva({"dump", "--digits", "12", "x.pdb"}).status, 1);
  EXPECT_EQ(Quorva({"--version"}).out, "quorva 1.0\n");
  EXPECT_EQ(Quorva({"--help"}).status, 0);
}

// The number rule's table through add: stored as the table says, or refused
// with exit status 1, a message naming the field, and the file unchanged.
TEST_F(CliTest, NumbersFollowOneRule) {
  for (const testing_pdb::NumberCase& c : testing_pdb::NumberCases()) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " \"" + c.text + "\"");
    testing_pdb::PdbBuilder b;
    b.fields = {{c.type, "N"}};
    // Written anew for each case, so every add starts from a table without records and an earlier
    // number cannot affect the result.
    WriteFileBytes(dir / "n.pdb", b.Build());
    const auto before = Bytes("n.pdb");
    // After "--": a text such as "--5" is a value there, not an option.
    Result r = Quorva({"add", "n.pdb", "--", c.text});
    // A case with stored set gives the exact bytes the field must hold; one without it must be
    // refused.
    if (c.stored) {
      EXPECT_EQ(r.status, 0) << r.err;
      const testing_pdb::Bytes record = testing_pdb::Record({*c.stored});
      const auto file = Bytes("n.pdb");
      // This has to be an ASSERT: the next line steps back record.size() bytes from the end, which
      // would leave the buffer if the file were shorter.
      ASSERT_GE(file.size(), before.size() + record.size());
      // The added record is expected at the very end of the file, so the tail is compared with the
      // encoded record. Bytes are used because a displayed number could hide a rounding
      // difference.
      EXPECT_EQ(testing_pdb::Bytes(file.end() - static_cast<std::ptrdiff_t>(record.size()), file.end()), record);
    } else {
      EXPECT_EQ(r.status, 1);
      // Only the beginning is compared, as the rest of the message depends on the field's type.
      EXPECT_EQ(r.err.rfind("quorva: add: field N: expected a ", 0), 0u) << r.err;
      EXPECT_EQ(Bytes("n.pdb"), before);
    }
  }
}

// A usage error is one line and a pointer to --help, on stderr; only --help
// prints the whole usage.
TEST_F(CliTest, UsageErrorsPrintOneLineAndAPointer) {
  // Books.pdb has to exist so that the rows naming it fail for their usage and not for a missing
  // file.
  CreateBooks();
  const struct {
    // Here args is the whole command line, subcommand included, unlike the tables in the tests
    // above.
    std::vector<std::string> args;
    std::string problem;
  } cases[] = {
      {{"create"}, "create: missing FILE"},
      {{"create", "t.pdb"}, "create: missing NAME:TYPE"},
      {{"create", "t.pdb", "Title"}, "create: column \"Title\" is not NAME:TYPE"},
      {{"info"}, "info: missing FILE"},
      {{"dump", "--digits", "12", "Books.pdb"}, "dump: --digits takes a number from 0 to 9"},
      {{"set", "Books.pdb", "first", "x"}, "set: N is a record number, counted from 1"},
      {{"delete", "Books.pdb"}, "delete: missing N"},
      {{"import", "Books.pdb"}, "import: missing INPUT (- for standard input) or SOURCE.db"},
      {{"export", "--format", "xml", "Books.pdb"}, "export: unknown format \"xml\" (csv, tsv, jsonl or sqlite)"},
      {{"export", "--format", "sqlite", "Books.pdb"}, "export: --format sqlite writes to a file: give --output OUT.db"},
      {{"sql"}, "sql: missing STATEMENT"},
      {{"find", "--frob", "Books.pdb", "x"}, "find: unknown option '--frob'"},
      {{"stats", "Books.pdb"}, "stats: missing FIELD"},
      // Not a subcommand, and no folder of that name for the screens.
      {{"frob"}, "'frob' is not a subcommand, nor a folder"},
      {{"--frob"}, "unknown option '--frob'"},
      // A mistyped subcommand is named with the nearest one, whatever follows it.
      {{"dum", "x.pdb"}, "'dum' is not a subcommand; the nearest is 'dump'"},
      {{"DUMP", "x.pdb"}, "'DUMP' is not a subcommand; the nearest is 'dump'"},
      {{"sqll"}, "'sqll' is not a subcommand; the nearest is 'sql'"},
      {{"frob", "x.pdb"}, "'frob' is not a subcommand"},
      {{"--no-mouse", "dump", "x.pdb"},
       "--no-mouse is an option of the interactive program; a subcommand comes first: quorva dump ..."},
      {{"--dpi=120", "list"}, "--dpi is an option of the interactive program; a subcommand comes first: quorva list ..."},
      {{"--dpi", "120", "dum"}, "'dum' is not a subcommand; the nearest is 'dump'"},
  };
  for (const auto& c : cases) {
    Result r = Quorva(c.args);
    // find keeps 1 for "nothing matched", as grep does.
    EXPECT_EQ(r.status, c.args[0] == "find" ? 2 : 1) << c.problem;
    EXPECT_EQ(r.err, "quorva: " + c.problem + "\nTry 'quorva --help'.\n");
    // Nothing may reach stdout on an error, or a script that pipes the output would take the
    // message for data.
    EXPECT_EQ(r.out, "");
  }
  Result help = Quorva({"--help"});
  EXPECT_EQ(help.status, 0);
  // Checks only how the help text begins, so that its wording can change without breaking this
  // test.
  EXPECT_EQ(help.out.rfind("Usage: quorva", 0), 0u);
  EXPECT_EQ(help.err, "");
  for (const char* version : {"-V", "--version"}) {
    Result r = Quorva({version});
    EXPECT_EQ(r.status, 0) << version;
    EXPECT_EQ(r.out, "quorva 1.0\n") << version;
  }
}


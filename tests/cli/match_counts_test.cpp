// dump --match and counts: the record browser's filter and Count Values for
// scripts, through the real binary.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "every_type_table.h"
#include "quorva_run.h"
#include "support/scoped_env.h"

namespace {

// Runs dump --match, counts and find on small databases and compares what they print and how they
// exit. The fixture creates t.pdb with six records and keeps its whole dump as lines; DumpOf picks
// lines from it, so a filter case need only name the record numbers that should remain. The last
// test uses a table of its own and takes the expected records from find, which ties the two
// commands to one meaning of a match.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Brackets make an empty argument, or one with blanks in it, visible in a failure message: [dump]
// [--match] [].
std::string Joined(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& a : args) line += " [" + a + "]";
  return line;
}

class MatchCountsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
    // half-made table.
    ASSERT_EQ(RunQuorva(dir, {"create", "t.pdb", "Name:TEXT", "Price:NUMBER", "Note:TEXT", "Seen:TRUE/FALSE",
                              "Day:DATE", "At:TIME", "Stamp:DATE/TIME"})
                  .status,
              0);
    // The rows hold the cases the tables below rely on: an empty text beside the text "(empty)",
    // 1.5 beside 1.50, a line break, a backslash and a tab inside texts, and stamps with and
    // without seconds. Their order matters, since the tests name records by number.
    const std::vector<std::vector<std::string>> rows = {
        {"cat food", "5", "tomcat", "TRUE", "2024-02-01", "18:00", "2024-01-05 09:30"},
        {"Cats", "1.5", "aaa", "FALSE", "2024-01-05", "09:30", "2024-01-05 09:30:15"},
        {"dog", "1.50", "two\nlines cat", "TRUE", "2024-02-01", "09:30", "2024-01-05 09:30"},
        {"", "2.5", "(empty)", "TRUE", "2024-01-05", "18:00", "2023-12-31 23:59"},
        {"(empty)", "1.5", "", "FALSE", "2023-12-31", "07:05", "2024-01-05 09:30"},
        {"a\\b\ttab", "5", "", "TRUE", "2023-12-31", "09:30", "2024-01-05 09:30"},
    };
    // Each row is copied, since the command and file name are put in front of its values to form
    // the arguments.
    for (auto row : rows) {
      row.insert(row.begin(), {"add", "t.pdb"});
      ASSERT_EQ(RunQuorva(dir, row).status, 0);
    }
    const QuorvaResult all = RunQuorva(dir, {"dump", "t.pdb"});
    ASSERT_EQ(all.status, 0) << all.err;
    dumped = LinesOf(all.out);
    // A header and six records. This holds only because dump escapes the line break in the third
    // record's Note; printed raw, it would make an eighth line and shift the numbers DumpOf uses.
    ASSERT_EQ(dumped.size(), 7u) << all.out;
  }

  // What dump prints of the records numbered (from 1): the header, then
  // their lines of the whole dump.
  std::string DumpOf(const std::vector<int>& records) const {
    std::string out = dumped[0] + "\n";
    // The header sits at index 0, so a record's number, counted from 1, is also its index here.
    for (int r : records) out += dumped[static_cast<size_t>(r)] + "\n";
    return out;
  }

  // Members are built before SetUp runs, so the commands that fill the table already see this
  // locale.
  ScopedEnv locale{"LC_ALL", "C"};
  TempDir dir;
  std::vector<std::string> dumped;  // the whole dump, header first
};

}  // namespace

TEST_F(MatchCountsTest, DumpMatchKeepsTheRecordsTheFilterKeeps) {
  const struct {
    std::vector<std::string> options;
    std::vector<int> records;
  } cases[] = {
      {{"--match", "cat"}, {1, 2, 3}},  // letter case ignored, any field
      {{"--match", "Cat", "--case"}, {2}},
      {{"--match", "cat", "--begin"}, {1, 2}},
      // Only the end of the first occurrence is tested, and only a blank ends a word.
      {{"--match", "cat", "--word"}, {1, 3}},
      {{"--match", "cat", "--begin", "--word"}, {1}},
      {{"--match", "cat", "--field", "Note"}, {1, 3}},
      {{"--match", "cat", "--field", "nOTE"}, {1, 3}},
      // A text "(empty)" is a text; an empty value is no "(empty)".
      {{"--match", "(empty)"}, {4, 5}},
      {{"--match", "1.50"}, {2, 3, 5}},
      {{"--match", "horse"}, {}},
      {{"--match", "--", "--field", "Note"}, {}},
      // --exact: the field's whole display text, letter case included.
      {{"--match", "cat food", "--field", "Name", "--exact"}, {1}},
      {{"--match", "Cat food", "--field", "Name", "--exact"}, {}},
      {{"--match", "cat", "--field", "Name", "--exact"}, {}},
      {{"--match", "", "--field", "Note", "--exact"}, {5, 6}},
      {{"--match", "", "--field", "Name", "--exact"}, {4}},
      {{"--match", "1.50", "--field", "Price", "--exact"}, {2, 3, 5}},
      {{"--match", "FALSE", "--field", "Seen", "--exact"}, {2, 5}},
      {{"--match", "two\r\nlines cat", "--field", "Note", "--exact"}, {3}},
      {{"--match", "a\\b\ttab", "--field", "Name", "--exact"}, {6}},
      {{"--match", "9:30", "--field", "At", "--exact"}, {2, 3, 6}},
  };
  // With --word, "cat food" is kept because a blank follows cat, and the third record because its
  // Note ends there; "Cats" is not, as an s follows. 1.50 finds the records stored as 1.5 too,
  // since the shown text is compared. A text given with a plain line break is found as CR LF. The
  // value "--" after --match is taken as search text and does not end the options.
  for (const auto& c : cases) {
    std::vector<std::string> args = {"dump"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("t.pdb");
    const QuorvaResult r = RunQuorva(dir, args);
    // A filter that keeps nothing is still a success and prints the header alone.
    EXPECT_EQ(r.status, 0) << Joined(args);
    EXPECT_EQ(r.out, DumpOf(c.records)) << Joined(args);
    EXPECT_EQ(r.err, "") << Joined(args);
  }
  // With --json, the lines of the records kept.
  const std::vector<std::string> json = LinesOf(RunQuorva(dir, {"dump", "--json", "t.pdb"}).out);
  // JSON output has no header line, so record n is at index n - 1, unlike in dumped.
  ASSERT_EQ(json.size(), 6u);
  // Records 1 and 3, as in the --word case above.
  EXPECT_EQ(RunQuorva(dir, {"dump", "--json", "--match", "cat", "--word", "t.pdb"}).out,
            json[0] + "\n" + json[2] + "\n");
}

TEST_F(MatchCountsTest, CountsGroupsEachTypeByItsDisplayText) {
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      // Every value once: the file's order; the empty value an empty field.
      {{"Name"}, "cat food\t1\nCats\t1\ndog\t1\n\t1\n(empty)\t1\na\\\\b\\ttab\t1\n"},
      {{"Note"}, "\t2\ntomcat\t1\naaa\t1\ntwo\\r\\nlines cat\t1\n(empty)\t1\n"},
      // 1.5 and 1.50 are one text; most frequent first.
      {{"Price"}, "1.50\t3\n5.00\t2\n2.50\t1\n"},
      {{"--digits", "0", "Price"}, "1\t3\n5\t2\n2\t1\n"},
      {{"Seen"}, "TRUE\t4\nFALSE\t2\n"},
      // Equal counts: in the order their first record comes.
      {{"Day"}, "2024-02-01\t2\n2024-01-05\t2\n2023-12-31\t2\n"},
      {{"At"}, "9:30\t3\n18:0\t2\n7:5\t1\n"},
      {{"sTAMP"}, "2024-01-05 09:30:00\t4\n2024-01-05 09:30:15\t1\n2023-12-31 23:59:00\t1\n"},
      // Under a filter, only the records it keeps.
      {{"Seen", "--match", "cat"}, "TRUE\t2\nFALSE\t1\n"},
      {{"Day", "--match", "", "--field", "Note", "--exact"}, "2023-12-31\t2\n"},
      {{"Price", "--match", "9:30", "--field", "At", "--exact"}, "1.50\t2\n5.00\t1\n"},
      {{"Name", "--match", "horse"}, ""},
      {{"--json", "Note"},
       "{\"value\":\"\",\"count\":2}\n{\"value\":\"tomcat\",\"count\":1}\n{\"value\":\"aaa\",\"count\":1}\n"
       "{\"value\":\"two\\r\\nlines cat\",\"count\":1}\n{\"value\":\"(empty)\",\"count\":1}\n"},
      {{"--json", "Seen", "--match", "dog"}, "{\"value\":\"TRUE\",\"count\":1}\n"},
  };
  // Prices 5, 1.5, 1.50, 2.5, 1.5, 5 give 1.50 three times, 5.00 twice and 2.50 once. With no
  // decimals, 1.5 shows as 1 and 2.5 as 2: the digits are cut, not rounded. The empty Note comes
  // first because two records have it, though tomcat is met earlier. "cat" keeps records 1 to 3,
  // whose Seen values are TRUE, FALSE, TRUE, hence 2 and 1.
  for (const auto& c : cases) {
    std::vector<std::string> args = {"counts", "t.pdb"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const QuorvaResult r = RunQuorva(dir, args);
    EXPECT_EQ(r.status, 0) << Joined(args) << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << Joined(args);
    EXPECT_EQ(r.err, "") << Joined(args);
  }
  // A table without records: nothing, for counts and for the filter's dump.
  ASSERT_EQ(RunQuorva(dir, {"create", "e.pdb", "Name:TEXT"}).status, 0);
  // Without records counts prints nothing at all, while dump still prints its header line.
  const QuorvaResult none = RunQuorva(dir, {"counts", "e.pdb", "Name"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(RunQuorva(dir, {"dump", "--match", "", "--exact", "--field", "Name", "e.pdb"}).out, "Name\n");
}

// A script tells a refusal from a result: each is exit 1 with one message,
// and nothing on standard output.
TEST_F(MatchCountsTest, RefusalsNameWhatIsWrong) {
  std::filesystem::copy_file(dir / "t.pdb", dir / "cut.pdb");
  // Its last records lie past its end.
  std::filesystem::resize_file(dir / "cut.pdb", std::filesystem::file_size(dir / "t.pdb") / 2);
  // This hint follows only messages about how the command was put together. A field the table
  // lacks, a missing file or a search text that is not UTF-8 gets its message without it.
  const std::string usage = "\nTry 'quorva --help'.\n";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"dump", "--case", "t.pdb"}, 1, "quorva: dump: --case goes with --match TEXT" + usage},
      {{"dump", "--field", "Name", "t.pdb"}, 1, "quorva: dump: --field goes with --match TEXT" + usage},
      {{"counts", "--exact", "t.pdb", "Name"}, 1, "quorva: counts: --exact goes with --match TEXT" + usage},
      {{"dump", "--match", "", "t.pdb"}, 1, "quorva: dump: the search text is empty" + usage},
      {{"dump", "--match", "x", "--exact", "t.pdb"}, 1,
       "quorva: dump: --exact needs --field: the field whose whole text is TEXT" + usage},
      {{"dump", "--match", "x", "--exact", "--field", "Name", "--word", "t.pdb"}, 1,
       "quorva: dump: --exact compares the whole text: it takes no --begin or --word" + usage},
      {{"dump", "--match", "\xff", "t.pdb"}, 1, "quorva: dump: the search text is not valid UTF-8\n"},
      {{"dump", "--match", "cat", "--field", "Colour", "t.pdb"}, 1, "quorva: dump: t.pdb has no field named \"Colour\"\n"},
      {{"counts", "t.pdb", "Seen", "--match", "cat", "--field", "Colour"}, 1,
       "quorva: counts: t.pdb has no field named \"Colour\"\n"},
      {{"counts", "t.pdb", "Colour"}, 1, "quorva: counts: t.pdb has no field named \"Colour\"\n"},
      {{"counts", "t.pdb"}, 1, "quorva: counts: missing FIELD" + usage},
      {{"counts", "t.pdb", "Name", "Note"}, 1, "quorva: counts: one FILE and one FIELD only" + usage},
      {{"counts", "missing.pdb", "Name"}, 1, "quorva: counts: cannot open missing.pdb: No such file or directory\n"},
      {{"dump", "--match", "cat", "missing.pdb"}, 1, "quorva: dump: cannot open missing.pdb: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    const QuorvaResult r = RunQuorva(dir, c.args);
    EXPECT_EQ(r.status, c.status) << Joined(c.args);
    EXPECT_EQ(r.err, c.err) << Joined(c.args);
    EXPECT_EQ(r.out, "") << Joined(c.args);
  }
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"counts", "cut.pdb", "Name"}, {"dump", "--match", "cat", "cut.pdb"}}) {
    const QuorvaResult r = RunQuorva(dir, args);
    // Damage exits with 2, which sets it apart from the 1 of every refusal in the table above.
    EXPECT_EQ(r.status, 2) << Joined(args);
    // rfind from position 0 tests the beginning only; the detail after the colon is left open.
    EXPECT_EQ(r.err.rfind("quorva: " + args[0] + ": cut.pdb: damaged database: ", 0), 0u) << r.err;
    // Not even dump's header goes out, so a script never takes part of a damaged table for a
    // result.
    EXPECT_EQ(r.out, "") << Joined(args);
  }
}

// dump --match keeps exactly the records find prints a line for, on a table
// of every stored type and its odd display texts.
TEST(MatchAsFind, DumpMatchKeepsTheRecordsFindStopsIn) {
  ScopedEnv locale("LC_ALL", "C");
  TempDir dir;
  WriteFileBytes(dir / "every.pdb", testing_pdb::EveryTypeTable());
  const std::vector<std::string> whole = LinesOf(RunQuorva(dir, {"dump", "every.pdb"}).out);
  // --digits changes the shown numbers, so the expected lines for that option must come from a
  // dump made with the same digits.
  const std::vector<std::string> noDigits = LinesOf(RunQuorva(dir, {"dump", "--digits", "0", "every.pdb"}).out);
  // A failed dump would leave whole empty, and shown[0] below would then read past its end.
  ASSERT_GT(whole.size(), 10u);
  const std::vector<std::vector<std::string>> optionSets = {
      {}, {"--case"}, {"--begin"}, {"--word"}, {"--begin", "--word"}, {"--field", "Stamp"}, {"--digits", "0"}};
  int matched = 0;
  for (const char* text : {"e", "1", "0.", "-", ":", "\\", "\xc3\xa9", " ", "TRUE"}) {
    for (const std::vector<std::string>& options : optionSets) {
      std::vector<std::string> find = {"find"};
      find.insert(find.end(), options.begin(), options.end());
      find.insert(find.end(), {"every.pdb", text});
      const QuorvaResult found = RunQuorva(dir, find);
      // find exits 1 when nothing matches, which is a fair outcome here and leaves records empty;
      // a higher status is an error.
      ASSERT_LE(found.status, 1) << Joined(find) << ": " << found.err;
      std::set<int> records;
      // Each line of find starts with the record number and a tab, and stoi stops at the tab. find
      // prints a line for each field that matches, so the set folds several lines into one record,
      // and it yields them in rising order, as dump prints them.
      for (const std::string& line : LinesOf(found.out)) records.insert(std::stoi(line));
      std::vector<std::string> dump = {"dump", "--match", text};
      dump.insert(dump.end(), options.begin(), options.end());
      dump.push_back("every.pdb");
      const bool digits = !options.empty() && options[0] == "--digits";
      const std::vector<std::string>& shown = digits ? noDigits : whole;
      std::string expected = shown[0] + "\n";
      for (int r : records) expected += shown[static_cast<size_t>(r)] + "\n";
      const QuorvaResult kept = RunQuorva(dir, dump);
      EXPECT_EQ(kept.status, 0) << Joined(dump);
      EXPECT_EQ(kept.out, expected) << Joined(dump);
      // Adds 1 for each combination of text and options that found something, not for each record.
      matched += !records.empty();
    }
  }
  // Nine texts with seven option sets make 63 combinations. If nearly all found nothing, the
  // comparison would hold for two commands that both print no records.
  EXPECT_GT(matched, 30);  // the table of texts is no table of misses
}

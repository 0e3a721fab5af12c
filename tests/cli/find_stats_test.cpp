// quorva find and quorva stats: Find's matching and the statistics dialog's
// figures on the command line.
#include <gtest/gtest.h>

#include "quorva_run.h"

namespace {

// Gives each test a folder of its own with a three-record t.pdb that repeats "cat" in different
// places, cases and fields. The tests' expected record numbers and sums rest on these rows and
// their order.
class FindStatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RunQuorva(dir, {"create", "t.pdb", "Name:TEXT", "Price:NUMBER", "Note:TEXT"}).status, 0);
    for (auto row : std::vector<std::vector<std::string>>{
             {"cat food", "1.5", "tomcat"}, {"Cats", "2.5", "aaa"}, {"dog", "5", "two\nlines cat"}}) {
      // The rows hold field values only, in the order create names the fields; the verb and the
      // file name go in front here.
      row.insert(row.begin(), {"add", "t.pdb"});
      ASSERT_EQ(RunQuorva(dir, row).status, 0);
    }
  }
  TempDir dir;
};

}  // namespace

TEST_F(FindStatsTest, FindPrintsEveryFieldFindStopsAt) {
  // The last of args is the search text and the loop puts the file name before it. An empty out
  // means no match.
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"cat"}, "1\tName\tcat food\n1\tNote\ttomcat\n2\tName\tCats\n3\tNote\ttwo\\r\\nlines cat\n"},
      {{"--case", "Cat"}, "2\tName\tCats\n"},
      {{"--begin", "cat"}, "1\tName\tcat food\n2\tName\tCats\n"},
      // Whole word tests only the end of the first occurrence, and only a blank ends a word.
      {{"--word", "cat"}, "1\tName\tcat food\n1\tNote\ttomcat\n3\tNote\ttwo\\r\\nlines cat\n"},
      {{"--begin", "--word", "cat"}, "1\tName\tcat food\n"},
      {{"--field", "Note", "cat"}, "1\tNote\ttomcat\n3\tNote\ttwo\\r\\nlines cat\n"},
      // create refuses names that differ only in case, so a name is found in any case.
      {{"--field", "NOTE", "cat"}, "1\tNote\ttomcat\n3\tNote\ttwo\\r\\nlines cat\n"},
      {{"aa"}, "2\tNote\taaa\n"},  // Find Next stops in it twice
      {{"2.50"}, "2\tPrice\t2.50\n"},
      {{"--digits", "0", "--", "--"}, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"find"};
    // The case {"--digits", "0", "--", "--"} becomes find --digits 0 -- t.pdb --: the first "--"
    // ends the options, the second is the text to look for.
    args.insert(args.end(), c.args.begin(), c.args.end() - 1);
    args.push_back("t.pdb");
    args.push_back(c.args.back());
    QuorvaResult r = RunQuorva(dir, args);
    EXPECT_EQ(r.out, c.out) << args[1];
    EXPECT_EQ(r.status, c.out.empty() ? 1 : 0) << args[1];
    EXPECT_EQ(r.err, "") << args[1];
  }
  // Status 1 is also what a search without matches gives; only the message tells the two apart.
  QuorvaResult noField = RunQuorva(dir, {"find", "--field", "Colour", "t.pdb", "cat"});
  EXPECT_EQ(noField.status, 1);
  EXPECT_EQ(noField.err, "quorva: find: t.pdb has no field named \"Colour\"\n");
  EXPECT_EQ(RunQuorva(dir, {"find", "t.pdb", ""}).err, "quorva: find: the search text is empty\nTry 'quorva --help'.\n");
}

TEST_F(FindStatsTest, StatsComputesAsTheDialogDoes) {
  QuorvaResult r = RunQuorva(dir, {"stats", "t.pdb", "Price"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "maximum\t5.00\nminimum\t1.50\nsum\t9.00\naverage\t3.00\n");
  EXPECT_EQ(RunQuorva(dir, {"stats", "t.pdb", "pRICE"}).out, r.out);
  // The sum is 9, not the 8 that 1 + 2 + 5 would give, so digits shape only what is printed, and
  // 1.5 is expected as 1, not 2.
  EXPECT_EQ(RunQuorva(dir, {"stats", "--digits", "0", "t.pdb", "Price"}).out,
            "maximum\t5\nminimum\t1\nsum\t9\naverage\t3\n");

  QuorvaResult text = RunQuorva(dir, {"stats", "t.pdb", "Name"});
  EXPECT_EQ(text.status, 1);
  EXPECT_NE(text.err.find("quorva: stats: \"Name\" is not a field of numbers"), std::string::npos) << text.err;
  EXPECT_EQ(RunQuorva(dir, {"stats", "t.pdb", "Nothing"}).status, 1);

  // Without records the four labels still print, each with an empty value, and the command
  // succeeds.
  ASSERT_EQ(RunQuorva(dir, {"create", "e.pdb", "Price:NUMBER"}).status, 0);
  QuorvaResult empty = RunQuorva(dir, {"stats", "e.pdb", "Price"});
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out, "maximum\t\nminimum\t\nsum\t\naverage\t\n");
}

// quorva find and quorva stats: Find's matching and the statistics dialog's
// figures on the command line.
#include <gtest/gtest.h>

#include <filesystem>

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
    args.insert(args.end(), c.args.begin(), c.args.end() - 1);
    args.push_back("t.pdb");
    args.push_back(c.args.back());
    QuorvaResult r = RunQuorva(dir, args);
    EXPECT_EQ(r.out, c.out) << args[1];
    EXPECT_EQ(r.status, c.out.empty() ? 1 : 0) << args[1];
    EXPECT_EQ(r.err, "") << args[1];
  }
}

// As grep: 0 a match, 1 none, 2 an error, so that a script tells "not
// there" from "could not look".
TEST_F(FindStatsTest, FindExitsZeroOnAMatchOneOnNoneTwoOnAnError) {
  std::filesystem::create_directories(dir / "folder");
  ASSERT_EQ(RunQuorva(dir, {"create", "folder/a.pdb", "Name:TEXT"}).status, 0);
  ASSERT_EQ(RunQuorva(dir, {"add", "folder/a.pdb", "cat"}).status, 0);
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"t.pdb", "dog"}, 0, ""},
      {{"t.pdb", "horse"}, 1, ""},
      {{"folder", "cat"}, 0, ""},
      {{"folder", "horse"}, 1, ""},
      {{"--field", "Colour", "t.pdb", "cat"}, 2, "quorva: find: t.pdb has no field named \"Colour\"\n"},
      {{"t.pdb", ""}, 2, "quorva: find: the search text is empty\nTry 'quorva --help'.\n"},
      {{"--bogus", "t.pdb", "cat"}, 2, "quorva: find: unknown option '--bogus'\nTry 'quorva --help'.\n"},
      {{"missing.pdb", "cat"}, 2, "quorva: find: cannot open missing.pdb: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"find"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    QuorvaResult r = RunQuorva(dir, args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args.back();
    EXPECT_EQ(r.err, c.err) << c.args[0] << " " << c.args.back();
  }
  // A folder where one database cannot be read: the others' matches still
  // print, and the status says something went wrong.
  ASSERT_EQ(RunQuorva(dir, {"add", "folder/a.pdb", "dog"}).status, 0);
  std::filesystem::copy_file(dir / "folder/a.pdb", dir / "folder/broken.pdb");
  std::filesystem::resize_file(dir / "folder/broken.pdb", std::filesystem::file_size(dir / "folder/a.pdb") - 10);
  QuorvaResult mixed = RunQuorva(dir, {"find", "folder", "cat"});
  EXPECT_EQ(mixed.status, 2);
  EXPECT_EQ(mixed.out, "folder/a.pdb\t1\tName\tcat\n");
  EXPECT_NE(mixed.err.find("folder/broken.pdb: damaged database"), std::string::npos) << mixed.err;
}

TEST_F(FindStatsTest, StatsComputesAsTheDialogDoes) {
  QuorvaResult r = RunQuorva(dir, {"stats", "t.pdb", "Price"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "maximum\t5.00\nminimum\t1.50\nsum\t9.00\naverage\t3.00\n");
  EXPECT_EQ(RunQuorva(dir, {"stats", "t.pdb", "pRICE"}).out, r.out);
  EXPECT_EQ(RunQuorva(dir, {"stats", "--digits", "0", "t.pdb", "Price"}).out,
            "maximum\t5\nminimum\t1\nsum\t9\naverage\t3\n");

  // A wrong field: the message lists the fields that would do.
  QuorvaResult text = RunQuorva(dir, {"stats", "t.pdb", "Name"});
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.err,
            "quorva: stats: \"Name\" is not a field of numbers (DOUBLE, FLOAT, LONG, ULONG, USHORT or NUMERIC); "
            "its fields of numbers: Price\n");
  QuorvaResult nothing = RunQuorva(dir, {"stats", "t.pdb", "Nothing"});
  EXPECT_EQ(nothing.status, 1);
  EXPECT_EQ(nothing.err, "quorva: stats: t.pdb has no field named \"Nothing\"; its fields of numbers: Price\n");
  ASSERT_EQ(RunQuorva(dir, {"create", "words.pdb", "Name:TEXT"}).status, 0);
  EXPECT_EQ(RunQuorva(dir, {"stats", "words.pdb", "Price"}).err,
            "quorva: stats: words.pdb has no field named \"Price\"; it has no field of numbers\n");

  ASSERT_EQ(RunQuorva(dir, {"create", "e.pdb", "Price:NUMBER"}).status, 0);
  QuorvaResult empty = RunQuorva(dir, {"stats", "e.pdb", "Price"});
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out, "maximum\t\nminimum\t\nsum\t\naverage\t\n");
}

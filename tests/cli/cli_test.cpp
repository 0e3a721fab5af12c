// The quorva binary's subcommands, run as a script would run them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "support/pdb_builder.h"
#include "support/temp_dir.h"
#include "quorva_run.h"

namespace {

using Result = QuorvaResult;

class CliTest : public ::testing::Test {
 protected:
  Result Quorva(const std::vector<std::string>& args) { return RunQuorva(dir, args); }
  std::vector<unsigned char> Bytes(const std::string& name) { return ReadFileBytes(dir / name); }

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
  ASSERT_EQ(
      Quorva({"add", "Books.pdb", "tab\there\nand a line", "1.5", "true", "2007-03-15", "09:05", "2007-03-15T09:05:07"})
          .status,
      0);
  ASSERT_EQ(
      Quorva({"add", "Books.pdb", "back\\slash", "12345678", "0", "1904-01-01", "13:07", "2031-12-31 23:59"}).status,
      0);
  Result info = Quorva({"info", "Books.pdb"});
  EXPECT_EQ(info.status, 0);
  EXPECT_EQ(info.out,
            "name\tBooks\nrecords\t2\nfields\t6\nappinfo\t94\n"
            "field\tTitle\tTEXT\t32765\nfield\tPrice\tDOUBLE\t8\nfield\tIn stock\tBOOLEAN\t1\n"
            "field\tPublished\tDATE\t2\nfield\tOpens\tTIME\t2\nfield\tStamp\tTIMESTAMP\t18\n");
  Result dump = Quorva({"dump", "Books.pdb"});
  EXPECT_EQ(dump.status, 0);
  EXPECT_EQ(dump.out,
            "Title\tPrice\tIn stock\tPublished\tOpens\tStamp\n"
            "tab\\there\\r\\nand a line\t1.50\tTRUE\t2007-03-15\t9:5\t2007-03-15 09:05:07\n"
            "back\\\\slash\t1.23e+07\tFALSE\t1904-01-01\t13:7\t2031-12-31 23:59:00\n");
  EXPECT_EQ(Quorva({"dump", "--digits", "0", "Books.pdb"}).out.find("\t1\tTRUE") != std::string::npos, true);
}

TEST_F(CliTest, SetAndDeleteCountFromOne) {
  CreateBooks();
  for (const char* title : {"one", "two", "three"}) {
    ASSERT_EQ(Quorva({"add", "Books.pdb", title, "1", "1", "2000-01-01", "00:00", "2000-01-01 00:00"}).status, 0);
  }
  EXPECT_EQ(Quorva({"set", "Books.pdb", "2", "TWO!", "2", "0", "2001-02-03", "04:05", "2001-02-03 04:05:06"}).status,
            0);
  EXPECT_EQ(Quorva({"delete", "Books.pdb", "1"}).status, 0);
  Result dump = Quorva({"dump", "Books.pdb"});
  EXPECT_NE(dump.out.find("\nTWO!\t2.00\tFALSE\t2001-02-03\t4:5\t2001-02-03 04:05:06\nthree\t"), std::string::npos)
      << dump.out;
  for (const char* n : {"0", "3"}) {
    Result r = Quorva({"delete", "Books.pdb", n});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Specified Record does not exits\n");
  }
}

TEST_F(CliTest, RefusedValuesLeaveTheFileUntouched) {
  CreateBooks();
  ASSERT_EQ(Quorva({"add", "Books.pdb", "x", "1", "1", "2000-01-01", "00:00", "2000-01-01 00:00"}).status, 0);
  const auto before = Bytes("Books.pdb");
  struct {
    std::vector<std::string> values;
    const char* field;
  } cases[] = {
      {{"x", "1", "maybe", "2000-01-01", "00:00", "2000-01-01 00:00"}, "In stock"},
      // One byte per stored character: the euro sign would come back as another character.
      {{"5 \xE2\x82\xAC", "1", "1", "2000-01-01", "00:00", "2000-01-01 00:00"}, "Title"},
      {{"x", "1", "1", "1903-12-31", "00:00", "2000-01-01 00:00"}, "Published"},
      {{"x", "1", "1", "2000-02-30", "00:00", "2000-01-01 00:00"}, "Published"},
      {{"x", "1", "1", "2000-01-01", "24:00", "2000-01-01 00:00"}, "Opens"},
      {{"x", "1", "1", "2000-01-01", "00:00", "2000-01-01"}, "Stamp"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"add", "Books.pdb"};
    args.insert(args.end(), c.values.begin(), c.values.end());
    Result r = Quorva(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("The value you entered isn't valid for [") + c.field + "]\n");
    args[0] = "set";
    args.insert(args.begin() + 2, "1");
    EXPECT_EQ(Quorva(args).status, 1);
  }
  Result wrongCount = Quorva({"add", "Books.pdb", "only one"});
  EXPECT_EQ(wrongCount.status, 1);
  EXPECT_NE(wrongCount.err.find("Usage"), std::string::npos);
  EXPECT_EQ(Bytes("Books.pdb"), before);
}

TEST_F(CliTest, CreateRefusals) {
  Result none = Quorva({"create", "Empty.pdb", ":TEXT", ":NUMBER"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "No Field Name is mentioned, Please enter Field Name\n");
  EXPECT_TRUE(Bytes("Empty.pdb").empty());
  EXPECT_EQ(Quorva({"create", "Bad.pdb", "A:FLOAT"}).status, 1);
  CreateBooks();
  const auto before = Bytes("Books.pdb");
  EXPECT_EQ(Quorva({"create", "Books.pdb", "Other:TEXT"}).status, 1);
  EXPECT_EQ(Bytes("Books.pdb"), before);
  EXPECT_EQ(Quorva({"create", "--force", "Books.pdb", "Other:TEXT"}).status, 0);
  EXPECT_EQ(Quorva({"info", "Books.pdb"}).out.find("field\tOther\tTEXT"),
            std::string("name\tBooks\nrecords\t0\nfields\t1\nappinfo\t78\n").size());
}

TEST_F(CliTest, ExitStatusTellsWhatWentWrong) {
  EXPECT_EQ(Quorva({"info", "missing.pdb"}).status, 1);
  EXPECT_NE(Quorva({"info", "missing.pdb"}).err.find("missing.pdb"), std::string::npos);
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

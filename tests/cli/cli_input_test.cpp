// What the command line takes from outside: file names that are bytes, values
// that must be UTF-8, line breaks counted as the record editor counts them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>

#include "support/pdb_builder.h"
#include "support/temp_dir.h"
#include "quorva_run.h"

namespace {

using Result = QuorvaResult;

class CliInput : public ::testing::Test {
 protected:
  Result Quorva(const std::vector<std::string>& args) { return RunQuorva(dir, args); }
  // The names in the folder, as bytes.
  std::vector<std::string> Names(const std::string& sub = "") {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir / sub)) {
      if (e.path().filename() != "stderr" && e.path().filename() != "state") names.push_back(e.path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir;
};

// "caf\xe9.pdb" is café in Latin-1: not UTF-8, yet a name the host allows.
TEST_F(CliInput, FileAndFolderNamesThatAreNotUtf8AreUsedAsTheyAre) {
  const std::string folder = "d\xe9p\xf4t";
  std::filesystem::create_directory(dir / folder);
  for (const std::string& file : {std::string("caf\xe9.pdb"), folder + "/caf\xe9.pdb"}) {
    SCOPED_TRACE(file);
    ASSERT_EQ(Quorva({"create", file, "Title:TEXT"}).status, 0);
    ASSERT_EQ(Quorva({"add", file, "one"}).status, 0);
    ASSERT_EQ(Quorva({"add", file, "two"}).status, 0);
    EXPECT_EQ(Quorva({"dump", file}).out, "Title\none\ntwo\n");
    EXPECT_EQ(Quorva({"delete", file, "1"}).status, 0);
    EXPECT_EQ(Quorva({"set", file, "1", "deux"}).status, 0);
    EXPECT_EQ(Quorva({"dump", file}).out, "Title\ndeux\n");
    // The name kept in the file is the same character, one byte per character.
    EXPECT_EQ(Quorva({"info", file}).out.substr(0, 11), "name\tcaf\xc3\xa9\n");
    // An existing name is refused without --force, and the file stays.
    const auto before = ReadFileBytes(dir / file);
    Result again = Quorva({"create", file, "Other:TEXT"});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("already exists"), std::string::npos) << again.err;
    EXPECT_EQ(ReadFileBytes(dir / file), before);
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"caf\xe9.pdb", folder}));
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"caf\xe9.pdb"}));
  // A message names the file with the bytes it was given.
  Result missing = Quorva({"dump", "gon\xe9.pdb"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("gon\xe9.pdb"), std::string::npos) << missing.err;
}

TEST_F(CliInput, ValuesAndColumnNamesThatAreNotUtf8AreRefused) {
  Result column = Quorva({"create", "t.pdb", "Caf\xe9:TEXT"});
  EXPECT_EQ(column.status, 1);
  EXPECT_NE(column.err.find("not valid UTF-8"), std::string::npos) << column.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "t.pdb"));

  ASSERT_EQ(Quorva({"create", "t.pdb", "Name:TEXT", "Note:TEXT"}).status, 0);
  ASSERT_EQ(Quorva({"add", "t.pdb", "a", "b"}).status, 0);
  const auto before = ReadFileBytes(dir / "t.pdb");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"add", "t.pdb", "caf\xe9", "x"},
           {"add", "t.pdb", "x", "\xff"},
           {"set", "t.pdb", "1", "x", "half \xc3"},
           {"add", "t.pdb", "x", "\xed\xa0\x80"},  // a surrogate, encoded
           {"add", "t.pdb", "x", "\xc0\xaf"},      // an overlong "/"
       }) {
    Result r = Quorva(args);
    EXPECT_EQ(r.status, 1) << args[3];
    EXPECT_NE(r.err.find("is not valid UTF-8"), std::string::npos) << r.err;
  }
  EXPECT_EQ(ReadFileBytes(dir / "t.pdb"), before);
  // Valid UTF-8 within one byte a character is still taken.
  EXPECT_EQ(Quorva({"add", "t.pdb", "caf\xc3\xa9", "x"}).status, 0);
}

TEST_F(CliInput, ALineFeedCountsAsTheEditorsCrLf) {
  ASSERT_EQ(Quorva({"create", "t.pdb", "T:TEXT"}).status, 0);
  const auto before = ReadFileBytes(dir / "t.pdb");
  // 32,765 characters fit a TEXT field; the line break is two of them.
  Result tooLong = Quorva({"add", "t.pdb", std::string(32764, 'a') + "\n"});
  EXPECT_EQ(tooLong.status, 1);
  EXPECT_EQ(tooLong.err, "The value you entered isn't valid for [T]\n");
  EXPECT_EQ(ReadFileBytes(dir / "t.pdb"), before);
  EXPECT_EQ(Quorva({"add", "t.pdb", std::string(32763, 'a') + "\n"}).status, 0);
  EXPECT_EQ(Quorva({"add", "t.pdb", std::string(32763, 'a') + "\r\n"}).status, 0);
  EXPECT_EQ(Quorva({"add", "t.pdb", "one\ntwo"}).status, 0);
  // Stored as the editor stores it, the line feed alone, and shown as CR LF.
  const auto bytes = ReadFileBytes(dir / "t.pdb");
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\r'), 0);
  EXPECT_NE(Quorva({"dump", "t.pdb"}).out.find("\none\\r\\ntwo\n"), std::string::npos);
}

TEST_F(CliInput, InfoNamesATypeByItsLowByte) {
  testing_pdb::PdbBuilder b;
  b.fields = {{0x0101, "Wide", 77}, {0x020A, "Flag", 0}, {0x00FF, "Odd", 3}};
  WriteFileBytes(dir / "t.pdb", b.Build());
  Result info = Quorva({"info", "t.pdb"});
  EXPECT_EQ(info.status, 0);
  EXPECT_NE(info.out.find("field\tWide\tTEXT\t77\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("field\tFlag\tBOOLEAN\t"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("field\tOdd\t\t\n"), std::string::npos) << info.out;
}

}  // namespace

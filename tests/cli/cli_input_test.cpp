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
  EXPECT_EQ(tooLong.err, "quorva: add: field T: expected at most 32765 characters (a line break counts as two)\n");
  EXPECT_EQ(ReadFileBytes(dir / "t.pdb"), before);
  EXPECT_EQ(Quorva({"add", "t.pdb", std::string(32763, 'a') + "\n"}).status, 0);
  EXPECT_EQ(Quorva({"add", "t.pdb", std::string(32763, 'a') + "\r\n"}).status, 0);
  EXPECT_EQ(Quorva({"add", "t.pdb", "one\ntwo"}).status, 0);
  // A CR alone is an old Mac line break: a line break, not nothing.
  EXPECT_EQ(Quorva({"add", "t.pdb", "A\rB\r\rC\r"}).status, 0);
  EXPECT_EQ(Quorva({"add", "t.pdb", std::string(32762, 'a') + "\r\r"}).status, 1);
  // Stored as the editor stores it, the line feed alone, and shown as CR LF.
  const auto bytes = ReadFileBytes(dir / "t.pdb");
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\r'), 0);
  const std::string dump = Quorva({"dump", "t.pdb"}).out;
  EXPECT_NE(dump.find("\none\\r\\ntwo\nA\\r\\nB\\r\\n\\r\\nC\\r\\n\n"), std::string::npos) << dump;
  ASSERT_EQ(Quorva({"set", "t.pdb", "4", "x\ry"}).status, 0);
  EXPECT_NE(Quorva({"dump", "t.pdb"}).out.find("\nx\\r\\ny\n"), std::string::npos);
}

// C1 control characters (U+0080 to U+009F) are printed as \xHH, as C0 and
// DEL are; the characters above them as UTF-8.
TEST_F(CliInput, C1ControlCharactersAreShownEscaped) {
  std::filesystem::create_directory(dir / "docs");
  const std::string file = "docs/E\xc2\x9b.pdb";
  ASSERT_EQ(Quorva({"create", file, "A\xc2\x9b" "B:TEXT"}).status, 0);
  ASSERT_EQ(Quorva({"add", file, "x\xc2\x85y\xc2\x80\xc2\x9f\xc2\xa0\xc3\xbf"}).status, 0);
  const std::string value = "x\\x85y\\x80\\x9f\xc2\xa0\xc3\xbf";
  EXPECT_EQ(Quorva({"info", file}).out.substr(0, 14), "name\tE\\x9b\nrec");
  EXPECT_NE(Quorva({"info", file}).out.find("field\tA\\x9bB\tTEXT"), std::string::npos);
  EXPECT_EQ(Quorva({"dump", file}).out, "A\\x9bB\n" + value + "\n");
  EXPECT_EQ(Quorva({"find", file, "x"}).out, "1\tA\\x9bB\t" + value + "\n");
  EXPECT_EQ(Quorva({"list", "docs"}).out, "E\\x9b\tdocs/E\\x9b.pdb\n");
}

// A field name or a CSV header from a file reaches the terminal only escaped,
// C1 controls (U+009B is CSI to many terminals) as well as C0 and DEL.
TEST_F(CliInput, MessagesEscapeControlCharactersOfNamesAndHeaders) {
  const std::string name = "A\x1b[2J\xc2\x9b";
  const std::string shown = "A\\x1b[2J\\x9b";
  ASSERT_EQ(Quorva({"create", "t.pdb", name + ":NUMBER"}).status, 0);
  ASSERT_EQ(Quorva({"add", "t.pdb", "1"}).status, 0);
  const auto before = ReadFileBytes(dir / "t.pdb");
  const std::string expected = "field " + shown + ": expected a number such as 12, -0.5 or 1.5e+07\n";
  EXPECT_EQ(Quorva({"add", "t.pdb", "x"}).err, "quorva: add: " + expected);
  EXPECT_EQ(Quorva({"set", "t.pdb", "1", "x"}).err, "quorva: set: " + expected);
  WriteFileBytes(dir / "bad.csv", {'x', '\n'});
  EXPECT_EQ(RunQuorva(dir, {"import", "--no-header", "t.pdb", "bad.csv"}).err, "quorva: import: row 1, " + expected);
  const std::string header = "Z\x1b]0;t\a\xc2\x85\n1\n";
  WriteFileBytes(dir / "header.csv", std::vector<unsigned char>(header.begin(), header.end()));
  EXPECT_EQ(RunQuorva(dir, {"import", "t.pdb", "header.csv"}).err,
            "quorva: import: row 1, field Z\\x1b]0;t\\x07\\x85: no such field in the table\n");
  Result duplicate = Quorva({"create", "u.pdb", "\x1b:TEXT", "\x1b:DATE"});
  EXPECT_EQ(duplicate.err.find('\x1b'), std::string::npos) << duplicate.err;
  EXPECT_NE(duplicate.err.find("\\x1b"), std::string::npos) << duplicate.err;
  EXPECT_EQ(ReadFileBytes(dir / "t.pdb"), before);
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

// Every subcommand reads its options as GNU tools do: anywhere before "--",
// "--name value" and "--name=value", "--" ends them, an unknown one is named.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "cli/cli_internal.h"
#include "engine/pdb_types.h"
#include "quorva_run.h"
#include "support/pdb_builder.h"

namespace {

// Runs quorva with its options in many places and forms and checks output, messages and exit
// codes. Each test gets a fresh folder f with t.pdb, whose second record holds values that start
// with a dash, so that options and data can be mistaken for each other. Refused commands are
// checked against the file's bytes from before. The later tests use names and values with control
// characters, and run the same command both through RunQuorva and on a terminal through
// OnATerminal to compare what each one receives.
class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir / "f");
    ASSERT_EQ(RunQuorva(dir, {"create", "f/t.pdb", "Name:TEXT", "Price:NUMBER"}).status, 0);
    ASSERT_EQ(RunQuorva(dir, {"add", "f/t.pdb", "cat", "1.5"}).status, 0);
    // A value that looks like an option goes after "--"; one dash is no option.
    ASSERT_EQ(RunQuorva(dir, {"add", "--", "f/t.pdb", "--x", "-2"}).status, 0);
    WriteFileBytes(dir / "in.csv", {'q', '\n'});
  }
  TempDir dir;
};

TEST_F(OptionsTest, OptionsStandAnywhereTakeValuesBothWaysAndEndAtDoubleDash) {
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"info", "f/t.pdb", "--json"}, R"({"name":"t","records":2,"appinfo":0,"fields":[{"name":"Name","type":"TEXT","size":32765},{"name":"Price","type":"DOUBLE","size":8}]})"
                                      "\n"},
      {{"dump", "f/t.pdb", "--digits", "1"}, "Name\tPrice\ncat\t1.5\n--x\t-2.0\n"},
      {{"dump", "--digits=3", "f/t.pdb"}, "Name\tPrice\ncat\t1.500\n--x\t-2.000\n"},
      {{"dump", "--", "f/t.pdb"}, "Name\tPrice\ncat\t1.50\n--x\t-2.00\n"},
      {{"find", "f/t.pdb", "--field", "Name", "a"}, "1\tName\tcat\n"},
      {{"find", "--field=Name", "f/t.pdb", "--", "--x"}, "2\tName\t--x\n"},
      {{"find", "f/t.pdb", "--digits=0", "--begin", "-"}, "2\tName\t--x\n2\tPrice\t-2\n"},
      {{"stats", "f/t.pdb", "Price", "--digits=1"}, "maximum\t1.5\nminimum\t-2.0\nsum\t-0.5\naverage\t-0.2\n"},
      {{"list", "f", "--json"}, "{\"name\":\"t\",\"path\":\"f/t.pdb\"}\n"},
      {{"export", "f/t.pdb", "--format=tsv"}, "Name\tPrice\ncat\t1.5\n--x\t-2\n"},
      {{"export", "--format", "csv", "--", "f/t.pdb"}, "Name,Price\r\ncat,1.5\r\n--x,-2\r\n"},
      {{"sql", "f", "SELECT count(*) AS n FROM t", "--csv"}, "n\r\n2\r\n"},
      {{"create", "f/n.pdb", "A:TEXT", "--force"}, ""},
      {{"create", "--like=f/t.pdb", "f/m.pdb"}, ""},
      {{"add", "f/n.pdb", "--", "--y"}, ""},
      {{"add", "f/n.pdb", "-"}, ""},
      {{"set", "f/n.pdb", "1", "--", "--z"}, ""},
      {{"delete", "--", "f/n.pdb", "2"}, ""},
      {{"import", "f/n.pdb", "in.csv", "--no-header"}, ""},
      {{"dump", "f/n.pdb"}, "A\n--z\nq\n"},
      {{"info", "--", "f/m.pdb"}, "name\tm\nrecords\t0\nfields\t2\nappinfo\t0\nfield\tName\tTEXT\t32765\nfield\tPrice\tDOUBLE\t8\n"},
  };
  // The cases share one folder and depend on their order. list must run before n.pdb and m.pdb
  // exist, as it expects t alone. n.pdb gets --y and -, its first record becomes --z, its second
  // is deleted and q is imported, so the dump shows --z and q. The average of 1.5 and -2 is -0.25,
  // shown with one digit as -0.2.
  for (const auto& c : cases) {
    QuorvaResult r = RunQuorva(dir, c.args);
    // The header's appinfo figure is the file's own layout, not the options'.
    r.out = std::regex_replace(r.out, std::regex(R"((appinfo"?[:\t])\d+)"), "$010");
    std::string line;
    for (const std::string& a : c.args) line += " " + a;
    EXPECT_EQ(r.status, 0) << line << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << line;
    EXPECT_EQ(r.err, "") << line;
  }
}

TEST_F(OptionsTest, AnUnknownOrMisusedOptionIsNamedAndChangesNothing) {
  // Taken before any refused command runs and compared twice below, so that a command which
  // complains but has already written something is caught.
  const auto before = ReadFileBytes(dir / "f/t.pdb");
  // Goes through the program's own list of subcommands, so a new one is tested here without a
  // change to this file.
  for (const cli::Subcommand& s : cli::Subcommands()) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{s.name, "--bogus", "f/t.pdb", "x"},
                                                 {s.name, "f/t.pdb", "--bogus=1", "x", "y"}}) {
      QuorvaResult r = RunQuorva(dir, args);
      EXPECT_EQ(r.status, 1) << s.name;
      // The same message is expected for --bogus and --bogus=1: the name is reported without its
      // value. It comes first even where the number of other arguments would be wrong too.
      EXPECT_EQ(r.err, std::string("quorva: ") + s.name + ": unknown option '--bogus'\nTry 'quorva --help'.\n");
      EXPECT_EQ(r.out, "") << s.name;
    }
  }
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"dump", "f/t.pdb", "--digits"}, "quorva: dump: option '--digits' needs a value\n"},
      {{"find", "f/t.pdb", "cat", "--field"}, "quorva: find: option '--field' needs a value\n"},
      {{"dump", "--json=yes", "f/t.pdb"}, "quorva: dump: option '--json' takes no value\n"},
      {{"stats", "--digits=12", "f/t.pdb", "Price"}, "quorva: stats: --digits takes a number from 0 to 9\n"},
      {{"export", "--format=xml", "f/t.pdb"}, "quorva: export: unknown format \"xml\" (csv, tsv, jsonl or sqlite)\n"},
      {{"dump", "f/t.pdb", "--", "--json"}, "quorva: dump: one FILE only\n"},
      {{"add", "f/t.pdb", "--dog", "1"}, "quorva: add: unknown option '--dog'\n"},
      {{"list", "--bogus"}, "quorva: list: unknown option '--bogus'\n"},
      {{"--bogus"}, "quorva: unknown option '--bogus'\n"},
  };
  // After "--" the word --json is a second file name, which is why that case is told about one
  // FILE only. --digits as the last word has nothing left to take as its value.
  for (const auto& c : cases) {
    QuorvaResult r = RunQuorva(dir, c.args);
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_EQ(r.err, c.err + "Try 'quorva --help'.\n") << c.args[0];
  }
  EXPECT_EQ(ReadFileBytes(dir / "f/t.pdb"), before);
  // --help is an option of every subcommand too.
  QuorvaResult help = RunQuorva(dir, {"delete", "f/t.pdb", "--help", "1"});
  EXPECT_EQ(help.status, 0);
  // --help stands between the file and a record number that exists, so delete would have had work
  // to do. It prints the general help instead, and the comparison after this shows that the record
  // is still there.
  EXPECT_EQ(help.out, RunQuorva(dir, {"--help"}).out);
  EXPECT_EQ(ReadFileBytes(dir / "f/t.pdb"), before);
}

}  // namespace

namespace {

// A name that sets the clipboard (OSC 52), rings, and starts a C1 CSI.
const std::string kHostile = "E\x1b]52;c;aGk=\x07\xc2\x9b";

// What quorva ARGS shows on a terminal (script gives it one), or "exit N"
// when it fails.
std::string OnATerminal(const TempDir& dir, const std::vector<std::string>& args) {
  // script takes its command as one string and hands it to a shell, so each argument is quoted
  // here, and the finished line is quoted once more for the shell that popen starts.
  std::string line = ShellQuote(QUORVA_BINARY_PATH);
  for (const std::string& a : args) line += " " + ShellQuote(a);
  // With -q script adds no messages of its own, and with -e it exits with the command's status;
  // its record of the session goes to /dev/null.
  const std::string cmd = "cd " + ShellQuote(dir.path()) + " && XDG_STATE_HOME=" + ShellQuote(dir / "state") +
                          " script -qec " + ShellQuote(line) + " /dev/null </dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  // Reads up to the end of the output before pclose, so that a long output cannot leave the
  // command stuck on a full pipe.
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int status = WEXITSTATUS(pclose(p));
  // A failed run comes back as text too, so the search in the calling test fails and its message
  // shows the status and the output.
  return status == 0 ? out : "exit " + std::to_string(status) + ": " + out;
}

// True if text holds a control character a terminal could act on. Newline and tab are let through,
// but a CR counts as raw.
bool Raw(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) return true;
    // C1 controls, U+0080 to U+009F, are the byte C2 followed by 80 to 9F in UTF-8. From C2 A0 on
    // the characters are no controls, so C2 alone proves nothing, and as the last byte it has no
    // successor to look at.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) return true;
  }
  return false;
}

}  // namespace

TEST_F(OptionsTest, AHostileNameReachesNoMessageRaw) {
  const std::string db = kHostile + ".pdb";
  ASSERT_EQ(RunQuorva(dir, {"create", db, kHostile + ":TEXT"}).status, 0);
  // A hundred x bytes are no database, so info and add must fail on this file and name it.
  WriteFileBytes(dir / (kHostile + "junk.pdb"), std::vector<unsigned char>(100, 'x'));
  const std::string junk = kHostile + "junk.pdb";
  const std::vector<std::vector<std::string>> commands = {
      {"info", junk},
      {"dump", kHostile + "missing.pdb"},
      {"create", db, "A:TEXT"},
      {"create", kHostile, "A:TEXT"},
      {"create", db, "A:" + kHostile},
      {"add", junk, "x"},
      {"set", db, "9", "x"},
      {"delete", db, "9"},
      {"export", "--output", kHostile + "/x.csv", db},
      {"export", "--format", kHostile, db},
      {"import", db, kHostile + ".csv"},
      {"list", kHostile},
      {"find", "--field", kHostile + "x", db, "a"},
      {"find", "f/t.pdb", "--" + kHostile},
      {"stats", db, kHostile},
      {"stats", db, kHostile + "x"},
      {"sql", "f", "SELECT * FROM \"" + kHostile + "\""},
      {"sql", "f", "SELECT `" + kHostile + "` FROM t"},
      {kHostile},
      {"--" + kHostile},
  };
  // Each command fails for its own reason, such as a file that already exists, an unknown type or
  // field, a missing folder or an unknown subcommand, and each has to quote the hostile name in
  // its message.
  for (const std::vector<std::string>& args : commands) {
    QuorvaResult r = RunQuorva(dir, args);
    EXPECT_NE(r.status, 0) << args[0] << " " << args[1];
    EXPECT_NE(r.err, "") << args[0];
    EXPECT_FALSE(Raw(r.err)) << args[0] << ": " << r.err;
    // Without this a message that left the name out would pass the check above. The expected text
    // stops before the equals sign because, in the option cases, what follows it is the option's
    // value and is not part of the name shown.
    EXPECT_NE(r.err.find("\\x1b]52;c;aGk"), std::string::npos) << args[0] << ": " << r.err;
  }
}

// To a pipe or a file, export and sql --csv write the bytes as stored; to a
// terminal, their control characters escaped.
TEST_F(OptionsTest, DataReachesATerminalEscapedAndAPipeAsStored) {
  ASSERT_EQ(RunQuorva(dir, {"add", "f/t.pdb", "a" + kHostile + "z", "1"}).status, 0);
  const std::vector<std::vector<std::string>> commands = {
      {"export", "f/t.pdb"}, {"sql", "--csv", "f", "SELECT Name FROM t"}, {"dump", "f/t.pdb"}};
  for (const std::vector<std::string>& args : commands) {
    QuorvaResult piped = RunQuorva(dir, args);
    ASSERT_EQ(piped.status, 0) << args[0];
    // dump is held only to the terminal check below; the bytes as stored are asked of export and
    // sql --csv.
    if (args[0] != "dump") {
      EXPECT_NE(piped.out.find("a" + kHostile + "z"), std::string::npos) << args[0];
    }

    const std::string out = OnATerminal(dir, args);
    // The two bytes C2 9B are one character, U+009B, and appear as the single escape \x9b, not as
    // one escape for each byte.
    EXPECT_NE(out.find("a" + std::string("E\\x1b]52;c;aGk=\\x07\\x9b")), std::string::npos) << args[0] << ": " << out;
    // Finding the escaped form is not enough, since the raw bytes could stand elsewhere in the
    // output; ESC and BEL must be absent from all of it.
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << args[0];
    EXPECT_EQ(out.find('\x07'), std::string::npos) << args[0];
  }
}

// A lone CR moves a terminal's cursor back to the start of the line, where
// what follows overwrites what the line showed: to a terminal it is shown
// escaped, while the CR LF that ends a CSV row stays a line break.
TEST_F(OptionsTest, ALoneCarriageReturnReachesATerminalEscaped) {
  testing_pdb::PdbBuilder b;
  b.name = "cr";
  b.fields = {{PDB_TEXT, "Memo", 32765, 0}, {PDB_TEXT, "Note", 32765, 0}};
  // Putting the texts straight into the file stores the CRs exactly as written here: between
  // words, at the end of a value, at its start, and as part of a CR LF.
  b.records = {testing_pdb::Record({testing_pdb::Text("pay alice 100\rpay mallory"), testing_pdb::Text("ends\r")}),
               testing_pdb::Record({testing_pdb::Text("\rstarts"), testing_pdb::Text("two\r\nlines")})};
  std::filesystem::create_directories(dir / "g");
  WriteFileBytes(dir / "g/cr.pdb", b.Build());
  const std::vector<std::vector<std::string>> commands = {
      {"export", "g/cr.pdb"}, {"sql", "--csv", "g", "SELECT Memo, Note FROM cr"}};
  for (const std::vector<std::string>& args : commands) {
    const std::string out = OnATerminal(dir, args);
    // The first three are lone CRs and must show as \x0d. The CR after two belongs to a CR LF
    // inside the value and must stay a real one.
    for (const char* shown : {"pay alice 100\\x0dpay mallory", "ends\\x0d", "\\x0dstarts", "two\r"}) {
      EXPECT_NE(out.find(shown), std::string::npos) << args[0] << ": " << shown << " in " << out;
    }
    // The terminal itself writes each LF as CR LF: a CR goes before one or
    // the other of them, never before what a line shows.
    for (size_t at = out.find('\r'); at != std::string::npos; at = out.find('\r', at + 1)) {
      // A CR LF in the output arrives as CR CR LF: the first CR is followed by a CR and the second
      // by an LF, and both pass. A raw CR in "pay alice 100" would be followed by the p of pay and
      // fail, as would one at the very end.
      EXPECT_TRUE(at + 1 < out.size() && (out[at + 1] == '\r' || out[at + 1] == '\n'))
          << args[0] << ": a CR at byte " << at << " of " << out;
    }
    // To a pipe, the bytes as stored.
    const QuorvaResult piped = RunQuorva(dir, args);
    // The same command without a terminal must give the lone CR unchanged, so that the exported
    // data can be read back as it was stored.
    EXPECT_NE(piped.out.find("pay alice 100\rpay mallory"), std::string::npos) << args[0];
  }
}

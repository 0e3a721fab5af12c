// The bash completion, driven as bash drives it: COMP_WORDS and COMP_CWORD
// set, the function called, COMPREPLY read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "cli/cli_internal.h"
#include "quorva_run.h"
#include "support/temp_dir.h"

namespace {

using Words = std::set<std::string>;

// Runs the completion script in a real bash and compares the candidates it offers with expected
// sets, so their order does not matter. SetUp fills a work folder with one real database and some
// decoy files, and Complete turns a command line into a bash call made from that folder. A second
// check reads the subcommand names from the program's table, its help text and the script, and
// requires the three to agree.
class CompletionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir / "work/sub");
    // A real database, because its field names must be offered. "Unit Price" has a space to test
    // quoting.
    ASSERT_EQ(RunQuorva(dir, {"create", "work/Books.pdb", "Title:TEXT", "Unit Price:NUMBER", "Done:TRUE/FALSE"}).status,
              0);
    // Only the names of these files matter, so one byte each is enough. Other.PDB checks that the
    // extension matches in capitals too.
    for (const char* name : {"work/Other.PDB", "work/notes.txt", "work/src.db"}) WriteFileBytes(dir / name, {'x'});
  }

  // The candidates for words[cword] (the last when cword < 0); words[0]
  // stands for the program.
  Words Complete(std::vector<std::string> words, int cword = -1) {
    words[0] = QUORVA_BINARY_PATH;
    if (cword < 0) cword = static_cast<int>(words.size()) - 1;
    // The underscore after the script text becomes $0, the completion file $1 and cword $2. After
    // shift 2 only the words remain, and they become COMP_WORDS. Changing into the work folder
    // makes file candidates relative, and the state folder keeps the run out of the user's own.
    std::string cmd = "cd " + ShellQuote(dir / "work") + " && XDG_STATE_HOME=" + ShellQuote(dir / "state") +
                      " bash -c 'source \"$1\"; COMP_CWORD=$2; shift 2; COMP_WORDS=(\"$@\"); _quorva; "
                      "printf \"%s\\n\" \"${COMPREPLY[@]}\"' _ " +
                      ShellQuote(std::string(QUORVA_SOURCE_DIR) + "/completion/quorva.bash") + " " +
                      std::to_string(cword);
    // Quoting keeps an empty word as an argument of its own. Completion after a space depends on
    // it.
    for (const std::string& w : words) cmd += " " + ShellQuote(w);
    Words found;
    FILE* p = popen(cmd.c_str(), "r");
    char line[4096];
    while (fgets(line, sizeof line, p)) {
      std::string s(line);
      if (!s.empty() && s.back() == '\n') s.pop_back();
      // With no candidates printf still prints one empty line. Skipping it makes that case an
      // empty set.
      if (!s.empty()) found.insert(s);
    }
    EXPECT_EQ(pclose(p), 0);
    return found;
  }

  TempDir dir;
};

TEST_F(CompletionTest, SubcommandsOptionsFilesAndFields) {
  const Words fields = {"Title", "Unit\\ Price", "Done"};
  const Words pdbs = {"Books.pdb", "Other.PDB", "sub"};
  struct Case {
    std::vector<std::string> words;
    Words expected;
    int cword = -1;
  } cases[] = {
      {{"q", ""},
       {"add", "counts", "create", "delete", "dump", "export", "find", "import", "info", "list", "set", "sql", "stats",
        "sub"}},
      {{"q", "st"}, {"stats"}},
      {{"q", "-"}, {"--help", "--version", "--no-mouse", "--dpi"}},
      {{"q", "--no-mouse", ""}, {"sub"}},
      {{"q", "info", ""}, pdbs},
      {{"q", "info", "Books.pdb", ""}, {}},
      {{"q", "info", "-"}, {"--json"}},
      {{"q", "dump", "-"}, {"--digits", "--json", "--match", "--field", "--case", "--begin", "--word", "--exact"}},
      {{"q", "dump", "--match", ""}, {}},
      {{"q", "dump", "--match", "cat", ""}, pdbs},
      {{"q", "dump", "--match", "cat", "--field", "", "Books.pdb"}, fields, 5},
      {{"q", "dump", "--digits", ""}, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
      {{"q", "dump", "--digits", "3", ""}, pdbs},
      {{"q", "create", "--force", ""}, pdbs},
      {{"q", "create", "-"}, {"--force", "--like"}},
      {{"q", "create", "--like", ""}, pdbs},
      {{"q", "create", "New.pdb", "Born", ":", "DA"}, {"DATE", "DATE/TIME"}},
      {{"q", "create", "New.pdb", "Born", ":", "T"}, {"TEXT", "TIME", "TIMESTAMP", "TRUE/FALSE"}},
      {{"q", "add", "Books.pdb", ""}, {}},
      {{"q", "set", "B"}, {"Books.pdb"}},
      {{"q", "export", "-"}, {"--format", "--output", "--force"}},
      {{"q", "export", "--format", ""}, {"csv", "tsv", "jsonl", "sqlite"}},
      {{"q", "export", "--output", "n"}, {"notes.txt"}},
      {{"q", "export", "--format", "csv", "--output", "out.csv", ""}, pdbs},
      {{"q", "import", ""}, pdbs},
      {{"q", "import", "Books.pdb", ""}, {"Books.pdb", "Other.PDB", "notes.txt", "src.db", "sub"}},
      {{"q", "import", "Books.pdb", "s"}, {"src.db", "sub"}},
      {{"q", "import", "-"}, {"--format", "--no-header", "--table"}},
      {{"q", "list", ""}, {"sub"}},
      {{"q", "list", "-"}, {"--json"}},
      {{"q", "find", ""}, pdbs},
      {{"q", "find", "-"}, {"--field", "--case", "--begin", "--word", "--digits", "--json"}},
      {{"q", "find", "Books.pdb", "--field", ""}, fields},
      // The database may follow the option being completed.
      {{"q", "find", "--field", "U", "Books.pdb", "text"}, {"Unit\\ Price"}, 3},
      {{"q", "find", "--case", "--field", "", "Books.pdb"}, fields, 4},
      {{"q", "find", "--field", ""}, {}},
      // stats takes fields of numbers only.
      {{"q", "stats", "Books.pdb", ""}, {"Unit\\ Price"}},
      {{"q", "stats", "Books.pdb", "D"}, {}},
      {{"q", "stats", "--digits", "2", "Books.pdb", "U"}, {"Unit\\ Price"}},
      {{"q", "stats", "Books.pdb", "Title", ""}, {}},
      {{"q", "stats", "missing.pdb", ""}, {}},
      {{"q", "stats", "-"}, {"--digits", "--json"}},
      // counts takes any field, as FIELD and after --field.
      {{"q", "counts", ""}, pdbs},
      {{"q", "counts", "Books.pdb", ""}, fields},
      {{"q", "counts", "--match", "x", "Books.pdb", "D"}, {"Done"}},
      {{"q", "counts", "Books.pdb", "Title", "--field", "U"}, {"Unit\\ Price"}},
      {{"q", "counts", "Books.pdb", "Title", ""}, {}},
      {{"q", "sql", ""}, {"sub"}},
      {{"q", "sql", "-"}, {"--csv", "--json", "--write"}},
      {{"q", "frob", ""}, {}},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& w : c.words) line += "[" + w + "]";
    EXPECT_EQ(Complete(c.words, c.cword), c.expected) << line;
  }
}

// The one table of subcommands is what the program runs, what --help lists
// and what the completion offers: a subcommand added to one and not the
// others fails here.
TEST_F(CompletionTest, SubcommandTableAgreesWithHelpAndCompletion) {
  Words table;
  for (const cli::Subcommand& s : cli::Subcommands()) table.insert(s.name);

  const std::string help = RunQuorva(dir, {"--help"}).out;
  Words listed;
  // Matches a usage line at the start of the text or after a line break. Only lowercase letters
  // count as a name, so lines such as "quorva --help" are passed over.
  const std::regex usageLine(R"((?:Usage:|\n) +quorva ([a-z]+))");
  for (std::sregex_iterator it(help.begin(), help.end(), usageLine), end; it != end; ++it) listed.insert((*it)[1]);
  EXPECT_EQ(listed, table);

  std::ifstream script(std::string(QUORVA_SOURCE_DIR) + "/completion/quorva.bash");
  std::stringstream text;
  text << script.rdbuf();
  std::smatch m;
  // The match object keeps iterators into this string, so it must outlive m.
  const std::string bash = text.str();
  // Stops the test if the script no longer has this assignment, since the list below is read from
  // the captured group.
  ASSERT_TRUE(std::regex_search(bash, m, std::regex("local subcommands='([^']*)'")));
  Words offered;
  std::istringstream words(m[1].str());
  for (std::string w; words >> w;) offered.insert(w);
  EXPECT_EQ(offered, table);

  // Each runs: with no arguments it speaks as itself, not as an unknown word.
  for (const std::string& name : table) {
    QuorvaResult run = RunQuorva(dir, {name, "--no-such-option-here"});
    EXPECT_NE(run.err.find("quorva: " + name + ": "), std::string::npos) << name << ": " << run.err;
  }
}

// Each subcommand's help, its option reader, the completion and the manual
// speak of the same options: those of the subcommand's table.
TEST_F(CompletionTest, EachSubcommandsHelpReaderCompletionAndManualShareItsOptions) {
  std::ifstream manual(std::string(QUORVA_SOURCE_DIR) + "/docs/quorva.1");
  std::stringstream page;
  page << manual.rdbuf();
  const std::string man = page.str();
  for (const cli::Subcommand& s : cli::Subcommands()) {
    const std::string name = s.name;
    QuorvaResult help = RunQuorva(dir, {name, "--help"});
    EXPECT_EQ(help.status, 0) << name;
    EXPECT_EQ(help.out.rfind("Usage: quorva " + name + " ", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "") << name;
    // -h first, and --help anywhere before "--", give the same.
    EXPECT_EQ(RunQuorva(dir, {name, "-h"}).out, help.out) << name;
    EXPECT_EQ(RunQuorva(dir, {name, "x.pdb", "--help"}).out, help.out) << name;

    // The manual's entries for it: from each of its headings to the next entry.
    std::string entries;
    for (size_t at = man.find(".BI \"quorva " + name + " "); at != std::string::npos;
         at = man.find(".BI \"quorva " + name + " ", at + 1)) {
      entries += man.substr(at, man.find("\n.TP\n", at) - at);
    }
    EXPECT_NE(entries, "") << name << " has no entry in the manual";

    Words table, forms;
    for (const cli::OptionHelp& o : s.options) {
      table.insert(o.name);
      const std::string shown = std::string(o.name) + (o.value ? " " + std::string(o.value) : "");
      EXPECT_NE(help.out.find("\n  " + shown + " "), std::string::npos) << name << " --help lacks " << shown;
      std::string escaped;
      for (char c : std::string(o.name)) escaped += c == '-' ? "\\-" : std::string(1, c);
      EXPECT_NE(entries.find(escaped), std::string::npos) << "the manual's " << name << " lacks " << o.name;
      // The reader takes it: any complaint is about something else.
      QuorvaResult run = RunQuorva(dir, o.value ? std::vector<std::string>{name, o.name, "1"}
                                                : std::vector<std::string>{name, o.name});
      EXPECT_EQ(run.err.find("unknown option"), std::string::npos) << name << " " << o.name << ": " << run.err;
    }
    const std::regex option(R"(--[a-z-]+)");
    const std::string text = s.forms;
    for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it) forms.insert(it->str());
    for (const std::string& o : forms) EXPECT_EQ(table.count(o), 1u) << name << "'s usage names " << o;
    Words offered = Complete({"q", name, "--"});
    EXPECT_EQ(offered, table) << name;
  }
}

}  // namespace

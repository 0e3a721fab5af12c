// docs/quorva.1: it names every subcommand --help lists, formats without a
// warning, and cmake --install puts it (and the bash completion) beside the
// program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "quorva_run.h"

namespace {

// Checks the manual page against what the program prints about itself, lets groff judge its
// markup, and installs the build tree under a scratch prefix to see where the files land. ReadText
// returns an empty string for a file it cannot open, so a missing page stops the first test at its
// search for the SUBCOMMANDS heading. The groff test is skipped where groff is not installed.
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

const std::string kPage = std::string(QUORVA_SOURCE_DIR) + "/docs/quorva.1";

}  // namespace

TEST(ManPage, DescribesEverySubcommandTheHelpLists) {
  TempDir dir;
  QuorvaResult help = RunQuorva(dir, {"--help"});
  ASSERT_EQ(help.status, 0);
  std::set<std::string> listed;
  // Takes the word after "quorva " in lower-case letters; "quorva --help" does not match, and the
  // set folds repeated mentions into one.
  const std::regex subcommand(R"(quorva ([a-z]+)\b)");
  for (std::sregex_iterator it(help.out.begin(), help.out.end(), subcommand), end; it != end; ++it) {
    listed.insert((*it)[1]);
  }
  // Without this floor, help text the pattern no longer fits would leave the loop below with
  // nothing to check, and the test would pass.
  ASSERT_GE(listed.size(), 9u) << help.out;

  const std::string page = ReadText(kPage);
  const size_t from = page.find("\n.SH SUBCOMMANDS\n");
  ASSERT_NE(from, std::string::npos);
  // The search starts at from + 1 so that it does not find this same heading again. When no
  // heading follows, npos - from is still longer than what is left, and substr takes the rest of
  // the page.
  const std::string section = page.substr(from, page.find("\n.SH ", from + 1) - from);
  for (const std::string& name : listed) {
    // The blank after the name keeps a longer name that begins the same way from counting as this
    // one's entry.
    EXPECT_NE(section.find(".BI \"quorva " + name + " "), std::string::npos)
        << name << " has no entry under SUBCOMMANDS";
    EXPECT_NE(page.find("\n.B quorva " + name + "\n"), std::string::npos) << name << " is not in the SYNOPSIS";
  }
  // roff source writes a literal dash as \-, so the text looked for is \-\-help.
  for (const char* option : {"\\-\\-help", "\\-\\-version"}) EXPECT_NE(page.find(option), std::string::npos);
}

TEST(ManPage, FormatsWithoutWarnings) {
  if (std::system("command -v groff >/dev/null") != 0) GTEST_SKIP() << "groff is not installed";
  TempDir dir;
  // -ww turns on all warnings and -z drops the formatted page, so what lands in the file is
  // diagnostics alone.
  const std::string cmd = "groff -man -Tutf8 -ww -z " + ShellQuote(kPage) + " 2>" + ShellQuote(dir / "warnings");
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  // groff can warn and still exit with 0, so the status by itself would not show a warning.
  EXPECT_EQ(ReadText(dir / "warnings"), "");
}

TEST(ManPage, InstallPutsTheProgramAndThePageInPlace) {
  TempDir dir;
  // cmake --install wants the build tree, which is taken to be the folder the binary lies in.
  const std::string build = std::filesystem::path(QUORVA_BINARY_PATH).parent_path();
  const std::string cmd =
      "cmake --install " + ShellQuote(build) + " --prefix " + ShellQuote(dir / "usr") + " >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "usr/bin/quorva"));
  EXPECT_EQ(ReadText(dir / "usr/share/man/man1/quorva.1"), ReadText(kPage));
  // Named after the command, where bash-completion loads it from on first use.
  EXPECT_EQ(ReadText(dir / "usr/share/bash-completion/completions/quorva"),
            ReadText(std::string(QUORVA_SOURCE_DIR) + "/completion/quorva.bash"));
}

// The examples of README.md and docs/quorva.1, read from the files as they
// stand and run against the examples that examples/make-examples makes: each
// command must print what its example shows. An example is a block that reads
// as a shell session of quorva: "$ quorva ..." first, then "$ command" ("> "
// continues it) and its output (standard output and standard error together).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "quorva_run.h"

namespace {

struct Step {
  std::string command;
  std::string output;
};

struct Example {
  std::string where;  // file and line, for messages
  std::vector<Step> steps;
};

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The text a man page line stands for, for the escapes the page uses.
std::string Unescaped(const std::string& line) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\' || i + 1 == line.size()) {
      out += line[i];
      continue;
    }
    const char c = line[++i];
    if (c == '-') {
      out += '-';
    } else if (c == 'e') {
      out += '\\';
    } else if (c == 't') {
      out += '\t';
    } else if (c == '&') {
    } else if (c == '(' && i + 2 < line.size()) {
      const std::string name = line.substr(i + 1, 2);
      out += name == "aq" ? "'" : name == "dq" ? "\"" : "?" + name;
      i += 2;
    } else {
      out += '\\';
      out += c;
    }
  }
  return out;
}

// A block's lines into steps; none when it is no session.
std::vector<Step> Session(const std::vector<std::string>& block) {
  std::vector<Step> steps;
  // A session of this program (sqlite3 and Python may join it).
  if (block.empty() || block[0].rfind("$ quorva ", 0) != 0) return steps;
  for (const std::string& line : block) {
    if (line.rfind("$ ", 0) == 0) {
      steps.push_back({line.substr(2), ""});
    } else if (line.rfind("> ", 0) == 0 && steps.back().output.empty()) {
      steps.back().command += "\n" + line.substr(2);
    } else {
      steps.back().output += line + "\n";
    }
  }
  return steps;
}

std::vector<Example> ReadmeExamples() {
  const std::vector<std::string> lines = Lines(std::string(QUORVA_SOURCE_DIR) + "/README.md");
  std::vector<Example> found;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("```", 0) != 0) continue;
    const size_t start = ++i;
    std::vector<std::string> block;
    for (; i < lines.size() && lines[i].rfind("```", 0) != 0; ++i) block.push_back(lines[i]);
    std::vector<Step> steps = Session(block);
    if (!steps.empty()) found.push_back({"README.md:" + std::to_string(start + 1), steps});
  }
  return found;
}

std::vector<Example> ManPageExamples() {
  const std::vector<std::string> lines = Lines(std::string(QUORVA_SOURCE_DIR) + "/docs/quorva.1");
  std::vector<Example> found;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != ".nf") continue;
    const size_t start = ++i;
    std::vector<std::string> block;
    for (; i < lines.size() && lines[i] != ".fi"; ++i) {
      if (lines[i].rfind(".", 0) != 0) block.push_back(Unescaped(lines[i]));
    }
    std::vector<Step> steps = Session(block);
    if (!steps.empty()) found.push_back({"docs/quorva.1:" + std::to_string(start + 1), steps});
  }
  return found;
}

// Runs each example in a home of its own whose ~/Documents holds the examples
// (the current folder too), with quorva and the SQLite module installed in
// ~/.local as the README's set-up installs them, and the system's python3
// first (its sqlite3 module loads extensions; a self-built one may not).
void RunExamples(const std::vector<Example>& examples) {
  for (const Example& example : examples) {
    TempDir dir;
    const std::string home = dir / "home";
    const std::string documents = home + "/Documents";
    std::filesystem::create_directories(home + "/.local/bin");
    std::filesystem::create_directories(home + "/.local/lib/quorva");
    std::filesystem::create_symlink(QUORVA_BINARY_PATH, home + "/.local/bin/quorva");
    std::filesystem::create_symlink(QUORVA_SQLITE_EXTENSION, home + "/.local/lib/quorva/libquorva.so");
    const std::string make = ShellQuote(std::string(QUORVA_SOURCE_DIR) + "/examples/make-examples") + " " +
                             ShellQuote(QUORVA_BINARY_PATH) + " " + ShellQuote(documents) + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(make.c_str()), 0) << example.where;
    const std::string env = "env -u QUORVA_DOCUMENTS -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME LC_ALL=C HOME=" +
                            ShellQuote(home) + " PATH=" + ShellQuote(home + "/.local/bin") + ":/usr/bin:\"$PATH\"";
    for (const Step& step : example.steps) {
      // sqlite3 and Python are built without the sanitizer a test build's module has.
      const std::string preload = QUORVA_SQLITE_PRELOAD;
      const bool loads = step.command.rfind("sqlite3 ", 0) == 0 || step.command.rfind("python3 ", 0) == 0;
      const std::string runtime = loads && !preload.empty() ? " ASAN_OPTIONS=detect_leaks=0 LD_PRELOAD=" + ShellQuote(preload) : "";
      const std::string cmd =
          "cd " + ShellQuote(documents) + " && " + env + runtime + " bash -c " + ShellQuote(step.command) + " 2>&1";
      std::string out;
      FILE* p = popen(cmd.c_str(), "r");
      char buf[4096];
      for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
      const int status = WEXITSTATUS(pclose(p));
      EXPECT_EQ(out, step.output) << example.where << ": $ " << step.command;
      // An example that shows no message shows a command that succeeds.
      if (step.output.find("quorva: ") == std::string::npos) {
        EXPECT_EQ(status, 0) << example.where << ": $ " << step.command;
      }
    }
  }
}

TEST(Examples, EveryExampleOfTheReadmeRunsAsShown) {
  const std::vector<Example> examples = ReadmeExamples();
  ASSERT_GE(examples.size(), 1u);
  RunExamples(examples);
}

// What a newcomer reads first: the README stays short.
TEST(Examples, TheReadmeIsShort) {
  EXPECT_LE(std::filesystem::file_size(std::string(QUORVA_SOURCE_DIR) + "/README.md"), 10u * 1024);
}

TEST(Examples, EveryExampleOfTheManualRunsAsShown) {
  const std::vector<Example> examples = ManPageExamples();
  ASSERT_GE(examples.size(), 2u);
  RunExamples(examples);
}

}  // namespace

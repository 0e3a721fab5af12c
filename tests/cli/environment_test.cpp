// The real program in the world a script, a cron job or a supervisor gives
// it: closed standard descriptors, special files as output, limits on file
// size, descriptors and memory, odd state folders, and a record of 2.2 GB.
// Whatever it meets, a command that fails changes nothing and leaves
// nothing, and one that succeeds says so.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "engine/pdb_database.h"
#include "platform/core/device.h"
#include "quorva_run.h"

namespace {

using Bytes = std::vector<unsigned char>;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

struct Outcome {
  int status = -1;  // the shell's $? of the command: 128 + N when killed by signal N
  std::string err;
  long maxRssKb = 0;
};

// What a command is and what it does when it succeeds.
enum class Kind {
  kChange,   // changes t.pdb to `records` records
  kRefused,  // bad input: exit 1 and t.pdb as it was, whatever the world
  kRead,     // reads t.pdb, writes to standard output
  kExport,   // writes OUT (csv, jsonl) from t.pdb
  kSqlite,   // writes the SQLite database OUT
};

struct Command {
  const char* name;
  std::vector<std::string> args;  // "OUT": the output the environment chooses
  Kind kind;
  int records = 0;  // kChange: the records afterwards
};

constexpr int kRecords = 3000;

const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"add", {"add", "t.pdb", "x", "1"}, Kind::kChange, kRecords + 1},
      {"add of a value refused", {"add", "t.pdb", "x", "notanumber"}, Kind::kRefused},
      {"set", {"set", "t.pdb", "1", "y", "2"}, Kind::kChange, kRecords},
      {"set of a missing record", {"set", "t.pdb", "99999", "y", "2"}, Kind::kRefused},
      {"delete", {"delete", "t.pdb", "2"}, Kind::kChange, kRecords - 1},
      {"delete of a missing record", {"delete", "t.pdb", "99999"}, Kind::kRefused},
      {"import", {"import", "t.pdb", "rows.csv"}, Kind::kChange, kRecords + 2},
      {"sql --write", {"sql", "--write", ".", "UPDATE t SET N = 5 WHERE rowid = 1"}, Kind::kChange, kRecords},
      {"dump", {"dump", "t.pdb"}, Kind::kRead},
      {"export csv", {"export", "--output", "OUT", "t.pdb"}, Kind::kExport},
      {"export jsonl", {"export", "--format", "jsonl", "--output", "OUT", "t.pdb"}, Kind::kExport},
      {"export sqlite", {"export", "--format", "sqlite", "--output", "OUT", "t.pdb"}, Kind::kSqlite},
  };
  return commands;
}

// Where the command runs: shell lines before it, redirections of it, the
// output exports write, and what must hold afterwards.
struct Environment {
  const char* name;
  std::string setup;
  std::string redirect;
  std::string output;  // "" : out.csv, or out.db for SQLite
  std::string stateHome = "state";
  // The exit status expected of the command.
  std::function<int(const Command&)> expect;
  // What a failure's message says (when standard error is kept).
  std::string says;
  bool keepsErr = true;
  std::string wrap;  // a program the command runs under (strace), given the journal's path
};

int Usual(const Command& c) { return c.kind == Kind::kRefused ? 1 : 0; }

bool HaveStrace() { return std::system("strace -V > /dev/null 2>&1") == 0; }

class Environments : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir / "home");
    // A table of about 200 KB: more than the file-size limit below.
    std::string csv = "Name,N\n";
    for (int i = 0; i < kRecords; ++i)
      csv += "a book of a long enough title for the limits " + std::to_string(i) + "," + std::to_string(i) + "\n";
    WriteFileBytes(dir / "seed.csv", Bytes(csv.begin(), csv.end()));
    ASSERT_EQ(Sh("\"$Q\" create t.pdb Name:TEXT N:NUMBER && \"$Q\" import t.pdb seed.csv").status, 0);
    std::filesystem::remove(dir / "seed.csv");
    const std::string rows = "Name,N\nnew one,1\nnew two,2\n";
    WriteFileBytes(dir / "rows.csv", Bytes(rows.begin(), rows.end()));
    table = ReadFileBytes(dir / "t.pdb");
  }

  // Runs script with sh in the scratch folder, $Q the program, its state
  // folder stateHome ("state": the folder's own state/, absolute) and HOME
  // the folder's home/.
  Outcome Sh(const std::string& script, std::string stateHome = "state") {
    if (stateHome == "state") stateHome = dir / "state";
    const std::string errFile = dir / "stderr";
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir.path().c_str()) != 0) _exit(126);
      setenv("Q", QUORVA_BINARY_PATH, 1);
      setenv("HOME", (dir / "home").c_str(), 1);
      setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
      setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int out = open("/dev/null", O_WRONLY);
      if (err < 0 || out < 0 || dup2(err, 2) < 0 || dup2(out, 1) < 0) _exit(126);
      close(err);
      close(out);
      execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    Outcome out;
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    out.err = Text(ReadFileBytes(errFile));
    out.maxRssKb = usage.ru_maxrss;
    return out;
  }

  // The program with args, its output to out (OUT in args), under env.
  Outcome Run(const Environment& env, const Command& c, const std::string& out) {
    // A wrapper is given the journal's path last: the database's inode names it.
    std::string line = (env.wrap.empty() ? "" : env.wrap + " " + ShellQuote(JournalOf(dir / "t.pdb"))) + " \"$Q\"";
    for (const std::string& a : c.args) line += " " + ShellQuote(a == "OUT" ? out : a);
    // The exit status of the program, not of what the shell does after it.
    const std::string err = env.keepsErr ? " 2>stderr.q" : "";
    return Sh(env.setup + "\n" + line + err + " " + env.redirect + "; rc=$?\n" + after + "\nexit $rc", env.stateHome);
  }

  // Temporary files any writer might leave: beside the table and its
  // output, and in every state folder.
  std::vector<std::string> LeftBehind() const {
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
      const std::string name = e.path().filename().string();
      if (name.starts_with("TempQuorva") || name.ends_with(".quorva-new") || name.ends_with("-journal") ||
          name.ends_with(".spool")) {
        left.push_back(e.path().string());
      }
    }
    return left;
  }

  // Where a change to the database at path keeps its journal.
  std::string JournalOf(const std::string& path) const {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return dir /
           ("state/quorva/TempQuorvaFile-" + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino) + ".journal");
  }

  WORD RecordsOf(const std::string& path) {
    platform::Device device(dir.path(), dir / "state/quorva");
    platform::ScopedDevice scope(device);
    CPDBDatabase db;
    return db.OpenDatabase(CString::FromHostName(path), CFile::modeRead) ? db.GetRecordCount() : 0;
  }

  TempDir dir;
  Bytes table;
  std::string after;  // shell lines after the command, before the exit
};

TEST_F(Environments, EveryCommandInEveryWorldChangesAllOrNothing) {
  const std::string precious = "precious line\n";
  const std::string openFolder = dir / "open";
  const std::vector<Environment> environments = {
      {"standard input closed", "", "<&-", "", "state", Usual, ""},
      {"standard output closed", "", ">&-", "", "state", Usual, ""},
      {"standard error closed", "", "2>&-", "", "state", Usual, "", false},
      {"all three closed", "", "<&- >&- 2>&-", "", "state", Usual, "", false},
      {"standard output a full disk", "", ">/dev/full", "", "state",
       [](const Command& c) { return c.kind == Kind::kRead ? 1 : Usual(c); }, "cannot write the output"},
      {"--output /dev/stdout, standard output appended to a file", "printf '" + precious + "' > log.txt", ">> log.txt",
       "/dev/stdout", "state", [](const Command& c) { return c.kind == Kind::kSqlite ? 1 : Usual(c); }, ""},
      {"--output a FIFO with a reader", "mkfifo fifo; cat fifo > fifo.out &", "", "fifo", "state",
       [](const Command& c) { return c.kind == Kind::kSqlite ? 1 : Usual(c); }, "not a regular file but a FIFO"},
      {"--output /dev/null", "", "", "/dev/null", "state",
       [](const Command& c) { return c.kind == Kind::kSqlite ? 1 : Usual(c); }, "not a regular file"},
      {"ulimit -f 100 (100 KB)", "ulimit -f 100", "", "", "state",
       [](const Command& c) { return c.kind == Kind::kRead ? 0 : 1; }, "ulimit -f"},
      // The sanitizers need descriptors of their own to check memory: the
      // limit itself only runs unsanitized, the same failure (the journal
      // cannot be opened) under strace everywhere.
      {"ulimit -n 5", kSanitized ? "" : "ulimit -n 5", "", "", "state",
       [](const Command& c) { return kSanitized                ? Usual(c)
                                     : c.kind == Kind::kChange ? 1
                                                               : Usual(c); },
       "Too many open files"},
      // Readers take no lock and open no journal that is not there.
      {"no descriptor left for the journal", "", "", "", "state",
       [](const Command& c) { return c.kind == Kind::kChange || c.kind == Kind::kRefused ? 1 : 0; },
       "Too many open files", true,
       HaveStrace() ? "strace -f -o /dev/null -e trace=openat -e inject=openat:error=EMFILE -P" : ""},
      {"a relative XDG_STATE_HOME (ignored)", "", "", "", "relative", Usual, ""},
      {"XDG_STATE_HOME a folder all may write in", "mkdir -p open && chmod 1777 open", "", "", openFolder,
       [](const Command& c) { return c.kind == Kind::kChange || c.kind == Kind::kRefused ? 1 : 0; },
       "will not use the state folder"},
  };
  for (const Environment& env : environments) {
    if (std::string(env.name) == "no descriptor left for the journal" && env.wrap.empty()) {
      std::cout << "[ SKIPPED  ] " << env.name << ": strace is not installed\n";
      continue;
    }
    for (const Command& c : Commands()) {
      SCOPED_TRACE(std::string(env.name) + " x " + c.name);
      WriteFileBytes(dir / "t.pdb", table);
      for (const char* name : {"out.csv", "out.db", "log.txt", "fifo", "fifo.out", "stderr.q"}) {
        std::filesystem::remove(dir / name);
      }
      std::filesystem::remove_all(dir / "relative");
      std::filesystem::remove_all(dir / "open");
      const std::string out = !env.output.empty() ? env.output : c.kind == Kind::kSqlite ? "out.db" : "out.csv";
      // A FIFO's reader is let go whatever the command did with it.
      after = env.output == "fifo" ? "exec 3<>fifo; exec 3>&-; wait" : "";
      const Outcome r = Run(env, c, out);
      const std::string err = Text(ReadFileBytes(dir / "stderr.q"));
      const int expected = env.expect(c);
      EXPECT_EQ(r.status, expected) << err;
      const Bytes now = ReadFileBytes(dir / "t.pdb");
      if (r.status != 0 || c.kind != Kind::kChange) {
        EXPECT_TRUE(now == table) << "the table changed";
      } else {
        EXPECT_EQ(RecordsOf(dir / "t.pdb"), c.records);
      }
      EXPECT_EQ(LeftBehind(), std::vector<std::string>());
      if (env.keepsErr && r.status != 0) {
        EXPECT_TRUE(err.starts_with("quorva: ")) << err;
        if (c.kind != Kind::kRefused) {
          EXPECT_TRUE(Contains(err, env.says)) << err;
        }
      }
      if (!env.keepsErr) {
        EXPECT_EQ(err, "");
      }
      EXPECT_FALSE(Contains(err, "interrupted")) << err;
      if (r.status != 0 && env.output.empty()) {
        EXPECT_FALSE(std::filesystem::exists(dir / out)) << "half an output";
      }
      if (env.output == "/dev/stdout") {
        const std::string log = Text(ReadFileBytes(dir / "log.txt"));
        EXPECT_TRUE(log.starts_with(precious)) << log.substr(0, 80);
        if (c.kind == Kind::kExport) {
          EXPECT_TRUE(Contains(log, "a book of a long enough title for the limits 2999")) << log.size();
        }
      }
      if (env.output == "fifo" && c.kind == Kind::kExport) {
        EXPECT_TRUE(
            Contains(Text(ReadFileBytes(dir / "fifo.out")), "a book of a long enough title for the limits 2999"));
      }
      if (env.stateHome == "relative") {
        EXPECT_FALSE(std::filesystem::exists(dir / "relative")) << "a folder made relative to the working folder";
      }
      if (env.stateHome == openFolder) {
        EXPECT_FALSE(std::filesystem::exists(openFolder + "/quorva")) << "made in a folder then refused";
      }
    }
  }
}

// The export that the file-size limit cuts short leaves an SQLite database
// it adds to as it was, and a CSV it replaces as it was.
TEST_F(Environments, AFileSizeLimitLeavesEveryOutputAsItWas) {
  ASSERT_EQ(Sh("sqlite3 old.db 'create table keep(x); insert into keep values(7);' && echo old > old.csv").status, 0);
  const Bytes db = ReadFileBytes(dir / "old.db"), csv = ReadFileBytes(dir / "old.csv");
  for (const char* args : {"--format sqlite --output old.db t.pdb", "--output old.csv t.pdb"}) {
    SCOPED_TRACE(args);
    const Outcome r = Sh(std::string("ulimit -f 100; \"$Q\" export ") + args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(Contains(r.err, "ulimit -f")) << r.err;
    EXPECT_TRUE(ReadFileBytes(dir / "old.db") == db);
    EXPECT_TRUE(ReadFileBytes(dir / "old.csv") == csv);
  }
}

// A record that runs 2.2 GB to the end of the file (a damaged or foreign
// file) is read no further than its values can reach, on every read path.
TEST_F(Environments, AHugeRecordIsReadInBoundedMemory) {
  ASSERT_EQ(
      Sh("\"$Q\" create s.pdb Title:TEXT N:NUMBER && \"$Q\" add s.pdb Dune 1.5 && truncate -s 2200000000 s.pdb").status,
      0);
  // The sanitizers' own memory comes on top of the program's few MB.
  const long limitKb = kSanitized ? 200000 : 50000;
  const std::vector<std::pair<std::string, std::string>> reads = {
      {"dump s.pdb", "Dune"},
      {"export s.pdb", "Dune"},
      {"export --format tsv s.pdb", "Dune"},
      {"export --format jsonl s.pdb", "Dune"},
      {"export --format sqlite --output s.db s.pdb", ""},
      {"sql . 'SELECT Title, N FROM s'", "Dune"},
      {"find s.pdb Dune", "Dune"},
      {"stats s.pdb N", "1.5"},
      {"info s.pdb", "Title"},
  };
  // Under a 400 MB address-space limit too (the sanitizers reserve more than that).
  for (const char* limit : {"", "ulimit -v 400000; "}) {
    if (*limit && kSanitized) continue;
    for (const auto& [args, shows] : reads) {
      SCOPED_TRACE(limit + args);
      std::filesystem::remove(dir / "s.db");
      const Outcome r = Sh(std::string(limit) + "\"$Q\" " + args + " > out.txt");
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(Contains(Text(ReadFileBytes(dir / "out.txt")), shows));
      EXPECT_LT(r.maxRssKb, limitKb);
    }
  }
}

}  // namespace

// Another program changes a database while a subcommand reads it: every
// scan gives the whole of one file with exit 0, or stops with "FILE changed
// while it was being read" and exit 1; never rows of a mix, never blank rows.
// And a folder command names each database it cannot read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "engine/pdb_types.h"
#include "quorva_run.h"
#include "support/fault_file_system.h"
#include "support/pdb_builder.h"
#include "support/test_device.h"

using namespace testing_pdb;

namespace {

struct Result {
  int rc = -1;
  std::string out, err;
};

std::string FileText(const std::string& path) {
  const Bytes bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// text with every `from` written as `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
  return text;
}

// Runs the subcommand in this process (on the current device), its
// standard output and error caught in files of dir.
Result InProcess(const std::string& dir, std::vector<std::string> args) {
  std::fflush(stdout);
  std::fflush(stderr);
  const int savedOut = dup(1), savedErr = dup(2);
  const int out = open((dir + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err = open((dir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(out, 1);
  dup2(err, 2);
  close(out);
  close(err);
  args.insert(args.begin(), "quorva");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  Result run;
  run.rc = cli::Main(static_cast<int>(argv.size()), argv.data());
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(savedOut, 1);
  dup2(savedErr, 2);
  close(savedOut);
  close(savedErr);
  run.out = FileText(dir + "/out");
  run.err = FileText(dir + "/err");
  return run;
}

// 300 records of 256-character texts and two numbers: more of the file's
// read pages than it keeps. `mark` tells the two versions apart at the same
// size and layout.
Bytes Table(char mark) {
  PdbBuilder b;
  b.name = "Scan";
  b.fields = {{PDB_TEXT, "Title", 32765, 0}, {PDB_LONG, "N"}, {PDB_DOUBLE, "X"}};
  for (int i = 0; i < 300; ++i) {
    char title[64];
    std::snprintf(title, sizeof title, "%c-%03d ", mark, i);
    const auto n = static_cast<unsigned>(i * (mark == 'o' ? 1 : 7));
    b.records.push_back(Record({Text(title + std::string(250, mark)), U32(n), Double(i + (mark == 'o' ? 0.5 : 0.25))}));
  }
  return b.Build();
}

struct Scan {
  const char* name;
  std::vector<std::string> args;  // FILE, DOCS and OUT stand for the paths
  bool toFile = false;           // the rows go to OUT
  bool folder = false;           // over DOCS: the folder's scan reads the file first
};

}  // namespace

TEST(ScanChange, EveryScanGivesOneWholeFileOrSaysItChanged) {
  const Bytes oldFile = Table('o'), newFile = Table('n');
  ASSERT_EQ(oldFile.size(), newFile.size());
  const Scan scans[] = {
      {"dump", {"dump", "FILE"}},
      {"dump --json", {"dump", "--json", "FILE"}},
      {"export csv", {"export", "FILE"}},
      {"export tsv", {"export", "--format", "tsv", "FILE"}},
      {"export jsonl to a file", {"export", "--format", "jsonl", "--output", "OUT", "FILE"}, true},
      {"export sqlite", {"export", "--format", "sqlite", "--output", "OUT", "FILE"}, true},
      {"find", {"find", "FILE", "-0"}},
      {"find FOLDER", {"find", "DOCS", "-0"}, false, true},
      {"stats", {"stats", "FILE", "X"}},
      {"dump --match", {"dump", "--match", "-0", "FILE"}},
      {"counts", {"counts", "FILE", "N"}},
      {"counts --match", {"counts", "--match", "-0", "--field", "Title", "FILE", "X"}},
      {"sql", {"sql", "DOCS", "SELECT * FROM Scan"}, false, true},
      {"sql with a rowid range", {"sql", "DOCS", "SELECT Title FROM Scan WHERE rowid > 100"}, false, true},
  };
  enum class Act { kTruncate, kRenameReplace, kRewriteInPlace, kAppend };
  const std::pair<Act, const char*> acts[] = {{Act::kTruncate, "truncate"},
                                              {Act::kRenameReplace, "rename-replace"},
                                              {Act::kRewriteInPlace, "rewrite in place"},
                                              {Act::kAppend, "append"}};
  for (const Scan& scan : scans) {
    // What the scan gives of each file left alone.
    std::string expected[2];
    for (int which = 0; which < 2; ++which) {
      TestDevice device;
      const std::string file = device.Documents("t.pdb"), out = device.Root("exported");
      WriteFileBytes(file, which ? newFile : oldFile);
      std::vector<std::string> args = scan.args;
      for (std::string& a : args) a = a == "FILE" ? file : a == "DOCS" ? device.Documents() : a == "OUT" ? out : a;
      const Result run = InProcess(device.Root(), args);
      ASSERT_EQ(run.rc, 0) << scan.name << ": " << run.err;
      expected[which] = Replaced(scan.toFile ? FileText(out) : run.out, device.Documents(), "DOCS");
    }
    ASSERT_NE(expected[0], expected[1]) << scan.name;
    for (const auto& [act, actName] : acts) {
      int refused = 0;
      for (int k = 0;; ++k) {
        FaultFileSystem faults(-1, false);
        TestDevice device(faults);
        const std::string file = device.Documents("t.pdb"), out = device.Root("exported");
        WriteFileBytes(file, oldFile);
        // An hour old: a rewrite of the same size within the clock's tick still shows.
        std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
        faults.ActAtRead(file, k, [&, act = act] {
          switch (act) {
            case Act::kTruncate: ASSERT_EQ(truncate(file.c_str(), static_cast<off_t>(oldFile.size() / 2)), 0); break;
            case Act::kRenameReplace:
              WriteFileBytes(file + ".new", newFile);
              ASSERT_EQ(std::rename((file + ".new").c_str(), file.c_str()), 0);
              break;
            case Act::kRewriteInPlace: WriteFileBytes(file, newFile); break;
            case Act::kAppend: {
              FILE* f = std::fopen(file.c_str(), "ab");
              std::fputs("appended by another program", f);
              std::fclose(f);
              break;
            }
          }
        });
        std::vector<std::string> args = scan.args;
        for (std::string& a : args) a = a == "FILE" ? file : a == "DOCS" ? device.Documents() : a == "OUT" ? out : a;
        const Result run = InProcess(device.Root(), args);
        if (faults.reads() <= k) break;  // the scan ended before the k-th read
        const std::string what = std::string(scan.name) + ", " + actName + " at read " + std::to_string(k);
        if (run.rc == 0) {
          const std::string got = Replaced(scan.toFile ? FileText(out) : run.out, device.Documents(), "DOCS");
          EXPECT_TRUE(got == expected[0] || (act != Act::kTruncate && got == expected[1])) << what << "\n" << got;
          EXPECT_EQ(run.err, "") << what;
          continue;
        }
        ++refused;
        // find's status for an error is its own; the others' is 1.
        if (args[0] != "find") {
          EXPECT_EQ(run.rc, 1) << what;
        }
        const std::string changed = file + " changed while it was being read";
        if (!scan.folder) {
          EXPECT_EQ(run.err, "quorva: " + args[0] + ": " + changed + "\n") << what;
        } else if (k == 0) {
          // The folder's scan read the header before the file was cut: what
          // the command then opens is the cut file, damaged as it now is.
          EXPECT_NE(run.err.find(file + ": "), std::string::npos) << what << "\n" << run.err;
        } else {
          // sql names the table it left out for it, then the statement's failure.
          EXPECT_NE(run.err.find(changed), std::string::npos) << what << "\n" << run.err;
        }
        if (scan.toFile) {
          EXPECT_FALSE(std::filesystem::exists(out)) << what;
        }
      }
      // The reader keeps the file it opened: a rename over it changes nothing read.
      if (act == Act::kRenameReplace) {
        EXPECT_EQ(refused, 0) << scan.name;
      } else {
        EXPECT_GT(refused, 0) << scan.name << ", " << actName;
      }
    }
  }
}

// A folder command never leaves a database out unsaid: one that cannot be
// read is named with the reason on stderr, the others are still listed,
// searched or queried, and the status is 1.
TEST(FolderScan, ADatabaseThatCannotBeReadIsNamedAndTheStatusSaysSo) {
  TempDir dir;
  const std::string docs = dir / "docs";
  std::filesystem::create_directories(docs + "/sub");
  WriteFileBytes(docs + "/a.pdb", Table('o'));
  ASSERT_EQ(mkfifo((docs + "/sub/x.pdb").c_str(), 0644), 0);
  // Signed as ours, listed by its header, but its last records lie past the end.
  Bytes damaged = Table('n');
  damaged.resize(damaged.size() / 2);
  WriteFileBytes(docs + "/d.pdb", damaged);
  const std::string fifo = "quorva: %s: " + docs + "/sub/x.pdb: not a regular file but a FIFO\n";
  auto line = [&](const char* command) {
    std::string text = fifo;
    return text.replace(text.find("%s"), 2, command);
  };

  const QuorvaResult list = RunQuorva(dir, {"list", docs});
  EXPECT_EQ(list.status, 1);
  EXPECT_EQ(list.err, line("list"));
  EXPECT_NE(list.out.find("Scan\t" + docs + "/d.pdb\n"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("Scan\t" + docs + "/a.pdb\n"), std::string::npos) << list.out;

  const QuorvaResult find = RunQuorva(dir, {"find", docs, "o-007"});
  EXPECT_NE(find.status, 0);
  EXPECT_NE(find.err.find(line("find")), std::string::npos) << find.err;
  EXPECT_NE(find.err.find("d.pdb: damaged database"), std::string::npos) << find.err;
  EXPECT_EQ(find.out, docs + "/a.pdb\t8\tTitle\to-007 " + std::string(250, 'o') + "\n");

  const QuorvaResult sql = RunQuorva(dir, {"sql", docs, "SELECT count(*) FROM Scan"});
  EXPECT_EQ(sql.status, 1);
  EXPECT_NE(sql.err.find(line("sql")), std::string::npos) << sql.err;
  // A statement that asks for every table declares the damaged one too.
  const QuorvaResult schema = RunQuorva(dir, {"sql", docs, "SELECT count(*) FROM sqlite_schema"});
  EXPECT_EQ(schema.status, 1);
  EXPECT_NE(schema.err.find("d.pdb: left out"), std::string::npos) << schema.err;
  EXPECT_EQ(schema.out, "count(*)\n1\n");

  // Without the two, the same commands are content.
  std::filesystem::remove(docs + "/sub/x.pdb");
  std::filesystem::remove(docs + "/d.pdb");
  EXPECT_EQ(RunQuorva(dir, {"list", docs}).status, 0);
  EXPECT_EQ(RunQuorva(dir, {"find", docs, "o-001"}).status, 0);
  EXPECT_EQ(RunQuorva(dir, {"sql", docs, "SELECT count(*) FROM sqlite_schema"}).status, 0);
}

// A read that fails through the file system (a bad disk, a lost mount), or
// a folder that cannot be listed, is a reason like any other.
TEST(FolderScan, AFailingReadIsNamedWithItsReason) {
  const struct {
    const char* path;
    int error;
    const char* reason;
  } cases[] = {{"b.pdb", EIO, "Input/output error"}, {"sub", EACCES, "Permission denied"}};
  for (const auto& c : cases) {
    FaultFileSystem faults(-1, false);
    TestDevice device(faults);
    WriteFileBytes(device.Documents("a.pdb"), Table('o'));
    WriteFileBytes(device.Documents("b.pdb"), Table('n'));
    std::filesystem::create_directories(device.Documents("sub"));
    WriteFileBytes(device.Documents("sub/c.pdb"), Table('n'));
    faults.FailReadsOf(device.Documents(c.path), c.error);
    const Result run = InProcess(device.Root(), {"list", device.Documents()});
    EXPECT_EQ(run.rc, 1) << c.path;
    EXPECT_EQ(run.err, "quorva: list: " + device.Documents(c.path) + ": " + c.reason + "\n");
    // The others are listed all the same.
    EXPECT_NE(run.out.find("Scan\t" + device.Documents("a.pdb") + "\n"), std::string::npos) << run.out;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2) << run.out;
  }
}

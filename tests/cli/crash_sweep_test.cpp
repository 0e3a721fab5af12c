// The real program, stopped or failed at the calls that change the disk.
// For each record change the program first runs once under strace to list
// those calls (the ones that touch the scratch folder), and the list must show
// the real flushes the change path promises, in their order. Then, for every
// one of them in turn, the call fails (ENOSPC where a call can run out of
// space, EIO elsewhere) and the exit status must tell which content the file
// holds. For one change of each kind of path (a rebuild, a write in place, a
// new file) the program is also killed at every call, and recovery (what every
// start of the program does first, run here in this process to keep the sweep
// quick) must find the old or the new bytes exactly, with no journal or
// temporary file left. The other changes take the same calls in the same
// order: what a cut does to their bytes the power-cut table of the engine's
// tests proves, on a file system that also forgets what was not flushed.
#include <algorithm>
#include <filesystem>
#include <map>

#include "engine/pdb_database.h"
#include "engine/rebuild_journal.h"
#include "platform/core/device.h"
#include "process_support.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The calls that change what is on disk.
constexpr char kWriteLike[] =
    "write,pwrite64,pwritev,copy_file_range,openat,ftruncate,fsync,fdatasync,rename,renameat,renameat2,unlink,unlinkat,"
    "mkdir,mkdirat";

struct Call {
  std::string name;
  int ordinal;  // 1-based among the calls of that name
  std::string line;
  // Only calls that claim space can run out of it.
  bool CanRunOutOfSpace() const {
    return name.find("unlink") == std::string::npos && (name != "openat" || line.find("O_CREAT") != std::string::npos);
  }
};

// A rebuild renames its new file over the database, or, for a database with
// a second name, copies it back under the journal.
enum class Path { kRebuild, kCopyBack, kInPlace, kCreate };

struct Operation {
  const char* name;
  std::vector<std::string> args;  // after "quorva"; FILE is t.pdb
  Path path;
  bool killEveryCall = false;  // the one change of its path killed at every call
};

const std::string kLong(300, 'z');

const Operation kOperations[] = {
    {"add", {"add", "t.pdb", "new", "7"}, Path::kRebuild, true},
    {"set grow", {"set", "t.pdb", "2", kLong, "2"}, Path::kRebuild},
    {"set shrink", {"set", "t.pdb", "2", "", "2"}, Path::kRebuild},
    {"set same length", {"set", "t.pdb", "2", "BBBB", "3"}, Path::kInPlace, true},
    {"set last", {"set", "t.pdb", "5", kLong, "5"}, Path::kRebuild},
    {"delete", {"delete", "t.pdb", "3"}, Path::kRebuild},
    {"add hard-linked", {"add", "t.pdb", "new", "7"}, Path::kCopyBack, true},
    {"delete hard-linked", {"delete", "t.pdb", "3"}, Path::kCopyBack},
    {"create --force", {"create", "--force", "t.pdb", "Other:TEXT"}, Path::kCreate, true},
};

// The real flushes a change must make, in order, read from its calls (folder
// holds the database): what is missing or out of place, one line each.
std::vector<std::string> MissingFlushes(const std::vector<Call>& calls, Path path, const std::string& folder) {
  // A copy concerns the file it writes: its second descriptor.
  auto names = [](const Call& call, const std::string& name, const std::string& target) {
    const size_t from = name == "copy_file_range" ? call.line.find(">, ") : 0;
    return call.name == name && call.line.find(target, from) != std::string::npos;
  };
  auto find = [&](size_t from, const std::string& name, const std::string& target) {
    for (size_t i = from; i < calls.size(); ++i) {
      if (names(calls[i], name, target)) return i;
    }
    return calls.size();
  };
  auto findLast = [&](const std::string& name, const std::string& target) {
    size_t last = calls.size();
    for (size_t i = 0; i < calls.size(); ++i) {
      if (names(calls[i], name, target)) last = i;
    }
    return last;
  };
  std::vector<std::string> missing;
  auto expectBefore = [&](size_t a, size_t b, const std::string& what) {
    if (a >= calls.size() || a >= b) missing.push_back(what);
  };
  if (path == Path::kCreate || path == Path::kRebuild) {
    const std::string made = path == Path::kCreate ? "t.pdb.quorva-new" : "t.pdb.quorva-save";
    const size_t rename = find(0, "rename", made);
    expectBefore(find(0, "fsync", made + ">"), rename, "the new file is flushed before it is renamed");
    expectBefore(rename, find(rename, "fsync", "<" + folder + ">"), "the rename is flushed into the folder");
    for (const char* call : {"pwrite64", "ftruncate"}) {
      if (find(0, call, "/t.pdb>") < calls.size()) missing.push_back(std::string("the database itself is written by ") + call);
    }
    return missing;
  }
  // Written by pwrite64 (a patch in place, a header) or copied in (a rebuild's content).
  size_t firstWrite = calls.size(), lastWrite = calls.size();
  for (const char* call : {"pwrite64", "ftruncate", "copy_file_range"}) {
    firstWrite = std::min(firstWrite, find(0, call, "/t.pdb>"));
    const size_t last = findLast(call, "/t.pdb>");
    if (last < calls.size()) lastWrite = lastWrite == calls.size() ? last : std::max(lastWrite, last);
  }
  // The database's own journal and temporary file: TempQuorvaFile-DEVICE-INODE.
  const size_t journalFlush = find(0, "fsync", ".journal>");
  const size_t unlink = find(0, "unlink", ".journal");
  if (path == Path::kCopyBack) {
    expectBefore(find(0, "fsync", "/quorva/TempQuorvaFile-"), journalFlush,
                 "the new content is flushed before the journal");
  }
  expectBefore(journalFlush, firstWrite, "the journal is flushed before the database is written");
  expectBefore(find(journalFlush, "fsync", "/quorva>"), firstWrite,
               "the journal's folder is flushed before the database is written");
  expectBefore(firstWrite, lastWrite + 1, "the database is written");
  expectBefore(find(lastWrite, "fsync", "/t.pdb>"), unlink, "the database is flushed before its journal goes");
  expectBefore(unlink, find(unlink, "fsync", "/quorva>"), "the journal's removal is flushed");
  return missing;
}

class CrashSweep : public ::testing::TestWithParam<Operation> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(HaveStrace()) << "strace is missing: scripts/deps.sh lists it";
    ASSERT_EQ(box.Quorva({"create", "t.pdb", "Name:TEXT", "N:NUMBER"}).status, 0);
    for (const char* name : {"a", "bbbb", "cc", "ddddddd", "e"}) {
      ASSERT_EQ(box.Quorva({"add", "t.pdb", name, "1"}).status, 0);
    }
    if (GetParam().path == Path::kCopyBack) std::filesystem::create_hard_link(box.Path("t.pdb"), box.Path("t2.pdb"));
    oldBytes = Bytes(ReadFileBytes(box.Path("t.pdb")));
    ASSERT_EQ(Quorva(GetParam().args).status, 0);
    newBytes = ReadFileBytes(box.Path("t.pdb"));
    ASSERT_NE(newBytes, oldBytes);
  }

  ProcessResult Quorva(const std::vector<std::string>& args) { return box.Quorva(args); }

  // The new file a killed rebuild left beside the database, if any (never
  // read: a rebuild makes its own under a new name).
  bool LeftBeside() const {
    for (const auto& e : std::filesystem::directory_iterator(box.dir.path())) {
      if (e.path().filename().string().starts_with("t.pdb.quorva-")) return true;
    }
    return false;
  }

  void Reset() {
    for (const auto& e : std::filesystem::directory_iterator(box.dir.path())) {
      if (e.path().filename().string().starts_with("t.pdb.quorva-")) std::filesystem::remove(e.path());
    }
    WriteFileBytes(box.Path("t.pdb"), oldBytes);  // in place: a second name stays one
    ASSERT_TRUE(box.LeftNothing());
  }

  bool IsNew(const Bytes& now) const {
    if (GetParam().path != Path::kCreate) return now == newBytes;
    // Equal but for the creation and modification dates.
    if (now.size() != newBytes.size()) return false;
    for (size_t i = 0; i < now.size(); ++i) {
      if ((i < 36 || i >= 44) && now[i] != newBytes[i]) return false;
    }
    return true;
  }

  // The write-like calls of one run that touch the scratch folder.
  std::vector<Call> TraceCalls() {
    Reset();
    const std::string log = box.Path("strace.log");
    std::vector<std::string> argv = {"strace",          "-y", "-o", log, "-e", std::string("trace=") + kWriteLike,
                                     QUORVA_BINARY_PATH};
    argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
    EXPECT_EQ(box.Run(argv).status, 0);
    std::map<std::string, int> seen;
    std::vector<Call> calls;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
      line.erase(0, line.find_first_not_of("0123456789 "));  // the process id
      size_t paren = line.find('(');
      if (paren == std::string::npos || line.compare(0, 3, "+++") == 0) continue;
      std::string name = line.substr(0, paren);
      int ordinal = ++seen[name];
      // The working folder is the sandbox: leave it out of the paths looked at.
      size_t cwd = line.find("AT_FDCWD<");
      if (cwd != std::string::npos) line.erase(cwd + 8, line.find('>', cwd) - cwd - 7);
      if (line.find(box.dir.path()) != std::string::npos || line.find("\"t.pdb") != std::string::npos) {
        calls.push_back({name, ordinal, line});
      }
    }
    return calls;
  }

  // What the program does first at every start, and then on opening the file.
  bool Recover() {
    platform::Device device(box.dir.path(), box.dir / "state/quorva");
    platform::ScopedDevice scope(device);
    RecoverInterruptedRebuild();
    CPDBDatabase db;
    return db.OpenDatabase(CString::FromUtf8(box.Path("t.pdb")), CFile::modeRead);
  }

  ProcessResult RunInjected(const Call& call, const std::string& action) {
    std::vector<std::string> argv = {"strace",
                                     "-o",
                                     "/dev/null",
                                     "-e",
                                     "trace=" + call.name,
                                     "-e",
                                     "inject=" + call.name + ":" + action + ":when=" + std::to_string(call.ordinal),
                                     QUORVA_BINARY_PATH};
    argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
    return box.Run(argv);
  }

  Sandbox box;
  Bytes oldBytes, newBytes;
};

TEST_P(CrashSweep, OldOrNewContentAfterEveryKillAndEveryError) {
  const std::vector<Call> calls = TraceCalls();
  ASSERT_GT(calls.size(), 5u);
  for (const std::string& m : MissingFlushes(calls, GetParam().path, box.dir.path())) {
    ADD_FAILURE() << GetParam().name << ": " << m;
  }
  int survived = 0, kills = 0;
  for (const Call& call : calls) {
    if (!GetParam().killEveryCall) break;
    ++kills;
    Reset();
    ProcessResult killed = RunInjected(call, "signal=KILL");
    EXPECT_TRUE(killed.killed || killed.status != 0) << call.line;
    // Renamed in, the file is whole for any reader at once: one that is not
    // Quorva, or has another state folder, finishes nothing.
    if (GetParam().path != Path::kCopyBack && GetParam().path != Path::kInPlace) {
      const Bytes seen = ReadFileBytes(box.Path("t.pdb"));
      EXPECT_TRUE(seen == oldBytes || IsNew(seen)) << GetParam().name << ": read before recovery, killed at " << call.line;
    }
    // The next start finishes or forgets what was cut short.
    const bool opened = Recover();
    const Bytes after = ReadFileBytes(box.Path("t.pdb"));
    const bool ok = opened && (after == oldBytes || IsNew(after)) && box.LeftNothing();
    EXPECT_TRUE(ok) << GetParam().name << ": killed at " << call.line;
    survived += ok;
  }
  int spacePoints = 0;
  for (const Call& call : calls) {
    // Nothing in the change path tells one error from another: each call fails once.
    const std::string error = call.CanRunOutOfSpace() ? "ENOSPC" : "EIO";
    spacePoints += error == "ENOSPC";
    Reset();
    ProcessResult r = RunInjected(call, "error=" + error);
    const Bytes after = ReadFileBytes(box.Path("t.pdb"));
    const bool told = r.status == 0 ? IsNew(after) : after == oldBytes && !r.err.empty();
    EXPECT_TRUE(told && box.LeftNothing())
        << GetParam().name << ": " << error << " at " << call.line << ": exit " << r.status << ", " << r.err;
    EXPECT_FALSE(LeftBeside()) << call.line;
  }
  std::cout << GetParam().name << ": " << survived << " of " << kills << " kill points survived; " << spacePoints
            << " ENOSPC and " << calls.size() - spacePoints << " EIO points\n";
}

INSTANTIATE_TEST_SUITE_P(EveryChange, CrashSweep, ::testing::ValuesIn(kOperations),
                         [](const ::testing::TestParamInfo<Operation>& param) {
                           std::string name = param.param.name;
                           std::replace_if(
                               name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                           return name;
                         });

}  // namespace

// The real program when processes meet, reads fail, output cannot be written
// and folders are unusable: nothing lost, and the message says what happened.
#include <sys/stat.h>
#include <sys/syscall.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <map>
#include <thread>

#include "engine/new_pdb_generator.h"
#include "engine/pdb_database.h"
#include "engine/rebuild_journal.h"
#include "platform/core/device.h"
#include "process_support.h"

namespace {

using Bytes = std::vector<unsigned char>;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A rebuild copies bytes file to file: the database's into its new file, or
// (a copy-back) the new content into the database.
constexpr char kCopyCall[] = "copy_file_range";

std::string ReadText(const std::string& path) {
  Bytes b = ReadFileBytes(path);
  return std::string(b.begin(), b.end());
}

class ChangeSafety : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on without the
  // tool that its injections need.
  void SetUp() override { ASSERT_TRUE(HaveStrace()) << "strace is missing: scripts/deps.sh lists it"; }

  void MakeTable(const std::string& file, std::initializer_list<const char*> names) {
    ASSERT_EQ(box.Quorva({"create", file, "Name:TEXT", "N:NUMBER"}).status, 0);
    for (const char* name : names) ASSERT_EQ(box.Quorva({"add", file, name, "1"}).status, 0);
    if (m_copyBack) SecondName(file);
  }
  // A hard link beside the database: a rename would lose it, so a rebuild
  // copies its new content back into the file under the journal.
  void SecondName(const std::string& file) {
    std::filesystem::create_hard_link(box.Path(file), box.Path(file + ".link"));
  }
  bool m_copyBack = false;  // tables made from now on have a second name

  // quorva ARGS under strace, with the given strace options first.
  ProcessResult Traced(std::vector<std::string> options, const std::vector<std::string>& args,
                       const std::string& out = "/dev/null") {
    // The trace itself goes to /dev/null, so that err holds the program's own messages and can be
    // searched for them. The options must stand before the program's path, since strace takes
    // whatever follows it as the program's arguments.
    options.insert(options.begin(), {"strace", "-o", "/dev/null"});
    options.push_back(QUORVA_BINARY_PATH);
    options.insert(options.end(), args.begin(), args.end());
    return box.Run(options, out);
  }

  // quorva ARGS killed at the entry of the ordinal-th call of that name.
  ProcessResult KilledAt(const std::string& call, int ordinal, const std::vector<std::string>& args) {
    // The signal arrives as the call is entered, so the call's own work is not done while
    // everything before it is. strace then ends by the signal that ended its program, which is why
    // the tests accept either killed or the shell's form of it, status 128 + 9 = 137.
    return Traced({"-e", "trace=" + call, "-e", "inject=" + call + ":signal=KILL:when=" + std::to_string(ordinal)},
                  args);
  }

  // t.pdb's second record set to one as long ("P"), killed as it is written
  // in place: the journal is left to finish it; *journal gets its bytes.
  void KillMidInPlaceSet(Bytes* journal) {
    const std::vector<std::string> setSame = {"set", "t.pdb", "2", "P", "2"};
    ProcessResult crash = KilledAt("pwrite64", Ordinal(setSame, "pwrite64", "/t.pdb", 1), setSame);
    ASSERT_TRUE(crash.killed || crash.status == 128 + SIGKILL) << crash.status << crash.err;
    ASSERT_TRUE(std::filesystem::exists(box.Journal()));
    *journal = ReadFileBytes(box.Journal());
  }

  // The ordinal, among all calls of that name, of the nth one on a file whose
  // path ends in `file` in a run of quorva ARGS; the files are put back afterwards.
  int Ordinal(const std::vector<std::string>& args, const std::string& call, const std::string& file, int nth) {
    std::map<std::string, Bytes> saved;
    for (const auto& entry : std::filesystem::directory_iterator(box.dir.path())) {
      if (entry.is_regular_file()) saved[entry.path().string()] = ReadFileBytes(entry.path().string());
    }
    const std::string log = box.Path("trace.log");
    std::vector<std::string> argv = {"strace", "-y", "-o", log, "-e", "trace=" + call, QUORVA_BINARY_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    EXPECT_EQ(box.Run(argv).status, 0);
    for (const auto& [path, bytes] : saved) WriteFileBytes(path, bytes);
    std::ifstream in(log);
    int ordinal = 0;
    for (std::string line; std::getline(in, line);) {
      line.erase(0, line.find_first_not_of("0123456789 "));  // the process id
      if (line.compare(0, call.size() + 1, call + "(") != 0) continue;
      ++ordinal;
      // A copy counts for the file it writes: the second descriptor.
      const size_t from = call == kCopyCall ? line.find(">, ") : 0;
      if (line.find(file + ">", from) != std::string::npos && --nth == 0) return ordinal;
    }
    ADD_FAILURE() << "no " << call << " on " << file;
    return 0;
  }

  // A table of `rows` distinct records, written in this process (quicker than one add each).
  void MakeBig(const std::string& file, int rows) {
    platform::Device device(box.dir.path(), box.dir / "state/quorva");
    platform::ScopedDevice scope(device);
    SchemaBlockResult schema = BuildSchemaBlock({{u"Name", u"TEXT"}});
    CNewPDBGenerator generator;
    generator.SetDatabase(u"big", CString::FromUtf8(box.Path(file)));
    ASSERT_TRUE(generator.CreateDatabase());
    generator.WriteSchema(schema.block.data(), static_cast<int>(schema.block.size()));
    generator.Close();
    CPDBDatabase db;
    ASSERT_TRUE(db.OpenDatabase(CString::FromUtf8(box.Path(file))));
    std::vector<BYTE> data;
    std::vector<DWORD> ends;
    for (int i = 0; i < rows; ++i) {
      const std::string row = std::string("\0\2", 2) + "row " + std::to_string(i) + " of text along a line";
      data.insert(data.end(), row.begin(), row.end());
      data.push_back(0);
      ends.push_back(static_cast<DWORD>(data.size()));
    }
    ASSERT_TRUE(db.AppendRecords(data.data(), ends.data(), static_cast<WORD>(ends.size())));
    if (m_copyBack) SecondName(file);
  }

  // Waits until the quorva that strace (started as `tracer`) runs is held at
  // the entry of system call nr; false after a few seconds.
  static bool HeldAt(const Started& tracer, long nr) {
    // The space after the number keeps call 7 from matching 73. /proc gives the number of the call
    // a process is blocked in as the first word of its syscall file; a process that is running
    // shows no number and is polled again.
    const std::string prefix = std::to_string(nr) + " ";
    for (int i = 0; i < 1000; ++i) {
      std::ifstream children("/proc/" + std::to_string(tracer.pid) + "/task/" + std::to_string(tracer.pid) +
                             "/children");
      pid_t child = 0;
      if (children >> child) {
        std::ifstream call("/proc/" + std::to_string(child) + "/syscall");
        std::string line;
        if (std::getline(call, line) && line.compare(0, prefix.size(), prefix) == 0) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // A failed dump returns its status and message in place of the table, so a comparison fails and
  // shows why. Opening the file also finishes a change left pending on it, and many tests recover
  // a database through this call.
  std::string Dump(const std::string& file) {
    const std::string out = box.Path("dump.out");
    ProcessResult r = box.Quorva({"dump", file}, out);
    return r.status == 0 ? ReadText(out) : "exit " + std::to_string(r.status) + ": " + r.err;
  }

  // GoogleTest builds the fixture anew for each test, so no test sees the files or journals of
  // another.
  Sandbox box;
};

TEST_F(ChangeSafety, AJournalThatCannotBeReadIsKeptAndTheDatabaseRefusedUntilItCanBe) {
  m_copyBack = true;  // the journaled copy-back is what this is about
  MakeTable("t.pdb", {"a", "b", "c"});
  MakeTable("other.pdb", {"x"});
  const std::string otherBefore = Dump("other.pdb");
  // An add cut short inside its copy-back: the file is neither old nor new.
  const std::vector<std::string> addNew = {"add", "t.pdb", "new", "9"};
  const int copyBack = Ordinal(addNew, kCopyCall, "/t.pdb", 2);  // after the space at the end is claimed
  ProcessResult crash = KilledAt(kCopyCall, copyBack, addNew);
  ASSERT_TRUE(crash.killed || crash.status == 128 + SIGKILL) << crash.status << crash.err;
  ASSERT_TRUE(std::filesystem::exists(box.Journal()));

  // Every open of the journal fails: nobody may take it for torn. It blocks
  // its own database only.
  const std::vector<std::string> journalFails = {"-P",           box.Journal(), "-e",
                                                 "trace=openat", "-e",          "inject=openat:error=EIO"};
  ProcessResult refused = Traced(journalFails, {"info", "t.pdb"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(Contains(refused.err, "An interrupted change to this database could not be finished: cannot read " +
                                        box.Journal() + ": Input/output error"))
      << refused.err;
  EXPECT_EQ(Traced(journalFails, {"info", "other.pdb"}).status, 0);
  ProcessResult add = Traced(journalFails, {"add", "other.pdb", "y", "2"});
  EXPECT_EQ(add.status, 0) << add.err;

  // Its new content is gone: its change is stuck, and blocks nobody else.
  const std::string temp = box.Temp();
  const Bytes content = ReadFileBytes(temp);
  std::filesystem::remove(temp);
  ProcessResult info = box.Quorva({"info", "t.pdb"});
  EXPECT_EQ(info.status, 1);
  EXPECT_TRUE(Contains(info.err, "An interrupted change to this database could not be finished: its new content, " +
                                     temp + ", is missing"))
      << info.err;
  ProcessResult other = box.Quorva({"add", "other.pdb", "z", "3"});
  EXPECT_EQ(other.status, 0) << other.err;
  ASSERT_TRUE(std::filesystem::exists(box.Journal()));
  WriteFileBytes(temp, content);

  // Once the journal can be read and the database written, the next start finishes the change.
  EXPECT_EQ(Dump("other.pdb"), otherBefore + "y\t2.00\nz\t3.00\n");
  EXPECT_EQ(Dump("t.pdb"), "Name\tN\na\t1.00\nb\t1.00\nc\t1.00\nnew\t9.00\n");
  EXPECT_TRUE(box.LeftNothing());
}

TEST_F(ChangeSafety, ASecondWriterAndAReaderWaitForAChangeAtWorkOrSayWhy) {
  m_copyBack = true;  // the journaled copy-back is what this is about
  MakeTable("a.pdb", {"a1", "a2"});
  MakeTable("b.pdb", {"b1"});
  MakeTable("c.pdb", {"c1"});
  const Bytes a0 = ReadFileBytes(box.Path("a.pdb")), b0 = ReadFileBytes(box.Path("b.pdb"));
  // The writer pauses on flushing a.pdb, journal written, copy-back begun.
  const std::string pause = "inject=fsync:delay_enter=";
  const std::vector<std::string> writer = {"add", "a.pdb", "new", "9"};
  const int flush = Ordinal(writer, "fsync", "/a.pdb", 1);
  struct {
    int pauseMs;
    bool othersWait;  // else they give up after a few seconds
  } cases[] = {{800, true}, {6000, false}};
  for (const auto& c : cases) {
    WriteFileBytes(box.Path("a.pdb"), a0);
    WriteFileBytes(box.Path("b.pdb"), b0);
    std::vector<std::string> argv = {"strace",
                                     "-o",
                                     "/dev/null",
                                     "-e",
                                     "trace=fsync",
                                     "-e",
                                     pause + std::to_string(c.pauseMs * 1000) + ":when=" + std::to_string(flush),
                                     QUORVA_BINARY_PATH};
    argv.insert(argv.end(), writer.begin(), writer.end());
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(box.Run({QUORVA_BINARY_PATH, "dump", "c.pdb"}).status, 0);
    const auto alone = std::chrono::steady_clock::now() - start;
    Started first = box.Start(argv);
    for (int i = 0; i < 500 && !std::filesystem::exists(box.Journal()); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(std::filesystem::exists(box.Journal()));
    Started readA = box.Start({QUORVA_BINARY_PATH, "dump", "a.pdb"}, box.Path("a.out"));
    Started writeB = box.Start({QUORVA_BINARY_PATH, "add", "b.pdb", "b2", "2"});
    Started writeA = box.Start({QUORVA_BINARY_PATH, "add", "a.pdb", "a3", "3"});
    start = std::chrono::steady_clock::now();
    // A database nobody changes is read at once, whatever the journal says:
    // in about the time the same read takes with no change at work, well
    // short of the wait for a change (the machine may be slow, not idle).
    ProcessResult rc = box.Run({QUORVA_BINARY_PATH, "dump", "c.pdb"}, box.Path("c.out"));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(rc.status, 0) << rc.err;
    EXPECT_EQ(ReadText(box.Path("c.out")), "Name\tN\nc1\t1.00\n");
    EXPECT_LT(took, alone + std::chrono::milliseconds(pdb::kChangeWaitMs / 2));
    ProcessResult w1 = box.Wait(first), ra = box.Wait(readA), wb = box.Wait(writeB), wa = box.Wait(writeA);
    EXPECT_EQ(w1.status, 0) << w1.err;
    const std::string a = Dump("a.pdb"), b = Dump("b.pdb");
    if (c.othersWait) {
      EXPECT_EQ(ra.status, 0) << ra.err;
      EXPECT_TRUE(Contains(ReadText(box.Path("a.out")), "a2\t1.00\nnew\t9.00\n")) << ReadText(box.Path("a.out"));
      EXPECT_EQ(wb.status, 0) << wb.err;
      EXPECT_EQ(wa.status, 0) << wa.err;
      EXPECT_EQ(a, "Name\tN\na1\t1.00\na2\t1.00\nnew\t9.00\na3\t3.00\n");
      EXPECT_EQ(b, "Name\tN\nb1\t1.00\nb2\t2.00\n");
    } else {
      for (const ProcessResult* r : {&ra, &wb, &wa}) {
        EXPECT_EQ(r->status, 1);
        EXPECT_TRUE(Contains(r->err, "another change is being written") || Contains(r->err, "in use")) << r->err;
      }
      EXPECT_TRUE(Contains(wb.err, "another change is being written")) << wb.err;
      EXPECT_EQ(a, "Name\tN\na1\t1.00\na2\t1.00\nnew\t9.00\n");
      EXPECT_EQ(ReadFileBytes(box.Path("b.pdb")), b0);
    }
    EXPECT_TRUE(box.LeftNothing());
  }
}

TEST_F(ChangeSafety, OutputThatCannotBeWrittenFailsTheCommand) {
  // Enough rows for several writes of the output.
  MakeBig("big.pdb", 4000);
  for (const char* command : {"info", "dump", "export"}) {
    // On /dev/full every write fails for lack of space. info prints a few lines and dump a great
    // many, so both a small and a large output are covered.
    ProcessResult full = box.Quorva({command, "big.pdb"}, "/dev/full");
    EXPECT_EQ(full.status, 1) << command;
    EXPECT_TRUE(Contains(full.err, "cannot write the output: No space left on device")) << command << full.err;
  }
  // The second of several writes fails.
  ProcessResult partial = Traced({"-P", box.Path("out"), "-e", "trace=write", "-e", "inject=write:error=EIO:when=2"},
                                 {"dump", "big.pdb"}, box.Path("out"));
  // -P makes when=2 count writes to this one file. The first has gone through, so part of the
  // table is already in out, and the command must still report failure.
  EXPECT_EQ(partial.status, 1);
  EXPECT_TRUE(Contains(partial.err, "cannot write the output: Input/output error")) << partial.err;
}

// The names and values hold sequences that a terminal would obey: ESC [2J clears the screen and
// ESC ]0; sets the window title. Both info and dump have to print them as visible text.
TEST_F(ChangeSafety, ControlCharactersAreShownEscaped) {
  const std::string file = "E\x1b[2J.pdb";
  ASSERT_EQ(box.Quorva({"create", file, "A\aB:TEXT"}).status, 0);
  ASSERT_EQ(box.Quorva({"add", file, std::string("x\x1b]0;t\ay\x7f\x01\tz\\")}).status, 0);
  const std::string out = box.Path("out");
  ASSERT_EQ(box.Quorva({"info", file}, out).status, 0);
  EXPECT_EQ(ReadText(out), "name\tE\\x1b[2J\nrecords\t1\nfields\t1\nappinfo\t86\nfield\tA\\x07B\tTEXT\t32765\n");
  ASSERT_EQ(box.Quorva({"dump", file}, out).status, 0);
  // A control character becomes \x and two hex digits, a tab becomes \t, and a backslash is
  // doubled. The doubling lets a reader tell an escape from a value that really contains those
  // characters.
  EXPECT_EQ(ReadText(out), "A\\x07B\nx\\x1b]0;t\\x07y\\x7f\\x01\\tz\\\\\n");
}

TEST_F(ChangeSafety, MessagesNameTheHostPathAndTheReason) {
  m_copyBack = true;  // the journaled copy-back is what this is about
  MakeTable("t.pdb", {"a", "b"});
  const Bytes before = ReadFileBytes(box.Path("t.pdb"));
  const std::string root = box.dir / "state/quorva";
  struct {
    const char* name;
    std::vector<std::string> args;
  } changes[] = {
      {"rebuild", {"add", "t.pdb", "c", "3"}},
      {"in place", {"set", "t.pdb", "2", "B", "2"}},
  };
  // The device root is a file.
  std::filesystem::remove_all(root);
  WriteFileBytes(root, {'x'});
  for (const auto& c : changes) {
    ProcessResult r = box.Quorva(c.args);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_TRUE(Contains(r.err, "the folder " + root + ": ")) << c.name << ": " << r.err;
    EXPECT_FALSE(Contains(r.err, "\\TempQuorvaFile")) << r.err;
  }
  // The temporary file cannot be made.
  std::filesystem::remove(root);
  std::filesystem::create_directories(box.Temp(box.Path("t.pdb")));
  ProcessResult r = box.Quorva(changes[0].args);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.err, "cannot create " + box.Temp(box.Path("t.pdb")) + ": Is a directory")) << r.err;
  EXPECT_EQ(ReadFileBytes(box.Path("t.pdb")), before);
  // create names the file it could not make and why.
  ProcessResult create = box.Quorva({"create", "nowhere/x.pdb", "A:TEXT"});
  EXPECT_EQ(create.status, 1);
  EXPECT_EQ(create.err, "quorva: create: cannot create nowhere/x.pdb: No such file or directory\n");
  ProcessResult exported = box.Quorva({"export", "--output", "nowhere/x.csv", "t.pdb"});
  EXPECT_EQ(exported.status, 1);
  EXPECT_EQ(exported.err, "quorva: export: cannot create nowhere/x.csv: No such file or directory\n");
}

TEST_F(ChangeSafety, AFileThatCannotBeADatabaseIsNamedWithWhatItIs) {
  // Opening a FIFO for reading normally blocks until someone opens it for writing. Nobody does
  // here, so a program that did not look at the file's type first would hang.
  ASSERT_EQ(mkfifo(box.Path("pipe.pdb").c_str(), 0600), 0);
  const struct {
    std::string file, what;
  } cases[] = {{"pipe.pdb", "a FIFO"}, {"/dev/null", "a character device"}};
  for (const auto& c : cases) {
    ProcessResult r = box.Quorva({"info", c.file});
    EXPECT_EQ(r.status, 1) << c.file;
    EXPECT_TRUE(Contains(r.err, "cannot open " + c.file + ": not a regular file but " + c.what + "\n")) << r.err;
  }
  // A record list that points before the field list: no change can follow it.
  MakeTable("t.pdb", {"a"});
  Bytes bytes = ReadFileBytes(box.Path("t.pdb"));
  // Bytes 78 to 81 hold the start of record 1, high byte first, so 0, 0, 0, 80 means byte 80. The
  // list begins at 78 and its one entry takes 8 bytes, which puts the field list at 86, after that
  // start.
  bytes[78] = bytes[79] = bytes[80] = 0;
  bytes[81] = 80;
  WriteFileBytes(box.Path("t.pdb"), bytes);
  ProcessResult r = box.Quorva({"delete", "t.pdb", "1"});
  // Status 2 stands for a file that is damaged or no database; a command that merely could not be
  // carried out ends with 1.
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(Contains(r.err, "t.pdb: damaged database: record 1 starts at byte 80, before the field list (at byte 86)\n"))
      << r.err;
  EXPECT_EQ(ReadFileBytes(box.Path("t.pdb")), bytes);
}

// Another program changes the file while a change waits for the writers'
// lock: once it has the lock, the change finds the file is not the one it
// read and writes nothing.
TEST_F(ChangeSafety, AChangeThatWaitedWritesNothingOverAFileChangedMeanwhile) {
  MakeTable("o.pdb", {"z"});
  const Bytes other = ReadFileBytes(box.Path("o.pdb"));
  const std::vector<std::vector<std::string>> changes = {
      {"add", "t.pdb", "c", "3"}, {"set", "t.pdb", "1", "N", "7"}, {"delete", "t.pdb", "1"}};
  for (const auto& args : changes) {
    for (bool rename : {true, false}) {
      std::filesystem::remove(box.Path("t.pdb"));
      MakeTable("t.pdb", {"a", "b"});
      const int lock = Ordinal(args, "flock", "/t.pdb", 1);
      std::vector<std::string> argv = {"strace", "-o", "/dev/null", "-e", "trace=flock", "-e",
                                       "inject=flock:delay_enter=1500000:when=" + std::to_string(lock),
                                       QUORVA_BINARY_PATH};
      argv.insert(argv.end(), args.begin(), args.end());
      Started writer = box.Start(argv);
      ASSERT_TRUE(HeldAt(writer, SYS_flock)) << args[0];
      if (rename) {
        WriteFileBytes(box.Path("t.new"), other);
        std::filesystem::rename(box.Path("t.new"), box.Path("t.pdb"));
      } else {
        WriteFileBytes(box.Path("t.pdb"), other);  // as cp does: the same file, rewritten
      }
      ProcessResult r = box.Wait(writer);
      const std::string where = args[0] + (rename ? ", renamed over" : ", rewritten in place");
      EXPECT_EQ(r.status, 1) << where;
      EXPECT_TRUE(Contains(r.err, "quorva: " + args[0] +
                                      ": t.pdb was changed by another program since it was read; nothing was changed\n"))
          << where << ": " << r.err;
      EXPECT_EQ(ReadFileBytes(box.Path("t.pdb")), other) << where;
      EXPECT_TRUE(box.LeftNothing()) << where;
    }
  }
}

TEST_F(ChangeSafety, AReaderSeesTheDatabaseOldOrNewWhenAWriterDiesBesideIt) {
  // More than one chunk to copy, so that a kill lands inside the rebuild.
  MakeBig("big.pdb", 40000);
  const std::string before = Dump("big.pdb");
  std::string after = before;
  const size_t first = after.find('\n') + 1;
  after.erase(first, after.find('\n', first) + 1 - first);
  const std::vector<std::string> del = {"delete", "big.pdb", "1"};
  const int second = Ordinal(del, kCopyCall, "/big.pdb.quorva-save", 2);  // the records, after the schema
  ProcessResult crash = KilledAt(kCopyCall, second, del);
  ASSERT_TRUE(crash.killed || crash.status == 128 + SIGKILL) << crash.status << crash.err;
  EXPECT_FALSE(std::filesystem::exists(box.Journal())) << "nothing is left to finish";
  // A reader with a state folder of its own finishes nothing, and reads it whole.
  const std::string out = box.Path("elsewhere.out");
  ProcessResult read = box.Run({"/usr/bin/env", "XDG_STATE_HOME=" + box.Path("elsewhere"), QUORVA_BINARY_PATH,
                                "dump", "big.pdb"},
                               out);
  EXPECT_EQ(read.status, 0) << read.err;
  EXPECT_TRUE(ReadText(out) == before) << "the reader printed a table between old and new";
  // And the change, made again, lands whole.
  EXPECT_EQ(box.Quorva(del).status, 0);
  EXPECT_EQ(Dump("big.pdb"), after);
  EXPECT_TRUE(box.LeftNothing());
}

TEST_F(ChangeSafety, AReplacementIsNeverUndoneByAJournalOfTheFileItReplaced) {
  m_copyBack = true;  // the journaled copy-back is what this is about
  MakeTable("t.pdb", {"a", "b", "c"});
  const std::vector<std::string> addNew = {"add", "t.pdb", "new", "9"};
  const int copyBack = Ordinal(addNew, kCopyCall, "/t.pdb", 2);
  ProcessResult crash = KilledAt(kCopyCall, copyBack, addNew);
  ASSERT_TRUE(crash.killed || crash.status == 128 + SIGKILL) << crash.status << crash.err;
  ASSERT_TRUE(std::filesystem::exists(box.Journal()));

  // Another process holds the change lock while the replacement starts.
  Started holder = box.Start({"flock", box.dir / "state/quorva", "sleep", "1.5"});
  for (int i = 0; i < 500 && box.Run({"flock", "-n", box.dir / "state/quorva", "true"}).status == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ProcessResult create = box.Quorva({"create", "--force", "t.pdb", "X:TEXT"});
  EXPECT_EQ(create.status, 0) << create.err;
  EXPECT_EQ(box.Wait(holder).status, 0);
  EXPECT_TRUE(box.LeftNothing());
  const std::string out = box.Path("info.out");
  ASSERT_EQ(box.Quorva({"info", "t.pdb"}, out).status, 0);
  EXPECT_EQ(ReadText(out), "name\tt\nrecords\t0\nfields\t1\nappinfo\t78\nfield\tX\tTEXT\t32765\n");
  EXPECT_EQ(Dump("t.pdb"), "X\n");
}

// A symbolic link to someone's file lies where create puts its new content. Opening that name in
// the ordinary way would overwrite the victim; create has to get rid of the link and make a file
// of its own. This is tried with a database to replace and with none.
TEST_F(ChangeSafety, CreateNeverWritesThroughALinkPlantedBesideTheDatabase) {
  const std::string victim = box.Path("victim");
  WriteFileBytes(victim, {'m', 'i', 'n', 'e'});
  MakeTable("old.pdb", {"a"});
  for (const char* file : {"old.pdb", "new.pdb"}) {
    std::filesystem::create_symlink(victim, box.Path(std::string(file) + ".quorva-new"));
    ProcessResult r = box.Quorva({"create", "--force", file, "B:TEXT"});
    EXPECT_EQ(r.status, 0) << file << r.err;
    EXPECT_EQ(ReadText(victim), "mine") << file;
    // symlink_status looks at the name itself; is_regular_file on the plain path would follow a
    // link and accept the victim in its place.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(box.Path(file)))) << file;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(box.Path(std::string(file) + ".quorva-new"))));
    EXPECT_EQ(Dump(file), "B\n");
  }
}

// Uses the engine directly, because the name must change hands between CreateDatabase and Close, a
// moment that a run of the whole program does not offer.
TEST_F(ChangeSafety, ANewFileWhoseNameIsTakenWhileItIsWrittenIsNotRenamed) {
  platform::Device device(box.dir.path(), box.dir / "state/quorva");
  platform::ScopedDevice scope(device);
  const std::string victim = box.Path("victim"), planted = box.Path("t.pdb.quorva-new");
  WriteFileBytes(victim, {'m', 'i', 'n', 'e'});
  CNewPDBGenerator generator;
  generator.SetDatabase(u"t", CString::FromUtf8(box.Path("t.pdb")));
  ASSERT_TRUE(generator.CreateDatabase());
  // The generator still has its file open, but the name no longer leads to it. Renaming by name
  // now would put the planted link in the database's place, so Close has to compare the two and
  // throw.
  std::filesystem::remove(planted);
  std::filesystem::create_symlink(victim, planted);
  EXPECT_THROW(generator.Close(), CFileException);
  // Asked without following links, so that a link moved to this name would be noticed as well.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(box.Path("t.pdb"))));
  EXPECT_TRUE(std::filesystem::is_symlink(planted));  // not ours to remove
  EXPECT_EQ(ReadText(victim), "mine");
}

TEST_F(ChangeSafety, TheJournalAndTheTemporaryFileAreTheOwnersOnly) {
  m_copyBack = true;  // the journaled copy-back is what this is about
  MakeTable("t.pdb", {"a", "b"});
  const std::string root = box.dir / "state/quorva";
  std::filesystem::remove_all(box.dir / "state");
  const std::vector<std::string> addNew = {"add", "t.pdb", "new", "9"};
  const int copyBack = Ordinal(addNew, kCopyCall, "/t.pdb", 2);
  std::filesystem::remove_all(box.dir / "state");
  ProcessResult crash = KilledAt(kCopyCall, copyBack, addNew);
  ASSERT_TRUE(crash.killed || crash.status == 128 + SIGKILL) << crash.status << crash.err;
  auto mode = [](const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
  };
  EXPECT_EQ(mode(root), 0700u);
  EXPECT_EQ(mode(box.Journal()), 0600u);
  EXPECT_EQ(mode(box.Temp()), 0600u);
  EXPECT_EQ(Dump("t.pdb"), "Name\tN\na\t1.00\nb\t1.00\nnew\t9.00\n");
}

// create --force gives the new database the permissions of the one it
// replaces: a private database does not become readable by others.
TEST_F(ChangeSafety, AReplacedDatabaseKeepsWhoMayReadIt) {
  auto mode = [](const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  };
  // 0604 is an unusual mode, open to others but not to the group. No common default produces it,
  // so it shows that the bits are taken from the old file.
  for (unsigned permissions : {0600u, 0640u, 0604u}) {
    std::filesystem::remove(box.Path("t.pdb"));
    MakeTable("t.pdb", {"a"});
    ASSERT_EQ(chmod(box.Path("t.pdb").c_str(), permissions), 0);
    const ProcessResult made = box.Quorva({"create", "--force", box.Path("t.pdb"), "Name:TEXT"});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(mode(box.Path("t.pdb")), permissions) << std::oct << permissions;
    EXPECT_EQ(Dump("t.pdb"), "Name\n");
  }
}

TEST_F(ChangeSafety, AJournalIsAppliedOnlyToTheFileItWasWrittenFor) {
  MakeTable("t.pdb", {"a", "b"});
  MakeTable("other.pdb", {"x"});
  Bytes journal;
  ASSERT_NO_FATAL_FAILURE(KillMidInPlaceSet(&journal));

  // The journal now names a plain text file: another file under the database's
  // name (the database kept elsewhere, so that its inode is not taken again).
  const std::string text(200, '.');
  std::filesystem::rename(box.Path("t.pdb"), box.Path("t.old"));
  WriteFileBytes(box.Path("t.pdb"), Bytes(text.begin(), text.end()));
  EXPECT_EQ(box.Quorva({"list", box.dir.path()}).status, 0);
  EXPECT_EQ(box.Quorva({"info", "t.pdb"}).status, 2);
  // Other databases never wait on it.
  ProcessResult add = box.Quorva({"add", "other.pdb", "y", "2"});
  EXPECT_EQ(add.status, 0) << add.err;
  EXPECT_EQ(ReadText(box.Path("t.pdb")), text);
  EXPECT_EQ(ReadFileBytes(box.Journal()), journal);
  EXPECT_EQ(Dump("other.pdb"), "Name\tN\nx\t1.00\ny\t2.00\n");
  // The file it was made to, under its new name, is finished.
  EXPECT_EQ(Dump("t.old"), "Name\tN\na\t1.00\nP\t2.00\n");
  EXPECT_TRUE(box.LeftNothing());
}

// The same with a real database under the name: a copy of the very file the
// journal was written for, which every other check takes for it.
TEST_F(ChangeSafety, AJournalIsNeverAppliedToACopyOfItsDatabase) {
  MakeTable("t.pdb", {"a", "b"});
  Bytes journal;
  ASSERT_NO_FATAL_FAILURE(KillMidInPlaceSet(&journal));
  std::filesystem::rename(box.Path("t.pdb"), box.Path("t.old"));
  std::filesystem::copy_file(box.Path("t.old"), box.Path("t.pdb"));
  const Bytes copy = ReadFileBytes(box.Path("t.pdb"));

  // Reading, listing and changing the copy each look for journals first.
  EXPECT_EQ(box.Quorva({"list", box.dir.path()}).status, 0);
  EXPECT_EQ(Dump("t.pdb"), "Name\tN\na\t1.00\nb\t1.00\n");
  EXPECT_EQ(ReadFileBytes(box.Path("t.pdb")), copy);
  ProcessResult add = box.Quorva({"add", "t.pdb", "c", "3"});
  EXPECT_EQ(add.status, 0) << add.err;
  EXPECT_EQ(Dump("t.pdb"), "Name\tN\na\t1.00\nb\t1.00\nc\t3.00\n");
  EXPECT_EQ(ReadFileBytes(box.Journal()), journal);
  // The file it was written for is finished, under any name.
  EXPECT_EQ(Dump("t.old"), "Name\tN\na\t1.00\nP\t2.00\n");
  EXPECT_TRUE(box.LeftNothing());
}

// Plants a journal that copies the bytes temp over the file at target, in
// slot (a journal path in the device root; its temporary file beside it).
void Plant(const std::string& journalPath, const std::string& target, const Bytes& temp) {
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0) << target;
  // The journal records the target's resolved path, its device and inode numbers, and the size of
  // the new content. All of them are true here, so a refusal has to rest on something else.
  pdb::RebuildJournal journal{std::filesystem::canonical(target).string(),
                              {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)},
                              static_cast<DWORD>(temp.size())};
  const std::string text = pdb::EncodeJournal(journal);
  WriteFileBytes(journalPath, Bytes(text.begin(), text.end()));
  // The content lies beside the journal under the same name, with .pdb for .journal. journalPath
  // must therefore end in .journal, whose eight characters are cut off here.
  std::string tempPath = journalPath.substr(0, journalPath.size() - std::string(".journal").size()) + ".pdb";
  WriteFileBytes(tempPath, temp);
  ::chmod(journalPath.c_str(), 0600);
  ::chmod(tempPath.c_str(), 0600);
}

// Each journal is well formed and names its target correctly, yet must not be carried out: twice
// the target is a text file, once the new content is no database. The files stay for the user to
// judge, and other databases work on.
TEST_F(ChangeSafety, APlantedJournalChangesNothingThatIsNoDatabaseOfOurs) {
  MakeTable("t.pdb", {"a", "b"});
  MakeTable("other.pdb", {"x"});
  const std::string victim = box.Path("victim.txt");
  const std::string precious = "export PATH=$HOME/bin:$PATH\n";
  WriteFileBytes(victim, Bytes(precious.begin(), precious.end()));
  const Bytes database = ReadFileBytes(box.Path("other.pdb"));
  const Bytes t = ReadFileBytes(box.Path("t.pdb"));
  // The junk is as long as t.pdb, so its size gives nothing away and its content has to be
  // examined.
  const Bytes junk(t.size(), 'J');
  const struct {
    const char* what;
    std::string journal, target;
    Bytes temp;
    std::string refused;  // what `dump TARGET` says, "" when it is not run
  } cases[] = {
      {"a text file named by the single journal", box.dir / "state/quorva/TempQuorvaFile.journal", victim, database,
       ""},
      {"a text file named by its own journal", box.Journal(victim), victim, database, ""},
      {"a database, from bytes that are no database", box.Journal(box.Path("t.pdb")), box.Path("t.pdb"), junk,
       "is no whole database: it is not a Quorva database; the change stays in " + box.Journal(box.Path("t.pdb"))},
  };
  for (const auto& c : cases) {
    Plant(c.journal, c.target, c.temp);
    const Bytes target = ReadFileBytes(c.target);
    // The next command of any kind looks for journals first.
    ProcessResult info = box.Quorva({"info", "other.pdb"});
    EXPECT_EQ(info.status, 0) << c.what << ": " << info.err;
    ProcessResult add = box.Quorva({"add", "other.pdb", "y", "2"});
    EXPECT_EQ(add.status, 0) << c.what << ": " << add.err;
    // Only the target that is a database is opened directly; it must be refused with the reason,
    // since its change cannot be completed.
    if (!c.refused.empty()) {
      ProcessResult dump = box.Quorva({"dump", c.target});
      EXPECT_EQ(dump.status, 1) << c.what;
      EXPECT_TRUE(Contains(dump.err, c.refused)) << c.what << ": " << dump.err;
    }
    EXPECT_EQ(ReadFileBytes(c.target), target) << c.what;
    // The two files are the journal and its content. They are removed after each case, so that the
    // next one starts with its own pair alone.
    EXPECT_EQ(box.Left().size(), 2u) << c.what << ": both are kept";
    for (const std::string& left : box.Left()) std::filesystem::remove(left);
  }
  EXPECT_EQ(ReadText(victim), precious);
}

// Every case plants a journal that would be carried out in a proper folder, spoils the folder, and
// expects each command to be refused. Then the folder is put right and the same journal is carried
// out, which proves that the folder alone was the reason.
TEST_F(ChangeSafety, AStateFolderOthersCanWriteIsRefusedAndNothingInItApplied) {
  MakeTable("t.pdb", {"a", "b"});
  MakeTable("other.pdb", {"x"});
  const std::string state = box.dir / "state", root = box.dir / "state/quorva";
  const bool root_user = ::geteuid() == 0;
  // spoil makes the folder unacceptable and mend undoes that. The functions refer to root and
  // state by reference, so those strings must outlive the cases.
  struct Case {
    const char* what;
    std::function<void()> spoil, mend;
    std::string message;
  };
  std::vector<Case> cases = {
      {"the device root writable by all", [&] { ::chmod(root.c_str(), 0777); }, [&] { ::chmod(root.c_str(), 0700); },
       "will not use the folder " + root + ": others may write in it, who could choose what a change writes; make it "
       "yours and writable by you alone (chmod 700 " + root + "), or remove it"},
      {"the state folder writable by its group", [&] { ::chmod(state.c_str(), 0775); },
       [&] { ::chmod(state.c_str(), 0755); },
       "will not use the state folder " + state + ": others may write in it"},
  };
  // Only root may give files to another user, so the case is added for root alone; other users get
  // a note in the output instead.
  if (root_user) {
    // Another real user: nobody, whom every system has.
    cases.push_back({"the device root and what is in it owned by another user",
                     [&] {
                       // lchown changes an entry itself and does not follow a link. The iterator
                       // leaves out root, which therefore gets its own call below.
                       for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
                         ASSERT_EQ(::lchown(e.path().c_str(), 65534, 65534), 0);
                       }
                       ASSERT_EQ(::chown(root.c_str(), 65534, 65534), 0);
                     },
                     [&] {
                       for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
                         ASSERT_EQ(::lchown(e.path().c_str(), 0, 0), 0);
                       }
                       ASSERT_EQ(::chown(root.c_str(), 0, 0), 0);
                     },
                     "will not use the folder " + root + ": it belongs to another user (uid 65534)"});
  } else {
    std::cout << "[ SKIPPED  ] a folder another user owns: giving it to another user needs root\n";
  }
  const std::string before = Dump("t.pdb");
  const std::string other = Dump("other.pdb");
  for (const Case& c : cases) {
    // A whole journal that would make t.pdb a copy of other.pdb.
    Plant(box.Journal(box.Path("t.pdb")), box.Path("t.pdb"), ReadFileBytes(box.Path("other.pdb")));
    // The folder is spoiled after planting, so the program meets a complete journal and has to
    // refuse it because of where it lies.
    c.spoil();
    // The third command concerns a database that has no journal, and it is refused too: all
    // databases share this folder, so here, unlike with a single stuck change, none can go on.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"dump", "t.pdb"}, {"add", "t.pdb", "z", "3"}, {"add", "other.pdb", "z", "3"}}) {
      ProcessResult r = box.Quorva(args);
      EXPECT_EQ(r.status, 1) << c.what << ": " << args[0] << " " << args[1];
      EXPECT_TRUE(Contains(r.err, c.message)) << c.what << ": " << r.err;
    }
    c.mend();
    // Refused commands must neither apply nor delete what they found.
    EXPECT_EQ(box.Left().size(), 2u) << c.what;
    // Mended, the folder is trusted again and its journal finished.
    EXPECT_EQ(Dump("t.pdb"), other) << c.what;
    EXPECT_TRUE(box.LeftNothing()) << c.what;
    // t.pdb is now a copy of other.pdb and has to be built again for the next case. These are
    // ASSERTs because a wrong start would make the following results meaningless.
    ASSERT_EQ(box.Quorva({"create", "--force", "t.pdb", "Name:TEXT", "N:NUMBER"}).status, 0);
    ASSERT_EQ(box.Quorva({"add", "t.pdb", "a", "1"}).status, 0);
    ASSERT_EQ(box.Quorva({"add", "t.pdb", "b", "1"}).status, 0);
    ASSERT_EQ(Dump("t.pdb"), before);
  }
}

TEST_F(ChangeSafety, AStuckChangeBlocksOnlyItsOwnDatabase) {
  m_copyBack = true;  // the journaled copy-back is what this is about
  MakeTable("a.pdb", {"a1", "a2", "a3"});
  MakeTable("b.pdb", {"b1"});
  // set is killed inside its copy-back: a.pdb is neither old nor new.
  const std::vector<std::string> set = {"set", "a.pdb", "1", "a much longer first value", "1"};
  const int copyBack = Ordinal(set, kCopyCall, "/a.pdb", 2);
  ProcessResult crash = KilledAt(kCopyCall, copyBack, set);
  ASSERT_TRUE(crash.killed || crash.status == 128 + SIGKILL) << crash.status << crash.err;
  const std::string journal = box.Journal(box.Path("a.pdb"));
  ASSERT_TRUE(std::filesystem::exists(journal));
  // a.pdb is replaced by a copy; the original is kept under another name.
  std::filesystem::copy_file(box.Path("a.pdb"), box.Path("a.copy"));
  std::filesystem::rename(box.Path("a.pdb"), box.Path("a.orig"));
  std::filesystem::rename(box.Path("a.copy"), box.Path("a.pdb"));

  // Another database's changes and reads never wait on a.pdb's.
  ProcessResult add = box.Quorva({"add", "b.pdb", "hello", "2"});
  EXPECT_EQ(add.status, 0) << add.err;
  EXPECT_EQ(Dump("b.pdb"), "Name\tN\nb1\t1.00\nhello\t2.00\n");
  // Nor does the copy, another file.
  ProcessResult info = box.Quorva({"info", "a.pdb"});
  EXPECT_FALSE(Contains(info.err, "An interrupted change")) << info.err;
  EXPECT_TRUE(std::filesystem::exists(journal));
  // The original is the file the change was made to: opened under any name, it is finished.
  EXPECT_EQ(Dump("a.orig"), "Name\tN\na much longer first value\t1.00\na2\t1.00\na3\t1.00\n");
  EXPECT_TRUE(box.LeftNothing());
}

TEST_F(ChangeSafety, AJournalOfTheSingleSlotOfOlderBuildsIsStillFinished) {
  m_copyBack = true;  // the journaled copy-back is what this is about
  MakeTable("t.pdb", {"a", "b", "c"});
  MakeTable("other.pdb", {"x"});
  const std::vector<std::string> addNew = {"add", "t.pdb", "new", "9"};
  const int copyBack = Ordinal(addNew, kCopyCall, "/t.pdb", 2);
  ProcessResult crash = KilledAt(kCopyCall, copyBack, addNew);
  ASSERT_TRUE(crash.killed || crash.status == 128 + SIGKILL) << crash.status << crash.err;
  // What an older build left: the same journal under the one name it used.
  const std::string legacy = box.dir / "state/quorva/TempQuorvaFile";
  std::filesystem::rename(box.Journal(box.Path("t.pdb")), legacy + ".journal");
  std::filesystem::rename(box.Temp(box.Path("t.pdb")), legacy + ".pdb");
  ASSERT_EQ(box.Quorva({"info", "other.pdb"}).status, 0);
  EXPECT_TRUE(box.LeftNothing());
  EXPECT_EQ(Dump("t.pdb"), "Name\tN\na\t1.00\nb\t1.00\nc\t1.00\nnew\t9.00\n");
}

// create --force has to replace the file behind the link and keep the link, also when the two lie
// in different folders.
TEST_F(ChangeSafety, CreateForceOnALinkReplacesTheFileItLeadsTo) {
  MakeTable("real.pdb", {"a"});
  std::filesystem::create_directory(box.Path("sub"));
  std::filesystem::rename(box.Path("real.pdb"), box.Path("sub/real.pdb"));
  // The target is relative, so it is resolved from the folder of the link.
  std::filesystem::create_symlink("sub/real.pdb", box.Path("link.pdb"));
  ProcessResult create = box.Quorva({"create", "--force", "link.pdb", "X:TEXT"});
  EXPECT_EQ(create.status, 0) << create.err;
  EXPECT_TRUE(std::filesystem::is_symlink(box.Path("link.pdb")));
  EXPECT_EQ(Dump("sub/real.pdb"), "X\n");
  // The new content may be written beside the real file or beside the link; neither folder may
  // keep a leftover of it.
  EXPECT_FALSE(std::filesystem::exists(box.Path("sub/real.pdb.quorva-new")));
  EXPECT_FALSE(std::filesystem::exists(box.Path("link.pdb.quorva-new")));
  // A link that leads nowhere is refused, and stays.
  std::filesystem::create_symlink("gone.pdb", box.Path("dangling.pdb"));
  ProcessResult dangling = box.Quorva({"create", "--force", "dangling.pdb", "X:TEXT"});
  EXPECT_EQ(dangling.status, 1);
  EXPECT_TRUE(Contains(dangling.err, "dangling.pdb: a symbolic link to nothing")) << dangling.err;
  EXPECT_TRUE(std::filesystem::is_symlink(box.Path("dangling.pdb")));
  // Writing through the dangling link would have created this file.
  EXPECT_FALSE(std::filesystem::exists(box.Path("gone.pdb")));
}

TEST_F(ChangeSafety, ADamagedFileIsRefusedWithItsReasonByEverySubcommand) {
  MakeTable("t.pdb", {"a"});
  Bytes bytes = ReadFileBytes(box.Path("t.pdb"));
  // Bytes 76 and 77 are the record count, high byte first: 0x03E8 is 1000. The list starts at byte
  // 78 with 8 bytes per record, so it would end at 78 + 8000 = 8078.
  bytes[76] = 0x03;  // 1000 records in a file that holds one
  bytes[77] = 0xE8;
  WriteFileBytes(box.Path("t.pdb"), bytes);
  const std::string reason = "t.pdb: damaged database: its record list of 1000 records would end at byte 8078, past "
                             "the end of the file (" + std::to_string(bytes.size()) + " bytes)\n";
  // Commands that read and commands that write are both here: each must find the damage before it
  // prints or changes anything.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"info", "t.pdb"}, {"dump", "t.pdb"}, {"export", "t.pdb"}, {"find", "t.pdb", "a"},
        {"stats", "t.pdb", "N"}, {"add", "t.pdb", "b", "2"}, {"set", "t.pdb", "1", "b", "2"}, {"delete", "t.pdb", "1"}}) {
    ProcessResult r = box.Quorva(args);
    EXPECT_EQ(r.status, 2) << args[0];
    // The whole error output is compared, so a second message, or one that differs between the
    // commands, fails the test.
    EXPECT_EQ(r.err, "quorva: " + args[0] + ": " + reason) << args[0];
  }
  EXPECT_EQ(ReadFileBytes(box.Path("t.pdb")), bytes);
}

}  // namespace

// The real program when processes meet, reads fail, output cannot be written
// and folders are unusable: nothing lost, and the message says what happened.
#include <chrono>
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

std::string ReadText(const std::string& path) {
  Bytes b = ReadFileBytes(path);
  return std::string(b.begin(), b.end());
}

class ChangeSafety : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(HaveStrace()) << "strace is missing: scripts/deps.sh lists it"; }

  void MakeTable(const std::string& file, std::initializer_list<const char*> names) {
    ASSERT_EQ(box.Quorva({"create", file, "Name:TEXT", "N:NUMBER"}).status, 0);
    for (const char* name : names) ASSERT_EQ(box.Quorva({"add", file, name, "1"}).status, 0);
  }

  // quorva ARGS under strace, with the given strace options first.
  ProcessResult Traced(std::vector<std::string> options, const std::vector<std::string>& args,
                       const std::string& out = "/dev/null") {
    options.insert(options.begin(), {"strace", "-o", "/dev/null"});
    options.push_back(QUORVA_BINARY_PATH);
    options.insert(options.end(), args.begin(), args.end());
    return box.Run(options, out);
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
      if (line.find(file + ">") != std::string::npos && --nth == 0) return ordinal;
    }
    ADD_FAILURE() << "no " << call << " on " << file;
    return 0;
  }

  std::string Dump(const std::string& file) {
    const std::string out = box.Path("dump.out");
    ProcessResult r = box.Quorva({"dump", file}, out);
    return r.status == 0 ? ReadText(out) : "exit " + std::to_string(r.status) + ": " + r.err;
  }

  Sandbox box;
};

TEST_F(ChangeSafety, AJournalThatCannotBeReadIsKeptAndTheDatabaseRefusedUntilItCanBe) {
  MakeTable("t.pdb", {"a", "b", "c"});
  MakeTable("other.pdb", {"x"});
  const std::string otherBefore = Dump("other.pdb");
  // An add cut short inside its copy-back: the file is neither old nor new.
  const std::string db = box.Path("t.pdb");
  const std::vector<std::string> addNew = {"add", "t.pdb", "new", "9"};
  const int copyBack = Ordinal(addNew, "pwrite64", "/t.pdb", 2);  // after the space at the end is claimed
  ProcessResult crash =
      Traced({"-e", "trace=pwrite64", "-e", "inject=pwrite64:signal=KILL:when=" + std::to_string(copyBack)}, addNew);
  ASSERT_TRUE(crash.killed || crash.status == 128 + SIGKILL) << crash.status << crash.err;
  ASSERT_TRUE(std::filesystem::exists(box.Journal()));

  // Every open of the journal fails: nobody may take it for torn.
  const std::vector<std::string> journalFails = {"-P",           box.Journal(), "-e",
                                                 "trace=openat", "-e",          "inject=openat:error=EIO"};
  for (const char* file : {"t.pdb", "other.pdb"}) {
    ProcessResult r = Traced(journalFails, {"info", file});
    EXPECT_EQ(r.status, 1) << file;
    EXPECT_TRUE(Contains(r.err, "An interrupted change to this database could not be finished: cannot read " +
                                    box.Journal() + ": Input/output error"))
        << r.err;
  }
  ProcessResult add = Traced(journalFails, {"add", "other.pdb", "y", "2"});
  EXPECT_EQ(add.status, 1);
  EXPECT_TRUE(Contains(add.err, "could not be finished: cannot read " + box.Journal())) << add.err;

  // The database cannot be written: its change is stuck, and blocks the others.
  const std::vector<std::string> databaseFails = {"-P", db, "-e", "trace=openat", "-e", "inject=openat:error=EROFS"};
  ProcessResult info = Traced(databaseFails, {"info", "t.pdb"});
  EXPECT_EQ(info.status, 1);
  EXPECT_TRUE(Contains(info.err, db + ": An interrupted change to this database could not be finished: cannot open " +
                                     db + " for writing: Read-only file system"))
      << info.err;
  ProcessResult blocked = Traced(databaseFails, {"add", "other.pdb", "y", "2"});
  EXPECT_EQ(blocked.status, 1);
  EXPECT_TRUE(Contains(blocked.err, db + ": An interrupted change to this database could not be finished"))
      << blocked.err;
  ASSERT_TRUE(std::filesystem::exists(box.Journal()));

  // Once the journal can be read and the database written, the next start finishes the change.
  EXPECT_EQ(Dump("other.pdb"), otherBefore);
  EXPECT_EQ(Dump("t.pdb"), "Name\tN\na\t1.00\nb\t1.00\nc\t1.00\nnew\t9.00\n");
  EXPECT_TRUE(box.LeftNothing());
}

TEST_F(ChangeSafety, ASecondWriterAndAReaderWaitForAChangeAtWorkOrSayWhy) {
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
    Started first = box.Start(argv);
    for (int i = 0; i < 500 && !std::filesystem::exists(box.Journal()); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(std::filesystem::exists(box.Journal()));
    Started readA = box.Start({QUORVA_BINARY_PATH, "dump", "a.pdb"}, box.Path("a.out"));
    Started writeB = box.Start({QUORVA_BINARY_PATH, "add", "b.pdb", "b2", "2"});
    Started writeA = box.Start({QUORVA_BINARY_PATH, "add", "a.pdb", "a3", "3"});
    // A database nobody changes is read at once, whatever the journal says.
    const auto start = std::chrono::steady_clock::now();
    ProcessResult rc = box.Run({QUORVA_BINARY_PATH, "dump", "c.pdb"}, box.Path("c.out"));
    EXPECT_EQ(rc.status, 0) << rc.err;
    EXPECT_EQ(ReadText(box.Path("c.out")), "Name\tN\nc1\t1.00\n");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(pdb::kChangeWaitMs - 500));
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
  {
    platform::Device device(box.dir.path(), box.dir / "state/quorva");
    platform::ScopedDevice scope(device);
    SchemaBlockResult schema = BuildSchemaBlock({{u"Name", u"TEXT"}});
    CNewPDBGenerator generator;
    generator.SetDatabase(u"big", CString::FromUtf8(box.Path("big.pdb")));
    ASSERT_TRUE(generator.CreateDatabase());
    generator.WriteSchema(schema.block.data(), static_cast<int>(schema.block.size()));
    generator.Close();
    CPDBDatabase db;
    ASSERT_TRUE(db.OpenDatabase(CString::FromUtf8(box.Path("big.pdb"))));
    const std::string row("\0\2row of text along a line", 25);
    std::vector<BYTE> data;
    std::vector<DWORD> ends;
    for (int i = 0; i < 4000; ++i) {
      data.insert(data.end(), row.begin(), row.end());
      ends.push_back(static_cast<DWORD>(data.size()));
    }
    ASSERT_TRUE(db.AppendRecords(data.data(), ends.data(), static_cast<WORD>(ends.size())));
  }
  for (const char* command : {"info", "dump"}) {
    ProcessResult full = box.Quorva({command, "big.pdb"}, "/dev/full");
    EXPECT_EQ(full.status, 1) << command;
    EXPECT_TRUE(Contains(full.err, "cannot write the output: No space left on device")) << command << full.err;
  }
  // The second of several writes fails.
  ProcessResult partial = Traced({"-P", box.Path("out"), "-e", "trace=write", "-e", "inject=write:error=EIO:when=2"},
                                 {"dump", "big.pdb"}, box.Path("out"));
  EXPECT_EQ(partial.status, 1);
  EXPECT_TRUE(Contains(partial.err, "cannot write the output: Input/output error")) << partial.err;
}

TEST_F(ChangeSafety, ControlCharactersAreShownEscaped) {
  const std::string file = "E\x1b[2J.pdb";
  ASSERT_EQ(box.Quorva({"create", file, "A\aB:TEXT"}).status, 0);
  ASSERT_EQ(box.Quorva({"add", file, std::string("x\x1b]0;t\ay\x7f\x01\tz\\")}).status, 0);
  const std::string out = box.Path("out");
  ASSERT_EQ(box.Quorva({"info", file}, out).status, 0);
  EXPECT_EQ(ReadText(out), "name\tE\\x1b[2J\nrecords\t1\nfields\t1\nappinfo\t86\nfield\tA\\x07B\tTEXT\t32765\n");
  ASSERT_EQ(box.Quorva({"dump", file}, out).status, 0);
  EXPECT_EQ(ReadText(out), "A\\x07B\nx\\x1b]0;t\\x07y\\x7f\\x01\\tz\\\\\n");
}

TEST_F(ChangeSafety, MessagesNameTheHostPathAndTheReason) {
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
  std::filesystem::create_directories(root + "/TempQuorvaFile.pdb");
  ProcessResult r = box.Quorva(changes[0].args);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.err, "cannot create " + root + "/TempQuorvaFile.pdb: Is a directory")) << r.err;
  EXPECT_EQ(ReadFileBytes(box.Path("t.pdb")), before);
  // create names the file it could not make and why.
  ProcessResult create = box.Quorva({"create", "nowhere/x.pdb", "A:TEXT"});
  EXPECT_EQ(create.status, 1);
  EXPECT_TRUE(Contains(create.err, "cannot create nowhere/x.pdb: nowhere/x.pdb.quorva-new: No such file or directory"))
      << create.err;
}

}  // namespace

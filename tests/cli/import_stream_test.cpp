// Import as a stream: the reader's bounds on hostile input, memory that does
// not grow with the input, input read before the database is taken, and
// streams (FIFOs, process substitution) as sources.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "engine/pdb_types.h"
#include "process_support.h"
#include "support/pdb_builder.h"
#include "values/csv.h"

using namespace testing_pdb;

namespace {

using S = csv::Reader::Status;

// Checks the CSV reader directly under small limits, then runs the quorva binary in a sandbox to
// import files, FIFOs and process substitutions. The reader tests go through ReadAll, which
// collects rows until the reader gives a status other than kRow and then notes where it stopped.
// The fixture builds t.pdb with one record for each test and keeps its bytes in original, so that
// a refused import can be shown to have changed nothing. Memory is judged by comparing the peaks
// of two runs, since the program's own size is part of both.
struct Read {
  std::vector<std::vector<std::string>> rows;
  std::vector<size_t> counts;
  // The status that ended the loop, so never kRow: either a clean end or the limit that was
  // passed.
  S end;
  long row = 0;
  size_t column = 0;
};

// Reads from next (bytes a few at a time, so that fields straddle refills)
// until the reader stops.
Read ReadAll(const std::function<size_t(char*, size_t)>& next, csv::Reader::Limits limits) {
  csv::Reader reader(next, limits);
  Read r;
  std::vector<std::string> fields;
  // Only a complete row is stored. A row that breaks a limit ends the loop before push_back, so
  // rows holds just the rows before it.
  while ((r.end = reader.Next(fields)) == S::kRow) {
    r.rows.push_back(fields);
    // Kept beside the row because it can exceed the number of fields: values beyond the field
    // limit are counted but not stored.
    r.counts.push_back(reader.Count());
  }
  r.row = reader.Row();
  r.column = reader.Column();
  return r;
}

Read ReadText(const std::string& text, csv::Reader::Limits limits) {
  size_t pos = 0;
  return ReadAll(
      [&](char* buf, size_t n) {
        // At most 5 bytes a call, and 0 once the text is used up, which tells the reader that the
        // input has ended. The first case below arrives as abcd, then "ab"" and then c" with the
        // line end, so the quoted field is split across calls.
        n = std::min<size_t>({n, 5, text.size() - pos});
        std::copy_n(text.data() + pos, n, buf);
        pos += n;
        return n;
      },
      limits);
}

}  // namespace

TEST(CsvReaderLimits, StopAtTheFirstBytePastALimit) {
  // Here a field may hold 4 bytes and a row 10; the last number bounds how many values are kept.
  const csv::Reader::Limits limits{4, 10, 3};
  const struct {
    const char* name;
    std::string text;
    S end;
    long row;
    size_t column;
    size_t rowsRead;
  } cases[] = {
      {"fields at the limit", "abcd,\"ab\"\"c\"\n", S::kEnd, 1, 1, 1},
      {"a plain field one byte over", "ok\nabc,abcde\n", S::kFieldTooLong, 2, 1, 1},
      {"a quoted field over", "\"ab,cd,\"\n", S::kFieldTooLong, 1, 0, 0},
      {"a doubled quote passing it", "\"abcd\"\"\"\n", S::kFieldTooLong, 1, 0, 0},
      {"a line break inside quotes counts", "\"ab\r\n\r\n\"\n", S::kFieldTooLong, 1, 0, 0},
      {"the row's fields together", "abcd,abcd,abc\n", S::kRowTooLong, 1, 2, 0},
      {"a line of nothing but commas", std::string(40, ',') + "\n", S::kRowTooLong, 1, 10, 0},
  };
  // Limits apply to the decoded value: "ab""c" is ab"c, 4 bytes, and just fits. Separators count
  // towards the row: abcd,abcd, uses up 10 bytes, so the next byte fails in column 2, and of 40
  // commas the eleventh is refused in column 10. Rows are numbered from 1, columns from 0.
  for (const auto& c : cases) {
    Read r = ReadText(c.text, limits);
    EXPECT_EQ(r.end, c.end) << c.name;
    EXPECT_EQ(r.row, c.row) << c.name;
    // After a clean end no field is at fault, so the column in that case's entry is not compared.
    if (c.end != S::kEnd) {
      EXPECT_EQ(r.column, c.column) << c.name;
    }
    EXPECT_EQ(r.rows.size(), c.rowsRead) << c.name;
  }

  // Values past the field limit are counted, not kept.
  Read many = ReadText("a,b,c,d,e,f\nx\n", {4, 100, 3});
  ASSERT_EQ(many.end, S::kEnd);
  ASSERT_EQ(many.rows.size(), 2u);
  EXPECT_EQ(many.rows[0], (std::vector<std::string>{"a", "b", "c", "d"}));
  // Six values were seen and four kept, one more than the limit of 3. The second row's count of 1
  // shows that counting starts afresh with each row.
  EXPECT_EQ(many.counts, (std::vector<size_t>{6, 1}));
  EXPECT_EQ(many.rows[1], std::vector<std::string>{"x"});
}

// The source never returns 0, so only the field limit can end the loop. The three starts put the
// endless run in a plain field, a quoted field and the second field of a row.
TEST(CsvReaderLimits, AnEndlessFieldIsRefusedNotHeld) {
  for (const char* start : {"", "\"", "a,"}) {
    std::string first = start;
    Read r = ReadAll(
        [&](char* buf, size_t n) {
          // The whole buffer is filled first and the start then laid over it. Erasing what was
          // sent makes the start appear once, at the very beginning, even if a call asks for fewer
          // bytes than it has.
          std::fill_n(buf, n, 'x');
          const size_t lead = std::min(n, first.size());
          std::copy_n(first.data(), lead, buf);
          first.erase(0, lead);
          return n;
        },
        {1 << 16, 1 << 20, 5});
    EXPECT_EQ(r.end, S::kFieldTooLong) << start;
  }
}

namespace {

class ImportStream : public ::testing::Test {
 protected:
  void SetUp() override {
    PdbBuilder b;
    b.fields = {{PDB_TEXT, "T", 32765, 0}, {PDB_BYTE, "B"}};
    b.records = {Record({Text("old"), U8(1)})};
    original = b.Build();
    WriteFileBytes(box.Path("t.pdb"), original);
  }
  void Write(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // command reads it. Binary mode keeps the line ends as given.
    std::ofstream(box.Path(name), std::ios::binary) << text;
  }
  std::string Dump() {
    ProcessResult r = box.Quorva({"dump", "t.pdb"}, box.Path("dump.txt"));
    // EXPECT and not ASSERT: the fatal form returns without a value, which a function returning a
    // string cannot do.
    EXPECT_EQ(r.status, 0) << r.err;
    std::ifstream in(box.Path("dump.txt"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Runs quorva ARGS in the sandbox and gives its peak resident memory in KB.
  long PeakKb(const std::vector<std::string>& args, ProcessResult* result) {
    std::vector<std::string> argv = {QUORVA_BINARY_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    // These pointers go into the strings of argv, so argv must not change from here until the
    // spawn.
    for (std::string& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    const std::string err = box.Path("peak.err");
    // Freed blocks that the checked build holds back would count as in use.
    std::vector<std::string> env = {"XDG_STATE_HOME=" + box.Path("state"),
                                    "ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=0"};
    // The child gets these two variables and nothing else of this process's environment.
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // Spawned, not forked: a forked child's peak would count this process's pages.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Makes the sandbox the child's working folder, so that plain names such as t.pdb in the
    // arguments are found there.
    posix_spawn_file_actions_addchdir_np(&actions, box.dir.path().c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0);
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child. getrusage with RUSAGE_CHILDREN would give the
    // largest peak of all children waited for so far, which would hide a smaller second run.
    wait4(pid, &status, 0, &usage);
    // A child ended by a signal has no exit code; -1 keeps it from passing as success or as an
    // ordinary refusal.
    result->status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(err);
    std::stringstream text;
    text << in.rdbuf();
    result->err = text.str();
    // Linux gives ru_maxrss in kilobytes, the unit the limits below are written in.
    return usage.ru_maxrss;
  }

  Sandbox box;
  Bytes original;
};

}  // namespace

TEST_F(ImportStream, MemoryStaysFlatWhateverTheInputSize) {
  Write("small.csv", "T,B\nsmall,2\n");
  // About 40 MB: 1,300 rows of a 30,000-character text.
  {
    // The inner scope closes the stream, so all rows are on disk before the import starts.
    std::ofstream big(box.Path("big.csv"), std::ios::binary);
    big << "T,B\n";
    const std::string text(30000, 'q');
    // The remainder keeps B within 0 to 255, the range of a byte field, so that no row is refused
    // for its number.
    for (int i = 0; i < 1300; ++i) big << text << "," << i % 256 << "\n";
  }
  ProcessResult small, big;
  const long smallKb = PeakKb({"import", "t.pdb", "small.csv"}, &small);
  ASSERT_EQ(small.status, 0) << small.err;
  const long bigKb = PeakKb({"import", "t.pdb", "big.csv"}, &big);
  ASSERT_EQ(big.status, 0) << big.err;
  // The larger input has about 39 MB more than the small one, so an import that held it whole
  // would go far over the 12 MB allowed here.
  EXPECT_LT(bigKb - smallKb, 12 * 1024) << "small " << smallKb << " KB, big " << bigKb << " KB";
  ProcessResult info = box.Quorva({"info", "t.pdb"}, box.Path("info.txt"));
  std::ifstream in(box.Path("info.txt"));
  std::stringstream text;
  text << in.rdbuf();
  // 1302 is the fixture's record, the one row of small.csv and the 1,300 of big.csv: no row was
  // lost on the way.
  EXPECT_NE(text.str().find("records\t1302\n"), std::string::npos) << text.str();
}

TEST_F(ImportStream, ALineLongerThanAnyFieldIsRefusedAsSoonAsSeen) {
  {
    std::ofstream csv(box.Path("line.csv"), std::ios::binary);
    csv << "T,B\nfine,1\n";
    const std::string chunk(1 << 20, 'z');
    for (int i = 0; i < 30; ++i) csv << chunk;  // 30 MB, no line end
  }
  ProcessResult r, info;
  // info opens the same database without importing, which gives the base that the refused import
  // is measured against.
  const long baseKb = PeakKb({"info", "t.pdb"}, &info);
  const long kb = PeakKb({"import", "t.pdb", "line.csv"}, &r);
  EXPECT_EQ(r.status, 1);
  // The header is row 1 and the valid row is row 2, so the endless line is row 3.
  EXPECT_EQ(r.err, "quorva: import: row 3, field T: longer than any field can be (more than 131070 bytes)\n");
  // The line is 30 MB long; reading it to its end in memory before refusing it would break the 8
  // MB bound.
  EXPECT_LT(kb - baseKb, 8 * 1024) << "info " << baseKb << " KB, import " << kb << " KB";
  // The valid row before the bad one is not added either: a refused import leaves the file as it
  // was, byte for byte.
  EXPECT_EQ(ReadFileBytes(box.Path("t.pdb")), original);

  // As many values as bytes, but no row holds more than a record can.
  Write("commas.csv", "T,B\n" + std::string(3 << 20, ',') + "\n");
  ProcessResult commas = box.Quorva({"import", "t.pdb", "commas.csv"});
  EXPECT_EQ(commas.status, 1);
  // The limit is 1048576 bytes and each comma is one: that many commas pass, and the next one is
  // met in field 1048577, counting fields from 1.
  EXPECT_EQ(commas.err,
            "quorva: import: row 2, field 1048577: the row is longer than any record can be (more than 1048576 bytes)\n");
  Write("wide.csv", "T,B\na,1,2,3,4\n");
  // The table has two fields, so the first value too many is the third, while the message still
  // gives the row's full count of 5.
  EXPECT_EQ(box.Quorva({"import", "t.pdb", "wide.csv"}).err,
            "quorva: import: row 2, field 3: one value too many (the row has 5 values, 2 expected)\n");
  EXPECT_EQ(ReadFileBytes(box.Path("t.pdb")), original);
}

TEST_F(ImportStream, AnEmptyInputIsRefusedAHeaderAloneIsNot) {
  Write("empty.csv", "");
  Write("blank.csv", "\r\n\n");
  Write("header.csv", "T,B\r\n");
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"import", "t.pdb", "empty.csv"}, 1, "quorva: import: the input is empty: no header row, no rows\n"},
      {{"import", "t.pdb", "blank.csv"}, 1, "quorva: import: the input is empty: no header row, no rows\n"},
      {{"import", "--no-header", "t.pdb", "empty.csv"}, 1, "quorva: import: the input is empty: no rows\n"},
      {{"import", "t.pdb", "header.csv"}, 0, ""},
  };
  for (const auto& c : cases) {
    ProcessResult r = box.Quorva(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[2];
    EXPECT_EQ(r.err, c.err) << c.args[2];
    EXPECT_EQ(ReadFileBytes(box.Path("t.pdb")), original) << c.args[2];
  }
  // A producer that fails leaves the pipeline failing, not adding nothing in silence.
  ProcessResult piped = box.Run({"bash", "-c", "false | \"$0\" import t.pdb -", QUORVA_BINARY_PATH});
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(piped.err, "quorva: import: the input is empty: no header row, no rows\n");
}

TEST_F(ImportStream, AProcessSubstitutionIsAFineSource) {
  ProcessResult r =
      box.Run({"bash", "-c", "\"$0\" import t.pdb <(printf 'B,T\\n7,seven\\n')", QUORVA_BINARY_PATH});
  ASSERT_EQ(r.status, 0) << r.err;
  // The input's header is B,T, the reverse of the table's order. Finding seven before 7 shows that
  // the columns are matched by name.
  EXPECT_NE(Dump().find("seven\t7"), std::string::npos);
  // An SQLite file's first bytes through a pipe are read as CSV, not taken
  // for a database (and lost to the peek).
  ProcessResult sqlite = box.Run(
      {"bash", "-c", "\"$0\" import t.pdb <(printf 'SQLite format 3\\0,B\\nx,1\\n')", QUORVA_BINARY_PATH});
  EXPECT_EQ(sqlite.status, 1);
  // The message quotes the start of the header, so the first bytes of the pipe did reach the CSV
  // reader.
  EXPECT_NE(sqlite.err.find("field SQLite format 3"), std::string::npos) << sqlite.err;
}

TEST_F(ImportStream, TheDatabaseIsFreeWhileTheInputIsRead) {
  const std::string fifo = box.Path("rows.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Started import = box.Start({QUORVA_BINARY_PATH, "import", "t.pdb", "rows.fifo"});
  // Wait for the import to open its end (a writer alone cannot open a FIFO).
  int writer = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Opening a FIFO for writing with O_NONBLOCK fails at once while nobody reads it, so the loop
  // tries every 10 ms, for 20 seconds at most, where a blocking open could hang the test.
  while ((writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GE(writer, 0) << "the import never opened the FIFO";
  // Clears O_NONBLOCK again, so that the writes below wait for room in the pipe and do not fail
  // when it is full.
  fcntl(writer, F_SETFL, 0);
  const std::string first = "T,B\nfirst,2\n";
  ASSERT_EQ(write(writer, first.data(), first.size()), static_cast<ssize_t>(first.size()));

  // The producer is slow: meanwhile the database reads and changes as ever.
  EXPECT_NE(Dump().find("old\t1"), std::string::npos);
  ProcessResult add = box.Quorva({"add", "t.pdb", "added", "3"});
  EXPECT_EQ(add.status, 0) << add.err;

  const std::string rest = "second,4\n";
  ASSERT_EQ(write(writer, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
  // Closing the only writer gives the import its end of input; without this the Wait below would
  // not return.
  close(writer);
  ProcessResult done = box.Wait(import);
  ASSERT_EQ(done.status, 0) << done.err;
  const std::string dump = Dump();
  // The record added meanwhile stands before both imported rows, although first was sent before
  // it: the rows went in only after the input had ended, on top of the database as it then was.
  EXPECT_NE(dump.find("old\t1\nadded\t3\nfirst\t2\nsecond\t4\n"), std::string::npos) << dump;
  EXPECT_TRUE(box.LeftNothing());
}

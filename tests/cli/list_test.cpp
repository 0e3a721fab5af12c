// quorva list: the database list screen's rows for scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/database_scan.h"
#include "engine/pdb_types.h"
#include "platform/core/device.h"
#include "quorva_run.h"
#include "support/pdb_builder.h"

using namespace testing_pdb;

TEST(ListCommand, PrintsTheListScreensRowsWithTheirPaths) {
  TempDir dir;
  const std::string docs = dir / "docs";
  auto database = [&](const std::string& path, const std::string& name) {
    std::filesystem::create_directories(std::filesystem::path(docs + "/" + path).parent_path());
    PdbBuilder b;
    b.name = name;
    b.fields = {{PDB_TEXT, "T", 32765, 0}};
    WriteFileBytes(docs + "/" + path, b.Build());
  };
  database("a.pdb", "Alpha");
  database("sub/deeper/b.PDB", "Beta\tTab");
  database(".hidden/c.pdb", "Gamma");
  database("data.Pdb", "Not listed: the extension");
  WriteFileBytes(docs + "/notes.pdb", Bytes(100, 'x'));
  // Our type and creator without a field list (none named; one past the end):
  // no database, for list as for info and the screens.
  for (const bool pastEnd : {false, true}) {
    PdbBuilder b;
    b.name = "No list";
    b.fields = {{PDB_TEXT, "T", 20, 0}};
    Bytes bytes = b.Build();
    const uint32_t at = pastEnd ? static_cast<uint32_t>(bytes.size() - 1) : 0;
    for (int i = 0; i < 4; ++i) bytes[52 + i] = static_cast<unsigned char>(at >> (24 - 8 * i));
    const std::string file = docs + (pastEnd ? "/past-end.pdb" : "/no-list.pdb");
    WriteFileBytes(file, bytes);
    QuorvaResult info = RunQuorva(dir, {"info", file});
    EXPECT_EQ(info.status, 2) << info.err;
    EXPECT_NE(info.err.find("not a Quorva database"), std::string::npos) << info.err;
  }

  // The screen puts each database it finds at the top: the reverse of the scan.
  std::vector<std::string> scanned;
  {
    platform::Device device(docs, dir / "state");
    platform::ScopedDevice scope(device);
    ScanForDatabases(CString(u"\\My Documents\\"), [&](const CString& name, const CString& path) {
      scanned.push_back(name.ToUtf8() + "\t" + device.HostPath(path).value());
    });
  }
  ASSERT_EQ(scanned.size(), 3u);
  std::string expected;
  for (auto it = scanned.rbegin(); it != scanned.rend(); ++it) expected += *it + "\n";
  expected.replace(expected.find("Beta\tTab"), 8, "Beta\\tTab");

  QuorvaResult fromEnvironment = RunQuorva(dir, {"list"});
  EXPECT_EQ(fromEnvironment.status, 0) << fromEnvironment.err;
  EXPECT_EQ(fromEnvironment.out, expected);
  std::sort(scanned.begin(), scanned.end());
  EXPECT_EQ(scanned, (std::vector<std::string>{"Alpha\t" + docs + "/a.pdb", "Beta\tTab\t" + docs + "/sub/deeper/b.PDB",
                                               "Gamma\t" + docs + "/.hidden/c.pdb"}));

  QuorvaResult relative = RunQuorva(dir, {"list", "docs/"});
  EXPECT_EQ(relative.status, 0);
  std::string shortened = expected;
  for (size_t at; (at = shortened.find(docs)) != std::string::npos;) shortened.replace(at, docs.size(), "docs");
  EXPECT_EQ(relative.out, shortened);

  // A name that is not UTF-8 shows its byte escaped, as a control character does.
  database("caf\xe9/\xe9t\xe9.pdb", "Latin");
  QuorvaResult latin = RunQuorva(dir, {"list", docs + "/caf\xe9"});
  EXPECT_EQ(latin.status, 0) << latin.err;
  EXPECT_EQ(latin.out, "Latin\t" + docs + "/caf\\xe9/\\xe9t\\xe9.pdb\n");

  QuorvaResult missing = RunQuorva(dir, {"list", "nowhere"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "quorva: list: nowhere: not a folder\n");
}

// A path that is not UTF-8 cannot be a JSON string as it stands: beside the
// text (each bad byte as U+FFFD) come its bytes, from which it is found again.
TEST(ListCommand, JsonKeepsAPathThatIsNotUtf8Recoverable) {
  TempDir dir;
  const std::string name = "caf\xe9.pdb";  // Latin-1, no UTF-8
  std::filesystem::create_directories(dir / "docs");
  PdbBuilder b;
  b.fields = {{PDB_TEXT, "T", 32765, 0}};
  WriteFileBytes(dir / ("docs/" + name), b.Build());
  WriteFileBytes(dir / "docs/plain.pdb", b.Build());
  QuorvaResult r = RunQuorva(dir, {"list", "--json", "docs"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("{\"name\":\"Test\",\"path\":\"docs/plain.pdb\"}\n"), std::string::npos) << r.out;
  const std::string base64 = "ZG9jcy9jYWbpLnBkYg==";  // "docs/caf\xe9.pdb"
  EXPECT_NE(r.out.find("\"path\":\"docs/caf\xef\xbf\xbd.pdb\",\"path_base64\":\"" + base64 + "\"}"), std::string::npos)
      << r.out;
  // The bytes name the file: find --json gives them too, and they open it.
  QuorvaResult found = RunQuorva(dir, {"find", "--json", "docs", "zzz"});
  EXPECT_EQ(found.status, 1);
  const std::string cmd = "cd " + ShellQuote(dir.path()) + " && test -f \"$(printf %s " + base64 + " | base64 -d)\"";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

// Without a documents folder, list and sql say how to name one.
TEST(ListCommand, AMissingDocumentsFolderSaysHowToNameOne) {
  TempDir dir;
  for (const std::vector<std::string>& args : {std::vector<std::string>{"list"}, {"sql", "SELECT 1"}}) {
    QuorvaResult r = RunQuorva(dir, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quorva: " + args[0] + ": " + (dir / "docs") +
                         ", the documents folder, is not a folder: give FOLDER, or name one in QUORVA_DOCUMENTS\n");
  }
  EXPECT_EQ(RunQuorva(dir, {"list", "nowhere"}).err, "quorva: list: nowhere: not a folder\n");
}

// Every record change interrupted at every call that touches the disk: the
// database must afterwards hold its old content or its new content, never a
// mix and never less.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "engine/pdb_database.h"
#include "engine/rebuild_journal.h"
#include "support/fault_file_system.h"
#include "support/pdb_builder.h"
#include "support/test_device.h"

using namespace testing_pdb;

namespace {

const CString kPath = u"\\My Documents\\t.pdb";

Bytes OldFile() {
  PdbBuilder b;
  b.fields = {{PDB_TEXT, "Name", 32765, 0}, {PDB_LONG, "N"}};
  for (int i = 0; i < 5; ++i) b.records.push_back(Record({Text(std::string(3 + i, 'a' + i)), U32(i)}));
  b.gap = 2;
  return b.Build();
}

const Bytes kBig = Record({Text(std::string(300, 'z')), U32(1)});
const Bytes kSmall = Record({Text(""), U32(2)});
const Bytes kSame = Record({Text("AAA"), U32(3)});  // as long as record 0

struct Change {
  const char* name;
  std::function<bool(CPDBDatabase&)> run;  // true when reported done
};

const Change kChanges[] = {
    {"append", [](CPDBDatabase& db) { return db.AppendRecord(kBig.data(), static_cast<int>(kBig.size())) == TRUE; }},
    {"append several",
     [](CPDBDatabase& db) {
       Bytes data = kBig;
       data.insert(data.end(), kSmall.begin(), kSmall.end());
       const DWORD ends[] = {static_cast<DWORD>(kBig.size()), static_cast<DWORD>(data.size())};
       return db.AppendRecords(data.data(), ends, 2) == TRUE;
     }},
    {"grow middle",
     [](CPDBDatabase& db) { return db.ModifyRecord(1, kBig.data(), static_cast<int>(kBig.size())) >= 0; }},
    {"shrink middle",
     [](CPDBDatabase& db) { return db.ModifyRecord(1, kSmall.data(), static_cast<int>(kSmall.size())) >= 0; }},
    {"same length",
     [](CPDBDatabase& db) { return db.ModifyRecord(0, kSame.data(), static_cast<int>(kSame.size())) >= 0; }},
    {"grow last", [](CPDBDatabase& db) { return db.ModifyRecord(4, kBig.data(), static_cast<int>(kBig.size())) >= 0; }},
    {"delete", [](CPDBDatabase& db) { return db.DeleteRecord(2) > 0; }},
};

// The file after the change, made without faults.
Bytes NewFile(const Change& change) {
  TestDevice device;
  WriteFileBytes(device.Documents("t.pdb"), OldFile());
  CPDBDatabase db;
  EXPECT_TRUE(db.OpenDatabase(kPath));
  EXPECT_TRUE(change.run(db));
  db.CloseDatabase();
  return ReadFileBytes(device.Documents("t.pdb"));
}

// Runs the change with call k failing; false once k is beyond the change's calls.
bool RunWithFault(const Change& change, int k, bool crash, const Bytes& oldFile, const Bytes& newFile) {
  TempDir dir;
  const std::string docs = dir / "docs", root = dir / "root";
  std::filesystem::create_directories(docs);
  WriteFileBytes(docs + "/t.pdb", oldFile);
  FaultFileSystem faults(k, crash);
  bool done = false;
  {
    platform::Device faulty(docs, root, faults);
    platform::ScopedDevice scope(faulty);
    CPDBDatabase db;
    EXPECT_TRUE(db.OpenDatabase(kPath));
    done = false;
    try {
      done = change.run(db);
    } catch (const CFileException&) {
    }
    if (!faults.fired()) {
      EXPECT_TRUE(done);
      return false;
    }
    if (done && db.GetChangeNote().empty()) {
      // Reported as done without a word: then it is done now.
      EXPECT_EQ(ReadFileBytes(docs + "/t.pdb"), newFile) << change.name << " call " << k;
    }
    if (!crash) {
      Bytes now = ReadFileBytes(docs + "/t.pdb");
      EXPECT_TRUE(now == oldFile || now == newFile) << change.name << ": mixed content after a failed call " << k;
    }
  }
  // The next start, on a healthy disk.
  platform::Device healthy(docs, root);
  platform::ScopedDevice scope(healthy);
  RecoverInterruptedRebuild();
  CPDBDatabase db;
  EXPECT_TRUE(db.OpenDatabase(kPath));
  Bytes after = ReadFileBytes(docs + "/t.pdb");
  // Reported done (perhaps with a note that the next open finishes it): new; else old.
  EXPECT_EQ(after, done ? newFile : oldFile) << change.name << (crash ? ": crash" : ": error") << " at call " << k;
  EXPECT_FALSE(std::filesystem::exists(root + "/TempQuorvaFile.pdb")) << change.name << " call " << k;
  EXPECT_FALSE(std::filesystem::exists(root + "/TempQuorvaFile.journal")) << change.name << " call " << k;
  // And the database takes changes again.
  EXPECT_TRUE(db.AppendRecord(kSmall.data(), static_cast<int>(kSmall.size())));
  return true;
}

}  // namespace

TEST(RebuildCrashTest, EveryInterruptionLeavesOldOrNewContent) {
  const Bytes oldFile = OldFile();
  for (const Change& change : kChanges) {
    const Bytes newFile = NewFile(change);
    ASSERT_NE(newFile, oldFile) << change.name;
    for (bool crash : {true, false}) {
      int k = 0;
      while (RunWithFault(change, k, crash, oldFile, newFile)) ++k;
      EXPECT_GT(k, 0) << change.name;
    }
  }
}

TEST(RebuildCrashTest, AnInterruptedCopyBackIsFinishedAtStartUp) {
  const Change& change = kChanges[0];
  const Bytes newFile = NewFile(change);
  TempDir dir;
  const std::string docs = dir / "docs", root = dir / "root";
  std::filesystem::create_directories(docs);
  WriteFileBytes(docs + "/t.pdb", OldFile());
  // Crash ever later until the crash lands inside the copy-back.
  for (int k = 0;; ++k) {
    std::filesystem::remove_all(root);
    WriteFileBytes(docs + "/t.pdb", OldFile());
    FaultFileSystem faults(k, true);
    {
      platform::Device faulty(docs, root, faults);
      platform::ScopedDevice scope(faulty);
      CPDBDatabase db;
      ASSERT_TRUE(db.OpenDatabase(kPath));
      try {
        change.run(db);
      } catch (const CFileException&) {
      }
      ASSERT_TRUE(faults.fired());
    }
    // Stop at the first crash that left the database neither old nor new.
    const Bytes now = ReadFileBytes(docs + "/t.pdb");
    if (now != OldFile() && now != newFile) break;
  }
  ASSERT_TRUE(std::filesystem::exists(root + "/TempQuorvaFile.journal"));
  platform::Device healthy(docs, root);
  platform::ScopedDevice scope(healthy);
  EXPECT_TRUE(RecoverInterruptedRebuild());  // what the program and every subcommand do first
  EXPECT_EQ(ReadFileBytes(docs + "/t.pdb"), newFile);
  EXPECT_FALSE(std::filesystem::exists(root + "/TempQuorvaFile.journal"));
  EXPECT_FALSE(std::filesystem::exists(root + "/TempQuorvaFile.pdb"));
}

// Every record change interrupted at every call that touches the disk: the
// database must afterwards hold its old content or its new content, never a
// mix and never less.
#include <gtest/gtest.h>

#include <functional>

#include "engine/new_pdb_generator.h"
#include "engine/pdb_database.h"
#include "engine/rebuild_journal.h"
#include "platform/core/device.h"
#include "support/fault_file_system.h"
#include "support/mem_file_system.h"
#include "support/pdb_builder.h"

using namespace testing_pdb;

namespace {

const CString kPath = u"\\My Documents\\t.pdb";
// On a disk in memory: the cuts and faults need no real flushes.
const std::string kMemDocs = "/quorva-mem/docs";
const std::string kMemRoot = "/quorva-mem/root";  // missing until the first change makes it

// True when a journal (suffix ".journal") or temporary file (".pdb") of any
// database is in the device root.
bool AnyLeft(platform::FileSystem& fs, const std::string& suffix) {
  std::vector<platform::FolderEntry> entries;
  if (fs.ListFolder(kMemRoot, &entries) != 0) return false;
  for (const auto& e : entries) {
    if (e.name.starts_with("TempQuorvaFile") && e.name.ends_with(suffix)) return true;
  }
  return false;
}
const std::string kMemDb = kMemDocs + "/t.pdb";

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
    // What an SQL transaction commits: records updated, one deleted, some
    // inserted, all in one rebuild.
    {"rewrite",
     [](CPDBDatabase& db) {
       return db.RewriteRecords({{0},
                                 {-1, kBig.data(), static_cast<DWORD>(kBig.size())},
                                 {-1, kSame.data(), static_cast<DWORD>(kSame.size())},
                                 {4},
                                 {-1, kSmall.data(), static_cast<DWORD>(kSmall.size())},
                                 {3}}) == TRUE;
     }},
    {"insert middle",
     [](CPDBDatabase& db) {
       PDBRecordEntry entry;
       entry.attributes = 0x40;
       entry.uniqueID[2] = 7;
       return db.InsertRecord(2, kBig.data(), static_cast<int>(kBig.size()), entry) == TRUE;
     }},
};

// Set while the database has a second name: a change then copies its new
// content back into the file instead of renaming it over the database.
bool g_linked = false;

// A disk in memory holding the old database.
void PutOldFile(MemFileSystem& disk) {
  disk.AddFolder(kMemDocs);
  disk.AddFile(kMemDb, OldFile());
  if (g_linked) disk.AddLink(kMemDb);
}

// The file after the change, made without faults.
Bytes NewFile(const Change& change) {
  MemFileSystem disk;
  PutOldFile(disk);
  platform::Device device(kMemDocs, kMemRoot, disk);
  platform::ScopedDevice scope(device);
  CPDBDatabase db;
  EXPECT_TRUE(db.OpenDatabase(kPath));
  EXPECT_TRUE(change.run(db));
  db.CloseDatabase();
  return *disk.Content(kMemDb);
}

// Runs the change with call k failing; false once k is beyond the change's calls.
bool RunWithFault(const Change& change, int k, bool crash, const Bytes& oldFile, const Bytes& newFile) {
  MemFileSystem disk;
  PutOldFile(disk);
  FaultFileSystem faults(k, crash, disk);
  bool done = false;
  {
    platform::Device faulty(kMemDocs, kMemRoot, faults);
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
      EXPECT_EQ(*disk.Content(kMemDb), newFile) << change.name << " call " << k;
    }
    if (!crash) {
      Bytes now = *disk.Content(kMemDb);
      EXPECT_TRUE(now == oldFile || now == newFile) << change.name << ": mixed content after a failed call " << k;
    }
  }
  // The next start, on a healthy disk.
  platform::Device healthy(kMemDocs, kMemRoot, disk);
  platform::ScopedDevice scope(healthy);
  RecoverInterruptedRebuild();
  CPDBDatabase db;
  EXPECT_TRUE(db.OpenDatabase(kPath));
  Bytes after = *disk.Content(kMemDb);
  // Reported done (perhaps with a note that the next open finishes it): new; else old.
  EXPECT_EQ(after, done ? newFile : oldFile) << change.name << (crash ? ": crash" : ": error") << " at call " << k;
  EXPECT_FALSE(AnyLeft(disk, ".pdb")) << change.name << " call " << k;
  EXPECT_FALSE(AnyLeft(disk, ".journal")) << change.name << " call " << k;
  // And the database takes changes again.
  EXPECT_TRUE(db.AppendRecord(kSmall.data(), static_cast<int>(kSmall.size())));
  return true;
}

}  // namespace

TEST(RebuildCrashTest, EveryInterruptionLeavesOldOrNewContent) {
  const Bytes oldFile = OldFile();
  for (bool linked : {false, true}) {
  g_linked = linked;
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
  g_linked = false;
}

TEST(RebuildCrashTest, AnInterruptedCopyBackIsFinishedAtStartUp) {
  g_linked = true;  // else nothing is copied back
  const Change& change = kChanges[0];
  const Bytes newFile = NewFile(change);
  // Crash ever later until the crash lands inside the copy-back.
  for (int k = 0;; ++k) {
    MemFileSystem disk;
    PutOldFile(disk);
    FaultFileSystem faults(k, true, disk);
    {
      platform::Device faulty(kMemDocs, kMemRoot, faults);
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
    const Bytes now = *disk.Content(kMemDb);
    if (now == OldFile() || now == newFile) continue;
    ASSERT_TRUE(AnyLeft(disk, ".journal"));
    platform::Device healthy(kMemDocs, kMemRoot, disk);
    platform::ScopedDevice scope(healthy);
    EXPECT_TRUE(RecoverInterruptedRebuild());  // what the program and every subcommand do first
    EXPECT_EQ(*disk.Content(kMemDb), newFile);
    EXPECT_FALSE(AnyLeft(disk, ".journal"));
    EXPECT_FALSE(AnyLeft(disk, ".pdb"));
    break;
  }
  g_linked = false;
}

// The same changes under power cuts, on a file system that forgets what was
// not flushed. Each change is cut before and after every call that changes the
// disk, and once more after it returned; the next start recovers, and the
// database is then the old or (always, once the change returned) the new one.
// The cuts also land inside that recovery.
namespace {

struct PowerCase {
  const char* name;
  std::function<void()> setUp;  // what happened, uncut, before the change
  std::function<bool()> run;    // the change; true when reported done
  bool datesVary = false;       // a new database carries the time of its making
};

bool RunChange(const Change& change) {
  CPDBDatabase db;
  return db.OpenDatabase(kPath) && change.run(db);
}

// A new database over t.pdb, as create --force makes it.
bool CreateOver() {
  CNewPDBGenerator generator;
  generator.SetDatabase(u"t", kPath);
  if (!generator.CreateDatabase()) return false;
  const BYTE schema[] = {0, 1, 0, 4, 0, 1, 0, 0, 0, 0, 'F', 0};
  generator.WriteSchema(schema, sizeof schema);
  return generator.Close() == TRUE;
}

std::vector<PowerCase> PowerCases() {
  std::vector<PowerCase> cases;
  for (const Change& change : kChanges) cases.push_back({change.name, nullptr, [&change] { return RunChange(change); }});
  // After a change whose journal is gone: a journal that came back would be
  // carried out over the new database.
  const Change& previous = kChanges[6];
  cases.push_back({"create --force", [&previous] { EXPECT_TRUE(RunChange(previous)); }, CreateOver, true});
  // The undo of a delete: the record put back in the middle, with its entry.
  static Bytes s_deleted;
  static PDBRecordEntry s_entry;
  cases.push_back({"undo of a delete",
                   [] {
                     CPDBDatabase db;
                     ASSERT_TRUE(db.OpenDatabase(kPath));
                     s_deleted = db.GetRecordBytes(2);
                     s_entry = db.GetRecordEntry(2);
                     ASSERT_GT(db.DeleteRecord(2), 0);
                   },
                   [] {
                     CPDBDatabase db;
                     return db.OpenDatabase(kPath) &&
                            db.InsertRecord(2, s_deleted.data(), static_cast<int>(s_deleted.size()), s_entry);
                   }});
  return cases;
}

// What a test of the next start needs to know of the disk.
struct Outcome {
  Bytes database;
  bool journal;
  bool temp;
};

// The next start: recovery, then opening the database.
void NextStart(MemFileSystem& fs) {
  platform::Device device(kMemDocs, kMemRoot, fs);
  platform::ScopedDevice scope(device);
  RecoverInterruptedRebuild();
  CPDBDatabase db;
  db.OpenDatabase(kPath);
}

Outcome Look(MemFileSystem& fs) {
  return {fs.Content(kMemDb).value_or(Bytes()), AnyLeft(fs, ".journal"),
          AnyLeft(fs, ".pdb")};
}

bool SameDatabase(Bytes a, Bytes b, bool datesVary) {
  if (datesVary && a.size() >= pdb::kHeaderSize && b.size() >= pdb::kHeaderSize) {
    std::fill(a.begin() + pdb::kCreationDateOffset, a.begin() + pdb::kLastBackupDateOffset, 0);
    std::fill(b.begin() + pdb::kCreationDateOffset, b.begin() + pdb::kLastBackupDateOffset, 0);
  }
  return a == b;
}

// Runs the case with the power cut at its k-th change (after it when `after`),
// or after it returned when k is beyond its changes; true when the cut fell
// inside the change. The process is dead afterwards.
bool CutChange(const PowerCase& c, MemFileSystem& fs, int k, bool after) {
  PutOldFile(fs);
  platform::Device device(kMemDocs, kMemRoot, fs);
  platform::ScopedDevice scope(device);
  if (c.setUp) c.setUp();
  fs.CutAt(fs.changes() + k, after);
  bool done = false;
  try {
    done = c.run();
  } catch (const CFileException&) {
  }
  if (fs.dead()) return true;
  EXPECT_TRUE(done) << c.name;
  fs.PowerCut();
  return false;
}

}  // namespace

TEST(PowerCutTest, EveryCutLeavesTheOldOrTheNewDatabase) {
  // Renamed over the database, and copied back into one with a second name.
  for (bool linked : {false, true}) {
  g_linked = linked;
  for (const PowerCase& c : PowerCases()) {
    Bytes oldFile, newFile;
    {
      MemFileSystem fs;
      PutOldFile(fs);
      platform::Device device(kMemDocs, kMemRoot, fs);
      platform::ScopedDevice scope(device);
      if (c.setUp) c.setUp();
      oldFile = *fs.Content(kMemDb);
    }
    {
      MemFileSystem fs;
      PutOldFile(fs);
      platform::Device device(kMemDocs, kMemRoot, fs);
      platform::ScopedDevice scope(device);
      if (c.setUp) c.setUp();
      EXPECT_TRUE(c.run()) << c.name;
      newFile = *fs.Content(kMemDb);
    }
    ASSERT_FALSE(SameDatabase(newFile, oldFile, c.datesVary)) << c.name;
    int cuts = 0;
    for (bool after : {false, true}) {
      for (int k = 0;; ++k) {
        MemFileSystem fs;
        const bool inside = CutChange(c, fs, k, after);
        fs.Restart();
        // The state the cut left, for the cuts inside its recovery.
        const int recoveryChanges = [&] {
          MemFileSystem probe;
          CutChange(c, probe, k, after);
          probe.Restart();
          NextStart(probe);
          return probe.changes();
        }();
        NextStart(fs);
        const Outcome out = Look(fs);
        const std::string where =
            std::string(c.name) + (!inside ? ": cut once it returned" : (after ? ": cut after change " : ": cut before change ") + std::to_string(k));
        const bool isOld = SameDatabase(out.database, oldFile, c.datesVary);
        const bool isNew = SameDatabase(out.database, newFile, c.datesVary);
        EXPECT_TRUE(inside ? isOld || isNew : isNew) << where;
        EXPECT_FALSE(out.journal) << where;
        EXPECT_FALSE(out.temp) << where;
        // Cut again inside the recovery: the start after that ends as this one did.
        for (int j = 0; j < recoveryChanges; ++j) {
          for (bool afterAgain : {false, true}) {
            MemFileSystem again;
            CutChange(c, again, k, after);
            again.Restart();
            again.CutAt(j, afterAgain);
            NextStart(again);
            EXPECT_TRUE(again.dead()) << where << ", recovery cut at " << j;
            again.Restart();
            NextStart(again);
            EXPECT_TRUE(SameDatabase(Look(again).database, out.database, c.datesVary))
                << where << ", recovery cut " << (afterAgain ? "after " : "before ") << j;
            EXPECT_FALSE(Look(again).journal) << where << ", recovery cut at " << j;
          }
        }
        ++cuts;
        if (!inside) break;
      }
    }
    EXPECT_GT(cuts, 4) << c.name;
  }
  }
  g_linked = false;
}

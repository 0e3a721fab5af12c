// Another program acting between the disk calls of a change: it rewrites the
// file in place with another database, renames another over it, truncates it
// or appends to it. Its change is never lost or written over: ours lands whole
// on the file as it then is, or is refused saying the file was changed.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "engine/pdb_database.h"
#include "platform/core/device.h"
#include "support/mem_file_system.h"
#include "support/pdb_builder.h"

using namespace testing_pdb;

namespace {

const CString kPath = u"\\My Documents\\t.pdb";
const std::string kDocs = "/quorva-mem/docs";
const std::string kRoot = "/quorva-mem/root";
const std::string kDb = kDocs + "/t.pdb";

Bytes Table(const std::string& prefix, int records) {
  PdbBuilder b;
  b.fields = {{PDB_TEXT, "Name", 32765, 0}, {PDB_LONG, "N"}};
  for (int i = 0; i < records; ++i) b.records.push_back(Record({Text(prefix + std::string(3 + i, 'a' + i)), U32(i)}));
  return b.Build();
}

const Bytes kOther = Table("other ", 3);  // what the other program puts there
const Bytes kBig = Record({Text(std::string(300, 'z')), U32(1)});
const Bytes kSame = Record({Text("AAA"), U32(3)});  // as long as record 0

struct Change {
  const char* name;
  std::function<bool(CPDBDatabase&)> run;  // true when reported done
};

const Change kChanges[] = {
    {"add", [](CPDBDatabase& db) { return db.AppendRecord(kBig.data(), static_cast<int>(kBig.size())) == TRUE; }},
    {"set longer", [](CPDBDatabase& db) { return db.ModifyRecord(1, kBig.data(), static_cast<int>(kBig.size())) >= 0; }},
    {"set same length",
     [](CPDBDatabase& db) { return db.ModifyRecord(0, kSame.data(), static_cast<int>(kSame.size())) >= 0; }},
    {"delete", [](CPDBDatabase& db) { return db.DeleteRecord(2) > 0; }},
    {"import",
     [](CPDBDatabase& db) {
       Bytes data = kBig;
       data.insert(data.end(), kSame.begin(), kSame.end());
       const DWORD ends[] = {static_cast<DWORD>(kBig.size()), static_cast<DWORD>(data.size())};
       return db.AppendRecords(data.data(), ends, 2) == TRUE;
     }},
    {"SQL commit",
     [](CPDBDatabase& db) {
       return db.RewriteRecords({{3}, {-1, kBig.data(), static_cast<DWORD>(kBig.size())}, {0}}) == TRUE;
     }},
    {"undo of a delete",
     [](CPDBDatabase& db) {
       PDBRecordEntry entry;
       entry.attributes = 0x40;
       return db.InsertRecord(1, kSame.data(), static_cast<int>(kSame.size()), entry) == TRUE;
     }},
};

struct Other {
  const char* name;
  std::function<void(MemFileSystem&)> act;
  std::function<Bytes(const Bytes&)> result;  // the file it leaves, from the one it found
};

const Other kOthers[] = {
    {"rewrite in place", [](MemFileSystem& fs) { fs.RewriteInPlace(kDb, kOther); },
     [](const Bytes&) { return kOther; }},
    {"rename over", [](MemFileSystem& fs) { fs.ReplaceByRename(kDb, kOther); }, [](const Bytes&) { return kOther; }},
    {"truncate", [](MemFileSystem& fs) { fs.Resize(kDb, fs.Content(kDb)->size() / 2); },
     [](const Bytes& b) { return Bytes(b.begin(), b.begin() + static_cast<long>(b.size() / 2)); }},
    {"append", [](MemFileSystem& fs) { fs.Resize(kDb, fs.Content(kDb)->size() + 16, 0xEE); },
     [](Bytes b) {
       b.resize(b.size() + 16, 0xEE);
       return b;
     }},
};

struct Outcome {
  bool done = false;
  bool changedNote = false;  // refused as changed by another program
  std::string why;
  Bytes after;
  std::vector<Bytes> atCall;  // the database after each disk call
};

// The change, with the other program acting after disk call k (-1: once the
// database is open, before the change starts; none when act is null).
Outcome RunChange(const Change& change, int k, const Other* other, bool linked) {
  MemFileSystem fs;
  fs.AddFolder(kDocs);
  fs.AddFile(kDb, Table("", 5));
  if (linked) fs.AddLink(kDb);
  platform::Device device(kDocs, kRoot, fs);
  platform::ScopedDevice scope(device);
  Outcome run;
  CPDBDatabase db;
  EXPECT_TRUE(db.OpenDatabase(kPath));
  if (other && k < 0) other->act(fs);
  if (other && k >= 0) fs.ActAfter(fs.changes() + k, [&] { other->act(fs); });
  const int first = fs.changes();
  try {
    run.done = change.run(db);
  } catch (const CFileException& e) {
    run.why = e.what();
  }
  if (run.why.empty()) run.why = db.GetRefusalReason();
  run.changedNote = !run.done && db.WasChangedByAnother();
  if (!run.done) {
    EXPECT_FALSE(db.GetRefusalReason().empty()) << change.name;
  }
  run.after = fs.Content(kDb).value_or(Bytes());
  run.atCall.resize(static_cast<size_t>(fs.changes() - first));
  return run;
}

// The disk calls of a change that write the database itself: the first, and
// the one after which the new content is the database's. From then on the
// other program acts on our new file.
struct Landing {
  int firstTouch = -1;
  int landed = -1;
};

Landing FindLanding(const Change& change, bool linked, const Bytes& oldFile, const Bytes& newFile) {
  Landing found;
  for (int k = 0; found.landed < 0; ++k) {
    MemFileSystem fs;
    fs.AddFolder(kDocs);
    fs.AddFile(kDb, oldFile);
    if (linked) fs.AddLink(kDb);
    platform::Device device(kDocs, kRoot, fs);
    platform::ScopedDevice scope(device);
    CPDBDatabase db;
    EXPECT_TRUE(db.OpenDatabase(kPath));
    std::optional<Bytes> seen;
    fs.ActAfter(fs.changes() + k, [&] { seen = fs.Content(kDb); });
    const int first = fs.changes();
    EXPECT_TRUE(change.run(db));
    if (fs.changes() - first <= k) break;
    if (found.firstTouch < 0 && seen != oldFile) found.firstTouch = k;
    if (seen == newFile) found.landed = k;
  }
  return found;
}

}  // namespace

TEST(InterferenceTest, AnotherProgramsChangeIsNeverLostNorWrittenOver) {
  const Bytes oldFile = Table("", 5);
  // Renamed over the database, and copied back into one with a second name.
  for (bool linked : {false, true}) {
    for (const Change& change : kChanges) {
      const Outcome clean = RunChange(change, 0, nullptr, linked);
      ASSERT_TRUE(clean.done) << change.name;
      const Bytes newFile = clean.after;
      const int calls = static_cast<int>(clean.atCall.size());
      const Landing landing = FindLanding(change, linked, oldFile, newFile);
      ASSERT_GE(landing.landed, 0) << change.name;
      // Renamed in, or written in place in one call: there is no moment
      // when the database is neither old nor new.
      if (!linked) {
        EXPECT_EQ(landing.firstTouch, landing.landed) << change.name;
      }
      for (const Other& other : kOthers) {
        for (int k = -1; k < calls; ++k) {
          const std::string where = std::string(change.name) + (linked ? " (copied back)" : "") + ", " + other.name +
                                    " after call " + std::to_string(k) + " of " + std::to_string(calls) +
                                    " (written at " + std::to_string(landing.firstTouch) + " to " +
                                    std::to_string(landing.landed) + ")";
          // A copy-back is written into the file itself, in several calls:
          // another program writing there meanwhile mixes with it, one reason
          // a rename is preferred.
          if (k >= landing.firstTouch && k < landing.landed) continue;
          const Outcome r = RunChange(change, k, &other, linked);
          if (k < landing.firstTouch) {
            EXPECT_FALSE(r.done) << where;
            EXPECT_TRUE(r.changedNote) << where << ": " << r.why;
            EXPECT_EQ(r.after, other.result(oldFile)) << where;
          } else {
            EXPECT_TRUE(r.done) << where << ": " << r.why;
            EXPECT_TRUE(r.after == other.result(newFile)) << where << ": " << r.after.size() << " bytes, not "
                                                          << other.result(newFile).size();
          }
        }
      }
    }
  }
}

TEST(InterferenceTest, AChangeAfterOurOwnGoesOnFromTheNewFile) {
  MemFileSystem fs;
  fs.AddFolder(kDocs);
  fs.AddFile(kDb, Table("", 5));
  platform::Device device(kDocs, kRoot, fs);
  platform::ScopedDevice scope(device);
  CPDBDatabase db;
  ASSERT_TRUE(db.OpenDatabase(kPath));
  // Renamed in, then changed in place, then rebuilt again: each sees the last.
  ASSERT_TRUE(db.AppendRecord(kBig.data(), static_cast<int>(kBig.size())));
  ASSERT_EQ(db.ModifyRecord(0, kSame.data(), static_cast<int>(kSame.size())), 0);
  ASSERT_GT(db.DeleteRecord(1), 0);
  CPDBDatabase fresh;
  ASSERT_TRUE(fresh.OpenDatabase(kPath));
  EXPECT_EQ(fresh.GetRecordCount(), 5);
  EXPECT_EQ(fresh.GetRecordBytes(0), kSame);
  EXPECT_EQ(fresh.GetRecordBytes(4), kBig);
  // The object keeps the file it renamed in, and a replacement after it is refused.
  fs.ReplaceByRename(kDb, kOther);
  EXPECT_EQ(db.DeleteRecord(0), 0);
  EXPECT_TRUE(db.WasChangedByAnother());
  EXPECT_EQ(db.GetChangeNote(), "/quorva-mem/docs/t.pdb was changed by another program since it was read; nothing was changed");
  EXPECT_EQ(*fs.Content(kDb), kOther);
}

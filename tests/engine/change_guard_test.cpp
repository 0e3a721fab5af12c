// What a record change promises beyond its bytes: done once committed, the
// record list written in one piece, a torn journal forgotten and an
// interrupted change that cannot be finished refused.
#include <filesystem>

#include "engine/rebuild_journal.h"
#include "engine_fixture.h"
#include "support/temp_dir.h"

using namespace testing_pdb;

namespace {

// Runs record changes through a file system wrapper that passes every call on to the real one, so
// the tests can make reads fail at a chosen moment and count writes. The fixture hands that
// wrapper to the device under the database, and each file it opens comes back as a handle pointing
// to the wrapper. The handles share its armed flag and write counter, so a journal created through
// one open changes how reads behave on handles opened earlier. The last test instead puts journals
// on disk itself and checks what the next open makes of them.
PdbBuilder Table(size_t records) {
  PdbBuilder b;
  b.fields = {{PDB_TEXT, "Name", 32765, 0}, {PDB_LONG, "N"}};
  // Name lengths run from 1 to 7 and start over: record 6 holds seven letters, record 7 one.
  // Neighbouring records thus differ in size, and their offsets can't be had by multiplying.
  for (size_t i = 0; i < records; ++i) b.records.push_back(Record({Text(std::string(1 + i % 7, 'a')), U32(i)}));
  b.gap = 2;
  return b;
}

const Bytes kNew = Record({Text("new"), U32(99)});

// Host files seen through the real file system, with writes counted and, once
// `armed` is set by the creation of the journal, every read of a file whose
// path ends in `failReads` failing.
class WatchingFs final : public platform::FileSystem {
 public:
  std::string failReads;
  bool armed = false;
  int writes = 0;

  std::unique_ptr<platform::FileHandle> Open(const std::string& path, platform::OpenMode mode, int* err) override {
    // Set before the open is tried, so a journal that fails to open arms it too. Nothing here
    // clears it; a test must.
    if (platform::Creates(mode) && path.ends_with(".journal")) armed = true;
    auto inner = platform::FileSystem::Posix().Open(path, mode, err);
    if (!inner) return nullptr;
    // Decided once per handle: a later change of failReads reaches only files opened after it.
    const bool failing = !failReads.empty() && path.ends_with(failReads);
    return std::make_unique<Handle>(std::move(inner), this, failing);
  }
  int Remove(const std::string& path) override { return platform::FileSystem::Posix().Remove(path); }
  int Rename(const std::string& from, const std::string& to) override {
    return platform::FileSystem::Posix().Rename(from, to);
  }
  int CreateDir(const std::string& path) override { return platform::FileSystem::Posix().CreateDir(path); }
  int SyncFolderOf(const std::string& path) override { return platform::FileSystem::Posix().SyncFolderOf(path); }
  int Inspect(const std::string& path, bool follow, platform::FileInfo* info) override {
    return platform::FileSystem::Posix().Inspect(path, follow, info);
  }

 private:
  class Handle final : public platform::FileHandle {
   public:
    Handle(std::unique_ptr<platform::FileHandle> inner, WatchingFs* fs, bool failing)
        : m_inner(std::move(inner)), m_fs(fs), m_failing(failing) {}
    int ReadAt(void* buf, size_t n, uint64_t off, size_t* got) override {
      // Checked at each read, so a handle opened before the journal starts failing once it exists,
      // and recovers when armed is cleared.
      if (m_failing && m_fs->armed) return EIO;
      return m_inner->ReadAt(buf, n, off, got);
    }
    int WriteAt(const void* buf, size_t n, uint64_t off) override {
      // Counts attempts, failed ones included, over all files opened through this file system.
      ++m_fs->writes;
      return m_inner->WriteAt(buf, n, off);
    }
    int Size(uint64_t* size) override { return m_inner->Size(size); }
    int Truncate(uint64_t size) override { return m_inner->Truncate(size); }
    int Sync() override { return m_inner->Sync(); }
    int Identity(platform::FileId* id) override { return m_inner->Identity(id); }
    int Version(platform::FileVersion* version) override { return m_inner->Version(version); }
    int SetPermissions(unsigned permissions) override { return m_inner->SetPermissions(permissions); }
    int SetOwner(long owner, long group) override { return m_inner->SetOwner(owner, group); }
    int LockWriters(int waitMs) override { return m_inner->LockWriters(waitMs); }
    void UnlockWriters() override { m_inner->UnlockWriters(); }

   private:
    std::unique_ptr<platform::FileHandle> m_inner;
    // Not owned: the file system must outlive its handles.
    WatchingFs* m_fs;
    bool m_failing;
  };
};

class ChangeGuardTest : public ::testing::Test {
 protected:
  ChangeGuardTest() : device(fs) {}
  void OpenBytes(const Bytes& bytes) {
    WriteFileBytes(device.Documents("t.pdb"), bytes);
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_TRUE(db.OpenDatabase(u"\\My Documents\\t.pdb"));
  }

  // Declared first, so it is built before the device that takes it and destroyed after the device
  // and the database.
  WatchingFs fs;
  TestDevice device;
  CPDBDatabase db;
};

}  // namespace

TEST_F(ChangeGuardTest, AChangeIsDoneOnceCommittedEvenWhenTheFileCannotBeReadAgain) {
  OpenBytes(Table(3).Build());
  fs.failReads = "t.pdb";
  ASSERT_TRUE(db.AppendRecord(kNew.data(), static_cast<int>(kNew.size())));
  EXPECT_EQ(db.GetRecordCount(), 4);
  // Lets the delete read the file at its start; failReads stays set, so a journal it creates arms
  // the failure again.
  fs.armed = false;
  EXPECT_GT(db.DeleteRecord(0), 0);
  EXPECT_EQ(db.GetRecordCount(), 3);
  db.CloseDatabase();
  // Needed before reopening, as armed may still be set from the delete.
  fs.failReads.clear();
  ASSERT_TRUE(db.OpenDatabase(u"\\My Documents\\t.pdb"));
  EXPECT_EQ(db.GetRecordCount(), 3);
  // The new record was number 3 and moved down to 2 when record 0 went.
  EXPECT_EQ(db.GetFieldText(db.GetRecordOffset(2), 0, FieldText::kFull), CString(u"new"));
}

TEST_F(ChangeGuardTest, DeleteWritesTheRecordListInOnePiece) {
  OpenBytes(Table(2000).Build());
  const int before = fs.writes;
  ASSERT_GT(db.DeleteRecord(1000), 0);
  EXPECT_LT(fs.writes - before, 12);  // the temporary file, the journal, the copy-back: a few writes each
  EXPECT_EQ(db.GetRecordCount(), 1999);
}

TEST_F(ChangeGuardTest, ATornJournalIsForgottenAndAStuckOneRefusesItsDatabase) {
  const Bytes old = Table(3).Build();
  OpenBytes(old);
  db.CloseDatabase();
  // Cut short while the journal was written: the database was never touched.
  WriteFileBytes(device.Root("TempQuorvaFile.pdb"), {1, 2, 3});
  WriteFileBytes(device.Root("TempQuorvaFile.journal"), {'q', 'u', 'o', 'r', 'v', 'a'});
  ASSERT_TRUE(db.OpenDatabase(u"\\My Documents\\t.pdb"));
  EXPECT_FALSE(std::filesystem::exists(device.Root("TempQuorvaFile.journal")));
  EXPECT_FALSE(std::filesystem::exists(device.Root("TempQuorvaFile.pdb")));
  db.CloseDatabase();

  // A whole journal whose new content is gone cannot be finished: the file is
  // refused and the journal kept; other databases do not wait for it.
  platform::FileInfo file;
  ASSERT_EQ(platform::FileSystem::Posix().Inspect(device.Documents("t.pdb"), true, &file), 0);
  pdb::RebuildJournal journal{pdb::FullHostPath(device.Documents("t.pdb")), file.id, 500};
  const pdb::JournalSlot slot = pdb::SlotFor(file.id);
  {
    pdb::RebuildLock lock(0);
    // Only the journal is written, never the temporary file it relies on, which makes the change
    // impossible to finish.
    pdb::WriteJournal(slot, journal);
  }
  CFileException error;
  EXPECT_FALSE(db.OpenDatabase(u"\\My Documents\\t.pdb", CFile::modeRead, &error));
  const std::string expected = journal.database +
                               ": An interrupted change to this database could not be finished: its new content, " +
                               slot.TempHost() + ", is missing";
  EXPECT_EQ(std::string(error.what()), expected);
  // Same bytes as t.pdb at first, but another file with its own id, from which the slot is
  // derived.
  WriteFileBytes(device.Documents("u.pdb"), old);
  ASSERT_TRUE(db.OpenDatabase(u"\\My Documents\\u.pdb"));
  EXPECT_TRUE(db.AppendRecord(kNew.data(), static_cast<int>(kNew.size()))) << db.GetChangeNote();
  EXPECT_EQ(db.GetRecordCount(), 4);
  EXPECT_TRUE(std::filesystem::exists(slot.JournalHost()));
  db.CloseDatabase();
  // Refused a second time: neither the first refusal nor the change to u.pdb used up the journal.
  EXPECT_FALSE(db.OpenDatabase(u"\\My Documents\\t.pdb", CFile::modeRead, &error));
}

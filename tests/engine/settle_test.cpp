// What each caller does with what an earlier change left: before a change,
// on opening, before a replacement and at start-up, for every kind of journal
// found. One table, so that no caller drifts from the others unseen.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "engine/rebuild_journal.h"
#include "support/pdb_builder.h"
#include "support/test_device.h"

namespace {

using Bytes = std::vector<unsigned char>;

enum class Found {
  kTorn,
  kNone,
  kForT,
  kForU,
  kForTsPathOnly,
  kUnfinishable,
  kUnfinishableRenamed,  // t.pdb was renamed from old.pdb since
  kUnreadable,
  kBeingWritten,
};
enum class Caller { kChange, kOpen, kReplace, kStart };

// A database of one record, "old" or "NEW": a change writes its last four bytes.
Bytes OneRecord(const char* text) {
  testing_pdb::PdbBuilder b;
  b.fields = {{1, "A"}};
  b.records = {testing_pdb::Record({testing_pdb::Text(text)})};
  return b.Build();
}
const Bytes kOld = OneRecord("old");
const Bytes kNew = OneRecord("NEW");

struct Outcome {
  bool raised = false;
  bool returned = false;  // SettlePending's or RecoverInterruptedRebuild's answer
  bool journalLeft = false;
  bool tempLeft = false;
  bool tChanged = false;
  bool uChanged = false;
  std::string error;
  bool operator==(const Outcome& o) const {
    return raised == o.raised && returned == o.returned && journalLeft == o.journalLeft && tempLeft == o.tempLeft &&
           tChanged == o.tChanged && uChanged == o.uChanged;
  }
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << "{raised " << o.raised << ", returned " << o.returned << ", journal " << o.journalLeft << ", temp "
             << o.tempLeft << ", t " << o.tChanged << ", u " << o.uChanged << "} " << o.error;
}

// The host's files, with every lookup of a full path counted.
class CountingFs final : public platform::FileSystem {
 public:
  int fullPaths = 0;

  std::unique_ptr<platform::FileHandle> Open(const std::string& path, platform::OpenMode mode, int* err) override {
    return Posix().Open(path, mode, err);
  }
  int Remove(const std::string& path) override { return Posix().Remove(path); }
  int Rename(const std::string& from, const std::string& to) override { return Posix().Rename(from, to); }
  int Inspect(const std::string& path, bool follow, platform::FileInfo* info) override {
    return Posix().Inspect(path, follow, info);
  }
  int CreateDir(const std::string& path) override { return Posix().CreateDir(path); }
  int SyncFolderOf(const std::string& path) override { return Posix().SyncFolderOf(path); }
  int FullPath(const std::string& path, std::string* full) override {
    ++fullPaths;
    return Posix().FullPath(path, full);
  }
};

// Where the journal lies: the single one of older builds, or the database's own.
enum class Slot { kLegacy, kOwn };

class Scene {
 public:
  explicit Scene(Found found, Slot slot = Slot::kLegacy, platform::FileSystem& fs = platform::FileSystem::Posix())
      : device(fs), m_own(slot == Slot::kOwn) {
    WriteFileBytes(T(), kOld);
    WriteFileBytes(U(), kOld);
    WriteFileBytes(Old(), kOld);
    const pdb::JournalSlot tSlot = SlotOf(T());
    const std::string journal = pdb::JournalSlot(tSlot).JournalHost();
    switch (found) {
      case Found::kTorn:
        WriteFileBytes(journal, {'q', 'u', 'o'});
        WriteFileBytes(tSlot.TempHost(), kNew);
        break;
      case Found::kNone: WriteFileBytes(tSlot.TempHost(), kNew); break;
      case Found::kForT: Write(Patch(T(), T())); break;
      case Found::kForU: Write(Patch(U(), U())); break;
      case Found::kForTsPathOnly: Write(Patch(T(), U())); break;  // t.pdb was replaced since
      case Found::kUnfinishable:
      case Found::kUnfinishableRenamed: {
        pdb::RebuildJournal j = Patch(found == Found::kUnfinishable ? T() : Old(), T());
        j.inPlace = false;  // its new content, the temporary file, is missing
        Write(j);
        break;
      }
      case Found::kUnreadable: std::filesystem::create_directory(journal); break;
      case Found::kBeingWritten:
        m_writer.emplace();
        EXPECT_TRUE(m_writer->Open(tSlot.journal, CFile::modeCreate | CFile::modeReadWrite));
        break;
    }
  }

  Outcome Run(Caller caller) {
    Outcome out;
    try {
      std::optional<pdb::RebuildLock> lock;
      CFile db;
      switch (caller) {
        case Caller::kChange:
          lock.emplace(0);
          db.Open(CString::FromHostName(T()), CFile::modeReadWrite);
          out.returned = pdb::SettlePending(db);
          break;
        case Caller::kOpen:
          db.Open(CString::FromHostName(T()), CFile::modeRead);
          pdb::SettleOpened(db, CFile::modeRead);
          EXPECT_TRUE(db.IsOpen());
          break;
        case Caller::kReplace:
          lock.emplace(0);
          db.Open(CString::FromHostName(T()), CFile::modeReadWrite);
          pdb::SettleBeforeReplace(T(), &db);
          break;
        case Caller::kStart: out.returned = RecoverInterruptedRebuild(); break;
      }
    } catch (const CFileException& e) {
      out.raised = true;
      out.error = e.what();
    }
    for (const auto& entry : std::filesystem::directory_iterator(device.Root())) {
      const std::string name = entry.path().filename().string();
      if (!name.starts_with("TempQuorvaFile")) continue;
      out.journalLeft |= name.ends_with(".journal");
      out.tempLeft |= name.ends_with(".pdb");
    }
    out.tChanged = ReadFileBytes(T()) != kOld;
    out.uChanged = ReadFileBytes(U()) != kOld;
    return out;
  }

  std::string T() const { return device.Documents("t.pdb"); }
  std::string U() const { return device.Documents("u.pdb"); }
  std::string Old() const { return device.Documents("old.pdb"); }

 private:
  // The slot a journal for the file at host goes into.
  pdb::JournalSlot SlotOf(const std::string& host) const { return m_own ? pdb::SlotFor(Id(host)) : pdb::LegacySlot(); }
  static platform::FileId Id(const std::string& host) {
    platform::FileInfo info;
    EXPECT_EQ(platform::FileSystem::Posix().Inspect(host, true, &info), 0);
    return info.id;
  }
  // "NEW" over "old" in the database at path, written for the file now at fileOf.
  static pdb::RebuildJournal Patch(const std::string& path, const std::string& fileOf) {
    return {pdb::FullHostPath(path), Id(fileOf), static_cast<DWORD>(kNew.size()), true,
            static_cast<DWORD>(kNew.size() - 4), {'N', 'E', 'W'}};
  }
  void Write(const pdb::RebuildJournal& journal) {
    pdb::RebuildLock lock(0);
    pdb::WriteJournal(m_own ? pdb::SlotFor(journal.file) : pdb::LegacySlot(), journal);
  }

  TestDevice device;
  bool m_own = false;
  std::optional<CFile> m_writer;
};

}  // namespace

TEST(SettleTest, EachCallerTreatsWhatItFindsAsItShould) {
  // raised, returned, journal left, temp left, t changed, u changed
  const Outcome kQuiet{}, kRaisesKeeps{true, false, true};
  const Outcome kKeeps{false, false, true}, kTFinished{false, false, false, false, true};
  const struct {
    Found found;
    Outcome change, open, replace, start;
  } kCases[] = {
      // Torn: never acted on, removed with the temporary file by whoever is free to.
      {Found::kTorn, kQuiet, kQuiet, kQuiet, kQuiet},
      // A temporary file that no journal needs goes, but an open leaves it for the next change.
      {Found::kNone, kQuiet, {false, false, false, true}, kQuiet, kQuiet},
      {Found::kForT, {false, true, false, false, true}, kTFinished, kTFinished, {false, true, false, false, true}},
      // Another database's: finished at start, left by the others: it blocks nobody else.
      {Found::kForU, kKeeps, kKeeps, kKeeps, {false, true, false, false, false, true}},
      // t.pdb is another file now: left, or voided as the file is replaced.
      {Found::kForTsPathOnly, kKeeps, kKeeps, kQuiet, kKeeps},
      {Found::kUnfinishable, kRaisesKeeps, kRaisesKeeps, kQuiet, kKeeps},
      {Found::kUnfinishableRenamed, kRaisesKeeps, kRaisesKeeps, kQuiet, kKeeps},
      {Found::kUnreadable, kRaisesKeeps, kRaisesKeeps, kRaisesKeeps, kKeeps},
      // One that another has open, empty so far: opening locks nothing, so it
      // is what it holds, torn, and never acted on.
      {Found::kBeingWritten, kQuiet, kQuiet, kQuiet, kQuiet},
  };
  for (Slot slot : {Slot::kLegacy, Slot::kOwn}) {
    for (const auto& c : kCases) {
      Outcome replace = c.replace;
      // Kept in the slot of the file it was written for, it can never reach
      // the file that replaces t.pdb: nothing to void.
      if (slot == Slot::kOwn && c.found == Found::kForTsPathOnly) replace = kKeeps;
      const std::pair<Caller, Outcome> expected[] = {
          {Caller::kChange, c.change}, {Caller::kOpen, c.open}, {Caller::kReplace, replace}, {Caller::kStart, c.start}};
      for (const auto& [caller, outcome] : expected) {
        Scene scene(c.found, slot);
        EXPECT_EQ(scene.Run(caller), outcome) << "found " << static_cast<int>(c.found) << ", caller "
                                               << static_cast<int>(caller) << ", slot " << static_cast<int>(slot);
      }
    }
  }
}

TEST(SettleTest, AJournalThatStaysIsNamedByTheDatabaseItConcerns) {
  const struct {
    Found found;
    Caller caller;
    const char* names;  // the database named first: t.pdb, old.pdb or none
  } kCases[] = {
      {Found::kUnfinishable, Caller::kChange, "t"},
      {Found::kUnfinishable, Caller::kOpen, "t"},
      // A change names the journal's database; an open, the file it opened.
      {Found::kUnfinishableRenamed, Caller::kChange, "old"},
      {Found::kUnfinishableRenamed, Caller::kOpen, "t"},
      {Found::kUnreadable, Caller::kChange, ""},
      {Found::kUnreadable, Caller::kOpen, "t"},
      {Found::kUnreadable, Caller::kReplace, "t"},
  };
  for (const auto& c : kCases) {
    Scene scene(c.found);
    const Outcome out = scene.Run(c.caller);
    const std::string names = c.names == std::string("t")     ? pdb::FullHostPath(scene.T()) + ": "
                              : c.names == std::string("old") ? pdb::FullHostPath(scene.Old()) + ": "
                                                               : "";
    const std::string prefix = names + "An interrupted change to this database could not";
    EXPECT_EQ(out.error.substr(0, prefix.size()), prefix)
        << "found " << static_cast<int>(c.found) << ", caller " << static_cast<int>(c.caller);
  }
}

TEST(SettleTest, AnOpenLooksUpItsFullPathOnlyToNameIt) {
  for (Found found : {Found::kForU, Found::kUnfinishable}) {
    CountingFs fs;
    Scene scene(found, Slot::kLegacy, fs);
    const int before = fs.fullPaths;
    scene.Run(Caller::kOpen);
    EXPECT_EQ(fs.fullPaths - before, found == Found::kForU ? 0 : 1) << static_cast<int>(found);
  }
}

// Crash safety for record changes. Before a change touches the database, a
// journal names the database, the length it must reach and where its new bytes
// are: in the temporary file (a rebuild: the whole new file) or in the journal
// itself (a change written in place). The journal is removed once the change
// is on disk. A journal found later means the change was cut short: it is
// carried out again from the journal, so the database ends with its new content.
//
// Each database has its own journal and temporary file, named by the file's
// identity, in the device root: a change that cannot be finished blocks only
// its own database. Whoever writes, finishes or removes them holds the
// RebuildLock for the whole time. Nothing in a device root that another user
// owns, or that others may write, is ever used or applied.
#pragma once

#include <memory>
#include <string>

#include "engine/journal_file.h"
#include "platform/core/cstring.h"
#include "platform/core/file.h"
#include "platform/core/filesystem.h"
#include "platform/core/types.h"

namespace pdb {

// Device paths of the single temporary file and journal that older builds
// wrote for every database; still finished, or kept, never lost.
extern const char16_t kTempFilePath[];  // "\TempQuorvaFile.pdb"
extern const char16_t kJournalPath[];   // "\TempQuorvaFile.journal"

// The journal and the temporary file of one database.
struct JournalSlot {
  CString journal;  // device paths
  CString temp;
  std::string JournalHost() const;
  std::string TempHost() const;
};
// "\TempQuorvaFile-DEVICE-INODE.journal" and ".pdb" for the file id.
JournalSlot SlotFor(const platform::FileId& id);
JournalSlot LegacySlot();

// How long a change, or the opening of a database with a journal waiting,
// waits for another process's change to end.
constexpr int kChangeWaitMs = 3000;

// The absolute form of a host path, with every link resolved when it exists;
// "" for "". The journal names its database so.
std::string FullHostPath(const std::string& host);
// Refuses a device root, or the folder that holds it, that another user owns
// or that others may write: whoever can write there could choose what a
// change writes, and where. Raises CFileException naming the folder and what
// to do. REQUIRES: the root exists.
void CheckDeviceRoot();

// The exclusive right to the temporary file and the journal, across
// processes. Released when destroyed, or when its process ends in any way.
class RebuildLock {
 public:
  // Makes the device root when missing, checks it (CheckDeviceRoot) and waits
  // up to waitMs for another holder. Raises CFileException: "another change
  // is being written" when the wait ran out, or the root's host path and the
  // system's reason.
  explicit RebuildLock(int waitMs);
  // The lock when nobody holds it now; nullptr otherwise (also when there is
  // no device root, or one that fails CheckDeviceRoot). Never raises.
  static std::unique_ptr<RebuildLock> Try();

 private:
  explicit RebuildLock(std::unique_ptr<platform::FolderLock> lock) : m_lock(std::move(lock)) {}
  std::unique_ptr<platform::FolderLock> m_lock;
};

// The error of a journal that stays because its change cannot be finished:
// "DATABASE: An interrupted change to this database could not be finished:
// REASON" (without "DATABASE: " when it is not known).
CFileException InterruptedChangeError(const std::string& database, const std::string& reason);

// REQUIRES (the four below but ReadJournal): the RebuildLock is held.

// Writes the slot's journal durably. Raises CFileException on failure.
void WriteJournal(const JournalSlot& slot, const RebuildJournal& journal);
// Reads the slot's journal; without the lock the result is only a glimpse.
// One that another user owns, that others may write or that is no plain
// file is kUnreadable, with the reason.
JournalRead ReadJournal(const JournalSlot& slot);
// Removes the journal durably (trying twice). Raises CFileException on failure.
void RemoveJournal(const JournalSlot& slot);
// Removes the temporary file; true when it is gone. Never raises.
bool RemoveTempFile(const JournalSlot& slot);

// Writes n bytes at offset and leaves target exactly `length` long, flushed.
// The bytes past target's old end are written first, so that running out of
// space leaves the old content whole; *touched tells a failure whether the old
// content was still whole.
void WritePatch(CFile& target, DWORD offset, const BYTE* data, size_t n, DWORD length, bool* touched);
// The same with the first `length` bytes of source as the whole new content.
void CopyBack(CFile& source, CFile& target, DWORD length, bool* touched = nullptr);

// These three and RecoverInterruptedRebuild bring the journal and the
// temporary file to rest, each for its own caller; one settle behind them all
// decides what the journal found means.

// REQUIRES: the RebuildLock is held. Before a change to openDatabase:
// finishes a whole journal written for it (through openDatabase), removes a
// torn one and a temporary file that no journal needs. Journals of other
// databases are left alone. True when it changed openDatabase. Raises
// InterruptedChangeError when its journal stays.
bool SettlePending(CFile& openDatabase);

// Just after database was opened with flags, before anything is read from it:
// finishes an interrupted change to it, so that it is read old or new, never
// in between. Opened, the file has no writer at work, so a journal naming it
// was left by one that ended; it is finished under the lock (the file is
// opened again when the change needed it writable). Raises
// InterruptedChangeError when a change to it (or a journal that cannot be
// read, which might be one) stays, and CFileException "another change is being
// written" when the lock stays taken too long.
void SettleOpened(CFile& database, UINT flags);

// REQUIRES: the RebuildLock is held. Before the file at host path is replaced:
// finishes a journal written for it (through target when the caller holds it
// open), or voids the journal when that fails, so that nothing done to the old
// file can be carried out on the new one. Raises InterruptedChangeError when
// the journal cannot be read (it might be one), CFileException when it cannot
// be removed.
void SettleBeforeReplace(const std::string& host, CFile* target);

}  // namespace pdb

// At start-up: completes the interrupted changes to whatever databases the
// journals name and removes temporary files nothing needs, when no other
// process is at work. Returns true when a journal was settled. Never raises:
// what cannot be done now is kept, and reported when that database is opened.
bool RecoverInterruptedRebuild();

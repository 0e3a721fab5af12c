// Crash safety for rebuilds. A rebuild writes the whole new file to the
// temporary file, flushes it, then writes a journal naming the database and
// the length it must reach, and only then copies the new content back. The
// journal is removed once the copy-back is on disk. A journal found later means
// the copy-back was cut short: the temporary file still holds the new content.
#pragma once

#include <optional>
#include <string>

#include "platform/core/cstring.h"
#include "platform/core/types.h"

class CFile;

namespace pdb {

// Device paths of the temporary file and its journal.
extern const char16_t kTempFilePath[];     // "\TempQuorvaFile.pdb"
extern const char16_t kJournalPath[];      // "\TempQuorvaFile.journal"

struct RebuildJournal {
  std::string database;  // absolute host path
  DWORD length = 0;      // the database's length after the copy-back
};

// The absolute host path of a path (device or host), "" when it has none.
std::string CanonicalHostPath(const CString& path);

// Writes the journal durably. Raises CFileException on failure.
void WriteJournal(const RebuildJournal& journal);
// nullopt when there is no journal or it is torn (written only in part).
std::optional<RebuildJournal> ReadJournal();
// Removes the journal durably. Raises CFileException on failure.
void RemoveJournal();

// Copies the first `length` bytes of source into target, leaving target
// exactly that long and flushed. The bytes past target's old end are written
// first, so that running out of space leaves target's old content whole;
// *touchedOldContent tells a failure whether that content was still whole.
void CopyBack(CFile& source, CFile& target, DWORD length, bool* touchedOldContent = nullptr);

// Copies the temporary file into the database the journal names (through
// openDatabase when the caller holds it open) and removes the journal. A
// journal that can no longer be acted on (no temporary file of its length, no
// database) is removed. Raises CFileException when the copy fails.
bool FinishRebuild(const RebuildJournal& journal, CFile* openDatabase);

}  // namespace pdb

// Completes an interrupted rebuild. With a path: only when the journal names
// that database. Without: whatever database the journal names. Safe to call at
// any time; returns true when a database was repaired. Never raises: a repair
// that cannot run now is tried again next time.
bool RecoverInterruptedRebuild(const CString& path = CString());

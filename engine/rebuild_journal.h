// Crash safety for record changes. Before a change touches the database, a
// journal names the database, the length it must reach and where its new bytes
// are: in the temporary file (a rebuild: the whole new file) or in the journal
// itself (a change written in place). The journal is removed once the change
// is on disk. A journal found later means the change was cut short: it is
// carried out again from the journal, so the database ends with its new content.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/core/cstring.h"
#include "platform/core/types.h"

class CFile;

namespace pdb {

// Device paths of the temporary file and the journal.
extern const char16_t kTempFilePath[];  // "\TempQuorvaFile.pdb"
extern const char16_t kJournalPath[];   // "\TempQuorvaFile.journal"

struct RebuildJournal {
  std::string database;  // absolute host path
  DWORD length = 0;      // the database's length afterwards
  // A change in place: these bytes go at offset. A rebuild (inPlace false):
  // the temporary file holds the whole new file.
  bool inPlace = false;
  DWORD offset = 0;
  std::vector<BYTE> bytes;
};

// The absolute host path of a path (device or host), "" when it has none.
std::string CanonicalHostPath(const CString& path);

// Writes the journal durably. Raises CFileException on failure.
void WriteJournal(const RebuildJournal& journal);
// nullopt when there is no journal or it is torn (written only in part; *torn
// is then set). A torn journal was never acted on: the database is untouched.
std::optional<RebuildJournal> ReadJournal(bool* torn = nullptr);
// Removes the journal durably. Raises CFileException on failure.
void RemoveJournal();

// Writes n bytes at offset and leaves target exactly `length` long, flushed.
// The bytes past target's old end are written first, so that running out of
// space leaves the old content whole; *touched tells a failure whether the old
// content was still whole.
void WritePatch(CFile& target, DWORD offset, const BYTE* data, size_t n, DWORD length, bool* touched);
// The same with the first `length` bytes of source as the whole new content.
void CopyBack(CFile& source, CFile& target, DWORD length, bool* touched = nullptr);

// Carries out the change the journal describes (through openDatabase when the
// caller holds that database open) and removes the journal. A journal that can
// no longer be acted on (no temporary file of its length, no database) is
// removed. Raises CFileException when the change cannot be written.
bool FinishRebuild(const RebuildJournal& journal, CFile* openDatabase);

}  // namespace pdb

// Completes an interrupted change. With a path: only when the journal names
// that database. Without: whatever database the journal names. Returns true
// when a database was repaired. Never raises: a repair that cannot run now is
// tried again next time.
bool RecoverInterruptedRebuild(const CString& path = CString());

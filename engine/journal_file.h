// The journal's bytes (see docs/file-format.md): what a change writes before it
// touches a database, and how those bytes read back. No file is touched here;
// rebuild_journal.h reads, writes and locks the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/filesystem.h"
#include "platform/core/types.h"

namespace pdb {

// No journal we write is longer: a file that is, is none of ours.
constexpr uint64_t kMaxJournalBytes = 64u << 20;

struct RebuildJournal {
  std::string database;  // absolute host path
  // The file the change was made to: applied to no other, whatever its name.
  platform::FileId file;
  DWORD length = 0;  // the database's length afterwards
  // A change in place: these bytes go at offset. A rebuild (inPlace false):
  // the temporary file holds the whole new file.
  bool inPlace = false;
  DWORD offset = 0;
  std::vector<BYTE> bytes;
};

enum class JournalState {
  kAbsent,
  kWhole,
  kTorn,        // read to its end and failed its checksum: written only in part, never acted on
  kUnreadable,  // could not be read: nothing is known about it
};

struct JournalRead {
  JournalState state = JournalState::kAbsent;
  RebuildJournal journal;  // when kWhole
  std::string error;       // when kUnreadable: the journal's host path and the system's reason
  int osError = 0;         // when kUnreadable: the errno (EBUSY: being written)
};

// The whole journal as it goes on disk, checksum included.
std::string EncodeJournal(const RebuildJournal& journal);

// A journal file's whole content: kWhole with the journal, or kTorn for
// anything else (cut short, damaged, another version, longer than
// kMaxJournalBytes).
JournalRead DecodeJournal(std::string_view bytes);

}  // namespace pdb

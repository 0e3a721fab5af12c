// Adding, changing and deleting records. A change that keeps a record's
// length is written in place under the journal; every other one rebuilds the
// file through Rewrite, into a new file renamed over the database.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/coding.h"
#include "engine/pdb_database.h"
#include "engine/rebuild_journal.h"
#include "platform/core/device.h"

using namespace pdb;

namespace {

constexpr ULONGLONG kMaxFileLength = 0xFFFFFFFFULL;  // offsets are 32-bit

platform::FileSystem& Fs() { return platform::Device::Current().Fs(); }

// A folder we may not make a file in: the change is copied back instead.
bool FolderRefuses(int err) { return err == EACCES || err == EPERM || err == EROFS; }

}  // namespace

class CPDBDatabase::ChangeLocks {
 public:
  explicit ChangeLocks(CPDBDatabase* db) : m_db(db) {}
  ~ChangeLocks() {
    rebuild.reset();
    if (writers && m_db->IsOpen()) m_db->UnlockWriters();
  }
  ChangeLocks(const ChangeLocks&) = delete;
  ChangeLocks& operator=(const ChangeLocks&) = delete;

  std::unique_ptr<RebuildLock> rebuild;
  bool writers = false;  // taken here, not held for a longer change

 private:
  CPDBDatabase* m_db;
};

// The note goes first: it tells why a change could not start, while the layout reason comes from
// RefuseLayout.
std::string CPDBDatabase::GetRefusalReason() const {
  if (!m_strChangeNote.empty()) return m_strChangeNote;
  return "the file's layout does not allow it" + (m_strLayoutReason.empty() ? "" : ": " + m_strLayoutReason);
}

// Returns FALSE so that a BOOL caller can refuse and leave in one statement; callers with an int
// result return -1 themselves.
BOOL CPDBDatabase::RefuseLayout(std::string reason) {
  m_strLayoutReason = std::move(reason);
  return FALSE;
}

BOOL CPDBDatabase::RefuseChange(std::string note) {
  m_strChangeNote = std::move(note);
  return FALSE;
}

BOOL CPDBDatabase::CheckAsRead() {
  platform::FileInfo info;
  if (Fs().Inspect(GetHostPath(), true, &info) == 0 && info.version == m_readVersion &&
      GetVersion() == m_readVersion) {
    return TRUE;
  }
  m_bChangedByAnother = true;
  return RefuseChange(GetHostPath() + " was changed by another program since it was read; nothing was changed");
}

namespace {

std::string LockNote(const std::string& host, int err) {
  if (err == EWOULDBLOCK) return "another change is being written (" + host + " is locked)";
  return "cannot lock " + host + ": " + std::strerror(err);
}

}  // namespace

BOOL CPDBDatabase::HoldForChange() {
  m_strChangeNote.clear();
  m_bChangedByAnother = false;
  if (!m_bOpen) return FALSE;
  try {
    if (!m_bHeld) {
      if (int err = LockWriters(kChangeWaitMs)) return RefuseChange(LockNote(GetHostPath(), err));
      m_bHeld = true;
    }
    // One that waited for the lock checks what the other writer left.
    if (CheckAsRead()) return TRUE;
  } catch (const CFileException& e) {
    m_strChangeNote = e.what();
  }
  EndHold();
  return FALSE;
}

void CPDBDatabase::EndHold() {
  if (m_bHeld && m_bOpen) UnlockWriters();
  m_bHeld = false;
}

BOOL CPDBDatabase::BeginChange(ChangeLocks* locks) {
  EndValueWindow();
  m_strLayoutReason.clear();
  m_bChangedByAnother = false;
  if (!m_bOpen) return FALSE;
  try {
    if (!m_bHeld) {
      if (int err = LockWriters(kChangeWaitMs)) return RefuseChange(LockNote(GetHostPath(), err));
      locks->writers = true;
    }
    locks->rebuild = std::make_unique<RebuildLock>(kChangeWaitMs);
    if (!CheckAsRead()) return FALSE;
    m_slot = SlotFor(GetIdentity());
    // Our own change cut short, finished now: what was read stays what is there.
    if (SettlePending(*this)) {
      ReadHeader();
      m_readVersion = GetVersion();
    }
    if (!CheckAsRead()) return FALSE;
  } catch (const CFileException& e) {
    m_strChangeNote = e.what();
    locks->rebuild.reset();
    return FALSE;
  }
  return TRUE;
}

BOOL CPDBDatabase::OpenTempFile(CFile& temp) {
  CFileException error;
  if (temp.Open(m_slot.temp, modeCreate | modePrivate | modeReadWrite, &error)) return TRUE;
  m_strChangeNote = std::string("cannot create ") + error.what();
  RemoveTempFile(m_slot);  // created, perhaps, before emptying it failed
  return FALSE;
}

// For failures before the commit and for commits rolled back. While a journal stands, the
// temporary file must stay, as it holds the new content.
void CPDBDatabase::DiscardTempFile(CFile& temp) {
  temp.Abort();
  RemoveTempFile(m_slot);
}

void CPDBDatabase::CopyStretch(CFile& temp, DWORD from, DWORD to) {
  // The layout keeps every stretch inside the file.
  if (to > from) temp.CopyFrom(*this, from, to - from);
}

// Entries beyond the end of the file come back as zeros and would look like offset 0, so
// ReadLayout compares the list with the file's length before calling this.
std::vector<BYTE> CPDBDatabase::ReadEntries(WORD first, WORD count) {
  std::vector<BYTE> entries(static_cast<size_t>(count) * kRecordEntrySize);
  Seek(kHeaderSize + kRecordEntrySize * first, begin);
  ReadExact(entries.data(), static_cast<UINT>(entries.size()));
  return entries;
}

// Starts from the stored header, so the name, dates and other fields carry over. Example: going
// from 10 to 11 records with the field list at 160 and the sort-info block at 200, the field list
// moves to 78 + 88 = 166 and the sort-info block to 200 - 160 + 166 = 206. Must run while m_header
// still holds the old offsets.
std::vector<BYTE> CPDBDatabase::RebuiltHeader(WORD numRecords) {
  std::vector<BYTE> header(kHeaderSize);
  Seek(0, begin);
  ReadExact(header.data(), kHeaderSize);
  SetWord(header.data() + kNumRecordsOffset, numRecords);
  const DWORD appInfo = static_cast<DWORD>(kHeaderSize + kRecordEntrySize * numRecords);
  SetDword(header.data() + kAppInfoIdOffset, appInfo);
  // The sort-info block (SortInfoFollows: between the app-info block and the
  // records) moves with the app-info block.
  if (const DWORD sortInfo = m_header.sortInfoID) {
    SetDword(header.data() + kSortInfoIdOffset, sortInfo - m_header.appInfoID + appInfo);
  }
  return header;
}

// Both ends of the range count as inside. From elsewhere the offset would point at the wrong bytes
// after a rebuild, since RebuiltHeader moves it exactly as far as the field list.
BOOL CPDBDatabase::SortInfoFollows(DWORD firstRecord) {
  const DWORD sortInfo = m_header.sortInfoID;
  if (sortInfo == 0 || (sortInfo >= m_header.appInfoID && sortInfo <= firstRecord)) return TRUE;
  return RefuseLayout("its sort-info block lies where a change cannot carry it (at byte " + std::to_string(sortInfo) +
                      ", outside the space between the field list and the records)");
}

// On success entries holds the stored list and layout tells where a record ends. A list that would
// run past the end of the file is not read; entries then stays as passed in and the verdict is
// left to Build.
bool CPDBDatabase::ReadLayout(std::vector<BYTE>* entries, RecordLayout* layout) {
  if (!m_strDamage.empty()) return RefuseLayout(m_strDamage);
  const ULONGLONG length = GetLength();
  if (kHeaderSize + ULONGLONG{kRecordEntrySize} * m_header.numRecords <= length) {
    *entries = ReadEntries(0, m_header.numRecords);
  }
  std::string why = layout->Build(m_header, length, *entries);
  // Tested here because the changes cast the file's length and offsets to DWORD from now on.
  if (why.empty() && length > kMaxFileLength) why = "it is longer than its 32-bit offsets can reach";
  if (why.empty()) return SortInfoFollows(layout->FirstStart());
  return RefuseLayout(std::move(why));
}

// Summed in 64 bits so that an oversized plan cannot wrap round and pass. Ten records of 100 bytes
// with 200 kept bytes need 78 + 80 + 200 + 1000 = 1358. WriteRebuild adds the same sizes in 32
// bits, so a plan that may grow the file has to pass here first.
BOOL CPDBDatabase::PlanFits(const std::vector<Piece>& pieces, DWORD keepFrom, DWORD keepTo) const {
  ULONGLONG total = kHeaderSize + ULONGLONG{kRecordEntrySize} * pieces.size() + (keepTo - keepFrom);
  for (const Piece& p : pieces) total += p.size;
  return total <= kMaxFileLength;
}

void CPDBDatabase::WriteRebuild(CFile& temp, const std::vector<BYTE>& header, const std::vector<Piece>& pieces,
                                DWORD keepFrom, DWORD keepTo, std::vector<DWORD>* offsets, size_t written) {
  // Header and the whole record list in one write.
  std::vector<BYTE> front = header;
  front.resize(kHeaderSize + kRecordEntrySize * pieces.size(), 0);
  DWORD at = static_cast<DWORD>(front.size()) + (keepTo - keepFrom);
  offsets->resize(pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) {
    BYTE* e = front.data() + kHeaderSize + i * kRecordEntrySize;
    if (pieces[i].entry) std::memcpy(e, pieces[i].entry, kRecordEntrySize);
    SetDword(e, at);
    (*offsets)[i] = at;
    at += pieces[i].size;
  }
  temp.Write(front.data(), static_cast<UINT>(front.size()));
  CopyStretch(temp, keepFrom, keepTo);
  // Records that lie side by side in the database go as one stretch: a file
  // in list order is copied in a few stretches, whatever its size. New
  // records go out a megabyte at a time, not one write each.
  std::vector<BYTE> batch;
  auto flush = [&] {
    if (batch.empty()) return;
    temp.Write(batch.data(), static_cast<UINT>(batch.size()));
    batch.clear();
  };
  const size_t last = std::min(written, pieces.size());
  for (size_t i = 0; i < last;) {
    if (pieces[i].source) {
      // Records that follow each other in their file go in one copy.
      flush();
      CFile& source = *pieces[i].source;
      const ULONGLONG from = pieces[i].at;
      ULONGLONG to = from + pieces[i].size;
      for (++i; i < last && pieces[i].source == &source && pieces[i].at == to; ++i) to += pieces[i].size;
      temp.CopyFrom(source, from, to - from);
      continue;
    }
    if (pieces[i].data) {
      if (pieces[i].size >= (1 << 20)) {
        flush();
        temp.Write(pieces[i].data, pieces[i].size);
      } else {
        batch.insert(batch.end(), pieces[i].data, pieces[i].data + pieces[i].size);
        if (batch.size() >= (1 << 20)) flush();
      }
      ++i;
      continue;
    }
    flush();
    const DWORD from = pieces[i].from;
    DWORD to = from + pieces[i].size;
    for (++i; i < last && !pieces[i].data && pieces[i].from == to; ++i) to += pieces[i].size;
    CopyStretch(temp, from, to);
  }
  flush();
}

namespace {

// Turns failure into a result, so that Commit can call it inside a catch block and still rethrow
// the exception being handled with a bare throw.
bool TryRemoveJournal(const JournalSlot& slot) {
  try {
    RemoveJournal(slot);
    return true;
  } catch (const CFileException&) {
    return false;
  }
}

}  // namespace

template <typename Apply>
bool CPDBDatabase::Commit(const RebuildJournal& journal, Apply apply, bool* refused) {
  try {
    WriteJournal(m_slot, journal);
  } catch (const CFileException&) {
    if (TryRemoveJournal(m_slot)) throw;  // never committed
    JournalState left = ReadJournal(m_slot).state;
    if (left == JournalState::kAbsent || left == JournalState::kTorn) throw;  // never acted on
    // A journal that may be whole stays and would carry the change out later:
    // carry it out now.
  }
  // The last look before the file's own bytes are written: another program's
  // change since the read is never written over.
  if (!CheckAsRead()) {
    *refused = true;
    if (!TryRemoveJournal(m_slot)) {
      m_strChangeNote += " (its journal stays in " + m_slot.JournalHost() + ": remove it before the file is next opened)";
    }
    return false;
  }
  // Committed: from here on the change is made, now or from the journal.
  bool touched = false;
  try {
    apply(&touched);
  } catch (const CFileException&) {
    if (!touched && TryRemoveJournal(m_slot)) throw;  // the old content is whole: the change failed
    try {
      apply(nullptr);
    } catch (const CFileException& again) {
      m_strChangeNote = "the change is saved, but could not be written into " + GetHostPath() + " yet (" +
                        again.what() + "); it is finished when the database is next opened";
      RememberVersion();
      return false;
    }
  }
  // Our own change: the file is the version this object now knows.
  RememberVersion();
  try {
    RemoveJournal(m_slot);
  } catch (const CFileException& e) {
    m_strChangeNote = std::string("the change is made, but its journal stays (") + e.what() +
                      "); it is written again when the database is next opened";
    return false;
  }
  return true;
}

namespace {

// The version now, of a file just written by us; {} when it cannot be had, so
// that the next change refuses rather than trusts it.
platform::FileVersion VersionNow(const CFile& file) {
  try {
    return file.GetVersion();
  } catch (const CFileException&) {
    return {};
  }
}

}  // namespace

BOOL CPDBDatabase::CommitRebuild(CFile& temp) {
  DWORD length = 0;
  bool settled = false, refused = false;
  try {
    length = static_cast<DWORD>(temp.GetLength());
    temp.Flush();
    settled = Commit(RebuildJournal{FullHostPath(GetHostPath()), GetIdentity(), length},
                     [&](bool* touched) { CopyBack(temp, *this, length, touched); }, &refused);
  } catch (const CFileException&) {
    DiscardTempFile(temp);  // rolled back: no journal needs it
    throw;
  }
  if (refused) {
    DiscardTempFile(temp);
    return FALSE;
  }
  temp.Close();
  if (settled) RemoveTempFile(m_slot);  // else the journal still needs it
  m_readVersion = VersionNow(*this);
  return TRUE;
}

BOOL CPDBDatabase::WriteInPlace(DWORD at, const BYTE* data, int n, DWORD newLength) {
  RebuildJournal journal{FullHostPath(GetHostPath()), GetIdentity(), newLength, true, at,
                         std::vector<BYTE>(data, data + n)};
  bool refused = false;
  Commit(
      journal,
      [&](bool* touched) { WritePatch(*this, at, data, static_cast<size_t>(n), newLength, touched); }, &refused);
  if (refused) return FALSE;
  m_readVersion = VersionNow(*this);
  return TRUE;
}

BOOL CPDBDatabase::OpenBeside(CFile& beside, std::string* besideHost) {
  const std::string target = FullHostPath(GetHostPath());
  platform::FileInfo info;
  // A second name would keep the old file: it is written in place instead.
  if (Fs().Inspect(target, false, &info) != 0 || info.kind != platform::FileKind::kFile || info.links > 1) {
    return FALSE;
  }
  // Made new, under a name of its own: never a file or link someone put there.
  CFileException error;
  for (int attempt = 1;; ++attempt) {
    *besideHost = target + ".quorva-save";
    if (attempt > 1) besideHost->append("-").append(std::to_string(attempt));
    if (beside.Open(CString::FromHostName(*besideHost), modeCreateNew | modeReadWrite, &error)) break;
    if (FolderRefuses(error.m_lOsError)) return FALSE;
    if (error.m_lOsError != EEXIST || attempt == 100) {
      throw CFileException::WithMessage(error.m_cause, error.m_lOsError, GetFilePath(),
                                        std::string("cannot create ") + error.what());
    }
  }
  m_nReplaceMode = info.permissions;
  try {
    beside.SetPermissions(0600);  // nobody else's until it is whole
    platform::FileInfo made;
    if (int err = Fs().Inspect(*besideHost, false, &made)) {
      throw CFileException::FromOsError(err, CString::FromHostName(*besideHost), *besideHost);
    }
    // Where the owner or the group cannot be kept, the file keeps its own.
    if ((made.owner != info.owner || made.group != info.group) &&
        beside.SetOwner(made.owner == info.owner ? -1 : info.owner, made.group == info.group ? -1 : info.group) != 0) {
      beside.Abort();
      Fs().Remove(*besideHost);
      return FALSE;
    }
  } catch (const CFileException&) {
    beside.Abort();
    Fs().Remove(*besideHost);
    throw;
  }
  return TRUE;
}

BOOL CPDBDatabase::ReplaceWith(CFile& beside, const std::string& besideHost) {
  const std::string target = FullHostPath(GetHostPath());
  platform::FileId made;
  try {
    beside.SetPermissions(m_nReplaceMode);
    beside.Flush();
    made = beside.GetIdentity();
    if (!CheckAsRead()) {
      beside.Abort();
      Fs().Remove(besideHost);
      return FALSE;
    }
    if (int err = Fs().Rename(besideHost, target)) throw CFileException::FromOsError(err, GetFilePath(), target);
  } catch (const CFileException&) {
    beside.Abort();
    Fs().Remove(besideHost);
    throw;
  }
  beside.Close();
  // Made: the rename only becomes durable sooner.
  Fs().SyncFolderOf(target);
  // This object goes on with the new file, the old one being gone.
  const bool held = m_bHeld;
  m_bHeld = false;
  const CString path = GetFilePath();
  CFileException error;
  if (!CFile::Open(path, m_nOpenFlags, &error)) {
    m_bOpen = FALSE;
    m_strChangeNote = std::string("the change is made, but the file could not be opened again: ") + error.what();
    return TRUE;
  }
  // Another file in its place already: the next change is refused, not written over it.
  m_readVersion = GetIdentity() == made ? VersionNow(*this) : platform::FileVersion{};
  if (held && LockWriters(kChangeWaitMs) == 0) m_bHeld = true;
  return TRUE;
}

CPDBDatabase::Piece CPDBDatabase::OldPiece(const RecordLayout& layout, WORD i, const BYTE* e) {
  const DWORD offset = GetDword(e);
  return {offset, layout.EndOfRecord(i, offset) - offset, nullptr, e};
}

BOOL CPDBDatabase::Rewrite(const std::vector<Piece>& pieces, const RecordLayout& layout, size_t written,
                           const std::function<void(CFile& temp)>& writeRest, bool keepGap) {
  if (pieces.size() > size_t{kMaxRecordsBeforeAppend} + 1) {
    return RefuseChange("the table would hold " + std::to_string(pieces.size()) + " records, more than the " +
                        std::to_string(size_t{kMaxRecordsBeforeAppend} + 1) + " it can");
  }
  // The header, the gap and the schema as they are, or the gap dropped and
  // the blocks moved up to the new record list.
  const DWORD keepFrom = keepGap ? static_cast<DWORD>(kHeaderSize + kRecordEntrySize * pieces.size())
                                 : m_header.appInfoID;
  const DWORD keepTo = layout.FirstStart();
  if (!PlanFits(pieces, keepFrom, keepTo)) return RefuseLayout("it would outgrow its 32-bit offsets");

  CFile temp;
  std::string besideHost;
  BOOL replace = FALSE;
  try {
    replace = OpenBeside(temp, &besideHost);
  } catch (const CFileException& e) {
    return RefuseChange(e.what());
  }
  if (!replace && !OpenTempFile(temp)) return FALSE;
  std::vector<BYTE> header;
  std::vector<DWORD> offsets;
  DWORD length = 0;
  try {
    if (keepGap) {
      header.resize(kHeaderSize);
      Seek(0, begin);
      ReadExact(header.data(), kHeaderSize);
    } else {
      header = RebuiltHeader(static_cast<WORD>(pieces.size()));
    }
    WriteRebuild(temp, header, pieces, keepFrom, keepTo, &offsets, written);
    if (writeRest) writeRest(temp);
    length = static_cast<DWORD>(temp.GetLength());
  } catch (const CFileException&) {
    if (replace) {
      temp.Abort();
      Fs().Remove(besideHost);
    } else {
      DiscardTempFile(temp);
    }
    // A file cut short under us is told as what happened to it.
    bool asRead = true;
    try {
      asRead = CheckAsRead();
    } catch (const CFileException&) {
    }
    if (!asRead) return FALSE;
    throw;
  }
  if (!(replace ? ReplaceWith(temp, besideHost) : CommitRebuild(temp))) return FALSE;
  // The header is the one just written: no read can fail after the commit.
  m_header = PDBHeader::FromBytes(header.data());
  m_layout.Assume(offsets, length);
  return TRUE;
}

BOOL CPDBDatabase::AppendRecord(const BYTE* data, int n) {
  m_strChangeNote.clear();
  if (n < 0) return FALSE;
  const DWORD length = static_cast<DWORD>(n);
  return AppendRecords(data, &length, 1);
}

// With count 0, AppendRecordsWith returns before it calls the writer, so ends[count - 1] is not
// evaluated. The two overloads below rely on the same.
BOOL CPDBDatabase::AppendRecords(const BYTE* data, const DWORD* ends, WORD count) {
  return AppendRecordsWith(ends, count, [&](CFile& temp) { temp.Write(data, ends[count - 1]); });
}

BOOL CPDBDatabase::AppendRecords(const RecordSource& source, const DWORD* ends, WORD count) {
  return AppendRecordsWith(ends, count, [&](CFile& temp) {
    const DWORD total = ends[count - 1];
    std::vector<BYTE> chunk(std::min<DWORD>(total, 1 << 20));
    for (DWORD done = 0; done < total;) {
      // A total of 2,500,000 bytes is asked for as 1,048,576 twice and then 402,848; a source may
      // give less at a time.
      const size_t want = std::min<size_t>(chunk.size(), total - done);
      const size_t got = source(chunk.data(), want);
      // A source that claims more than was asked is treated like one that ended early, before the
      // count can take the write past chunk. The exception passes through RebuildAs, which
      // discards the temporary file, so the database is untouched.
      if (got == 0 || got > want) {
        throw CFileException::WithMessage(CFileException::endOfFile, 0, GetFilePath(),
                                          "the records to add ended after " + std::to_string(done) + " of " +
                                              std::to_string(total) + " bytes");
      }
      temp.Write(chunk.data(), static_cast<UINT>(got));
      done += static_cast<DWORD>(got);
    }
  });
}

BOOL CPDBDatabase::AppendRecords(CFile& source, const DWORD* ends, WORD count) {
  return AppendRecordsWith(ends, count, [&](CFile& temp) { temp.CopyFrom(source, 0, ends[count - 1]); });
}

BOOL CPDBDatabase::AppendRecordsWith(const DWORD* ends, WORD count, const std::function<void(CFile& temp)>& writeNew) {
  m_strChangeNote.clear();
  m_strLayoutReason.clear();
  if (count == 0) return TRUE;
  for (WORD i = 1; i < count; ++i) {
    if (ends[i] < ends[i - 1]) return RefuseChange("the records to add do not follow each other");
  }
  ChangeLocks locks(this);
  if (!BeginChange(&locks)) return FALSE;
  const WORD N = m_header.numRecords;
  if (ULONGLONG{N} + count > ULONGLONG{kMaxRecordsBeforeAppend} + 1) {
    return RefuseChange(GetHostPath() + " is full (" + std::to_string(N) + " records)");
  }
  std::vector<BYTE> entries;
  RecordLayout layout;
  if (!ReadLayout(&entries, &layout)) return FALSE;
  // Every record in list order, each from its own bytes, then the new ones.
  std::vector<Piece> pieces;
  pieces.reserve(size_t{N} + count);
  for (WORD i = 0; i < N; ++i) pieces.push_back(OldPiece(layout, i, entries.data() + size_t{i} * kRecordEntrySize));
  for (WORD i = 0; i < count; ++i) {
    const DWORD from = i ? ends[i - 1] : 0;
    pieces.push_back({0, ends[i] - from, nullptr, nullptr});
  }
  // The new records follow the old ones, written by writeNew.
  return Rewrite(pieces, layout, N, writeNew);
}

BOOL CPDBDatabase::RewriteRecords(const std::vector<RecordPiece>& records, CFile* source) {
  m_strChangeNote.clear();
  m_strLayoutReason.clear();
  ChangeLocks locks(this);
  if (!BeginChange(&locks)) return FALSE;
  const WORD N = m_header.numRecords;
  std::vector<BYTE> entries;
  RecordLayout layout;
  if (!ReadLayout(&entries, &layout)) return FALSE;
  std::vector<Piece> pieces;
  pieces.reserve(records.size());
  for (const RecordPiece& piece : records) {
    if (piece.from < 0 && !piece.data && !source && piece.size) {
      return RefuseChange("a new record's bytes lie in a file that is not given");
    }
    for (const LONG r : {piece.from, piece.entryOf}) {
      if (r >= N || r < -1) {
        return RefuseChange("record " + std::to_string(r + 1) + " is not in " + GetHostPath() + " (of " +
                            std::to_string(N) + " records)");
      }
    }
    if (piece.from >= 0) {
      const auto r = static_cast<WORD>(piece.from);
      pieces.push_back(OldPiece(layout, r, entries.data() + size_t{r} * kRecordEntrySize));
    } else {
      const BYTE* entry = piece.entryOf >= 0 ? entries.data() + size_t(piece.entryOf) * kRecordEntrySize : nullptr;
      Piece fresh{0, piece.size, piece.data, entry};
      if (!piece.data && piece.size) {
        fresh.source = source;
        fresh.at = piece.at;
      }
      pieces.push_back(fresh);
    }
  }
  return Rewrite(pieces, layout, pieces.size(), nullptr);
}

int CPDBDatabase::ModifyRecord(WORD r, const BYTE* data, int n) {
  m_strChangeNote.clear();
  m_strLayoutReason.clear();
  if (r >= m_header.numRecords || n < 0) return -1;
  ChangeLocks locks(this);
  if (!BeginChange(&locks)) return -1;
  const WORD N = m_header.numRecords;
  if (r >= N) return -1;
  std::vector<BYTE> entries;
  RecordLayout layout;
  if (!ReadLayout(&entries, &layout)) return -1;
  const BYTE* entry = entries.data() + size_t{r} * kRecordEntrySize;
  const DWORD Or = GetDword(entry);
  const DWORD Er = layout.EndOfRecord(r, Or);

  // A record that keeps its length goes in place: no other record moves. A
  // file whose records lie out of list order is rebuilt in list order
  // instead, as other readers expect it.
  if (layout.InListOrder() && static_cast<DWORD>(n) == Er - Or) {
    if (!WriteInPlace(Or, data, n, static_cast<DWORD>(GetLength()))) return -1;
    return 0;
  }
  const long long delta = static_cast<long long>(n) - static_cast<long long>(Er - Or);
  std::vector<Piece> pieces;
  pieces.reserve(N);
  for (WORD i = 0; i < N; ++i) {
    const BYTE* e = entries.data() + size_t{i} * kRecordEntrySize;
    pieces.push_back(i == r ? Piece{0, static_cast<DWORD>(n), data, e} : OldPiece(layout, i, e));
  }
  // The same records: the header, gap and schema stay as they are.
  if (!Rewrite(pieces, layout, pieces.size(), nullptr, true)) return -1;
  return static_cast<int>(delta < 0 ? -delta : delta);
}

BOOL CPDBDatabase::InsertRecord(WORD r, const BYTE* data, int n, const PDBRecordEntry& entry) {
  m_strChangeNote.clear();
  m_strLayoutReason.clear();
  if (r > m_header.numRecords || n < 0) return FALSE;
  ChangeLocks locks(this);
  if (!BeginChange(&locks)) return FALSE;
  const WORD N = m_header.numRecords;
  if (r > N) return FALSE;
  std::vector<BYTE> entries;
  RecordLayout layout;
  if (!ReadLayout(&entries, &layout)) return FALSE;
  // The new record's entry: its attribute and unique-ID bytes as given.
  BYTE put[kRecordEntrySize] = {};
  put[4] = entry.attributes;
  std::copy(entry.uniqueID, entry.uniqueID + 3, put + 5);
  // Every record in list order, each from its own bytes, the new one at r.
  std::vector<Piece> pieces;
  pieces.reserve(size_t{N} + 1);
  for (WORD i = 0; i <= N; ++i) {
    if (i == r) pieces.push_back({0, static_cast<DWORD>(n), data, put});
    if (i == N) break;
    pieces.push_back(OldPiece(layout, i, entries.data() + size_t{i} * kRecordEntrySize));
  }
  return Rewrite(pieces, layout, pieces.size(), nullptr);
}

std::vector<BYTE> CPDBDatabase::GetRecordBytes(WORD r) {
  std::vector<BYTE> bytes;
  ReadRecordBytes(r, bytes);
  return bytes;
}

void CPDBDatabase::ReadRecordBytes(WORD r, std::vector<BYTE>& bytes) {
  bytes.clear();
  if (!m_bOpen || r >= m_header.numRecords) return;
  DWORD Or = 0, stop = 0;
  if (!m_layout.SpanOf(r, &Or, &stop)) {
    Or = GetRecordOffset(r);
    // Its own bytes only: the next record in the file may be another in the list.
    stop = m_layout.EndOf(Or);
    if (!m_layout.Known()) stop = static_cast<DWORD>(std::min<ULONGLONG>(stop, GetLength()));
  }
  if (Or >= stop) return;
  stop = static_cast<DWORD>(std::min<ULONGLONG>(stop, ULONGLONG{Or} + kMaxRecordBytes));
  bytes.resize(stop - Or);
  Seek(Or, begin);
  ReadExact(bytes.data(), static_cast<UINT>(bytes.size()));
}

// Gives the offset as stored, where GetRecordOffset answers the file's length for one the layout
// does not assign to the record.
PDBRecordEntry CPDBDatabase::GetRecordEntry(WORD r) {
  PDBRecordEntry entry;
  if (!m_bOpen || r >= m_header.numRecords) return entry;
  std::vector<BYTE> e = ReadEntries(r, 1);
  entry.offset = GetDword(e.data());
  entry.attributes = e[4];
  std::copy(e.begin() + 5, e.end(), entry.uniqueID);
  return entry;
}

int CPDBDatabase::DeleteRecord(WORD r) {
  m_strChangeNote.clear();
  m_strLayoutReason.clear();
  if (r >= m_header.numRecords) return -1;
  ChangeLocks locks(this);
  if (!BeginChange(&locks)) return 0;
  const WORD N = m_header.numRecords;
  if (r >= N) return -1;
  std::vector<BYTE> entries;
  RecordLayout layout;
  if (!ReadLayout(&entries, &layout)) return -1;
  const DWORD L = static_cast<DWORD>(GetLength());
  std::vector<Piece> pieces;
  pieces.reserve(N);
  for (WORD i = 0; i < N; ++i) {
    if (i != r) pieces.push_back(OldPiece(layout, i, entries.data() + size_t{i} * kRecordEntrySize));
  }
  if (!Rewrite(pieces, layout, pieces.size(), nullptr)) return 0;
  return static_cast<int>(L - m_layout.FileLength());
}

void CPDBDatabase::CopyFromFile(CFile& source, DWORD length) { CopyBack(source, *this, length); }

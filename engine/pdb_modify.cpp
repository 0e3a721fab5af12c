// Adding, changing and deleting records. A change that keeps the record's
// length, or that concerns the last record, is written in place; anything else
// rebuilds the whole file in the temporary file and copies it back.
#include <algorithm>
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

}  // namespace

std::string CPDBDatabase::GetRefusalReason() const {
  if (!m_strChangeNote.empty()) return m_strChangeNote;
  return "the file's layout does not allow it" + (m_strLayoutReason.empty() ? "" : ": " + m_strLayoutReason);
}

BOOL CPDBDatabase::RefuseLayout(std::string reason) {
  m_strLayoutReason = std::move(reason);
  return FALSE;
}

BOOL CPDBDatabase::BeginChange(std::unique_ptr<RebuildLock>* lock) {
  EndValueWindow();
  m_strLayoutReason.clear();
  if (!m_bOpen) return FALSE;
  try {
    *lock = std::make_unique<RebuildLock>(kChangeWaitMs);
    m_slot = SlotFor(GetIdentity());
    if (SettlePending(*this)) ReadHeader();
  } catch (const CFileException& e) {
    m_strChangeNote = e.what();
    lock->reset();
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

void CPDBDatabase::DiscardTempFile(CFile& temp) {
  temp.Abort();
  RemoveTempFile(m_slot);
}

void CPDBDatabase::CopyStretch(CFile& temp, DWORD from, DWORD to) {
  constexpr DWORD kChunk = 1 << 20;
  std::vector<BYTE> buffer(std::min(kChunk, to - from));
  for (DWORD pos = from; pos < to;) {
    DWORD n = std::min(kChunk, to - pos);
    Seek(pos, begin);
    ReadExact(buffer.data(), n);
    temp.Write(buffer.data(), n);
    pos += n;
  }
}

std::vector<BYTE> CPDBDatabase::ReadEntries(WORD first, WORD count) {
  std::vector<BYTE> entries(static_cast<size_t>(count) * kRecordEntrySize);
  Seek(kHeaderSize + kRecordEntrySize * first, begin);
  ReadExact(entries.data(), static_cast<UINT>(entries.size()));
  return entries;
}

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

BOOL CPDBDatabase::SortInfoFollows(DWORD firstRecord) {
  const DWORD sortInfo = m_header.sortInfoID;
  if (sortInfo == 0 || (sortInfo >= m_header.appInfoID && sortInfo <= firstRecord)) return TRUE;
  return RefuseLayout("its sort-info block lies where a change cannot carry it (at byte " + std::to_string(sortInfo) +
                      ", outside the space between the field list and the records)");
}

bool CPDBDatabase::ReadLayout(std::vector<BYTE>* entries, RecordLayout* layout) {
  if (!m_strDamage.empty()) return RefuseLayout(m_strDamage);
  const ULONGLONG length = GetLength();
  if (kHeaderSize + ULONGLONG{kRecordEntrySize} * m_header.numRecords <= length) {
    *entries = ReadEntries(0, m_header.numRecords);
  }
  std::string why = layout->Build(m_header, length, *entries);
  if (why.empty() && length > kMaxFileLength) why = "it is longer than its 32-bit offsets can reach";
  if (why.empty()) return SortInfoFollows(layout->FirstStart());
  return RefuseLayout(std::move(why));
}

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
  // in list order is copied in a few stretches, whatever its size.
  const size_t last = std::min(written, pieces.size());
  for (size_t i = 0; i < last;) {
    if (pieces[i].data) {
      temp.Write(pieces[i].data, pieces[i].size);
      ++i;
      continue;
    }
    const DWORD from = pieces[i].from;
    DWORD to = from + pieces[i].size;
    for (++i; i < last && !pieces[i].data && pieces[i].from == to; ++i) to += pieces[i].size;
    CopyStretch(temp, from, to);
  }
}

namespace {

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
bool CPDBDatabase::Commit(const RebuildJournal& journal, Apply apply) {
  try {
    WriteJournal(m_slot, journal);
  } catch (const CFileException&) {
    if (TryRemoveJournal(m_slot)) throw;  // never committed
    JournalState left = ReadJournal(m_slot).state;
    if (left == JournalState::kAbsent || left == JournalState::kTorn) throw;  // never acted on
    // A journal that may be whole stays and would carry the change out later:
    // carry it out now.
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
      return false;
    }
  }
  try {
    RemoveJournal(m_slot);
  } catch (const CFileException& e) {
    m_strChangeNote = std::string("the change is made, but its journal stays (") + e.what() +
                      "); it is written again when the database is next opened";
    return false;
  }
  return true;
}

void CPDBDatabase::CommitRebuild(CFile& temp) {
  DWORD length = 0;
  bool settled = false;
  try {
    length = static_cast<DWORD>(temp.GetLength());
    temp.Flush();
    settled = Commit(RebuildJournal{FullHostPath(GetHostPath()), GetIdentity(), length},
                     [&](bool* touched) { CopyBack(temp, *this, length, touched); });
  } catch (const CFileException&) {
    DiscardTempFile(temp);  // rolled back: no journal needs it
    throw;
  }
  temp.Close();
  if (settled) RemoveTempFile(m_slot);  // else the journal still needs it
}

BOOL CPDBDatabase::WriteInPlace(DWORD at, const BYTE* data, int n, DWORD newLength) {
  RebuildJournal journal{FullHostPath(GetHostPath()), GetIdentity(), newLength, true, at,
                         std::vector<BYTE>(data, data + n)};
  Commit(journal, [&](bool* touched) { WritePatch(*this, at, data, static_cast<size_t>(n), newLength, touched); });
  return TRUE;
}

BOOL CPDBDatabase::AppendRecord(const BYTE* data, int n) {
  m_strChangeNote.clear();
  if (n < 0) return FALSE;
  const DWORD length = static_cast<DWORD>(n);
  return AppendRecords(data, &length, 1);
}

BOOL CPDBDatabase::AppendRecords(const BYTE* data, const DWORD* ends, WORD count) {
  return AppendRecordsWith(ends, count, [&](CFile& temp) { temp.Write(data, ends[count - 1]); });
}

BOOL CPDBDatabase::AppendRecords(const RecordSource& source, const DWORD* ends, WORD count) {
  return AppendRecordsWith(ends, count, [&](CFile& temp) {
    const DWORD total = ends[count - 1];
    std::vector<BYTE> chunk(std::min<DWORD>(total, 1 << 20));
    for (DWORD done = 0; done < total;) {
      const size_t want = std::min<size_t>(chunk.size(), total - done);
      const size_t got = source(chunk.data(), want);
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
  if (ULONGLONG{m_header.numRecords} + count > ULONGLONG{kMaxRecordsBeforeAppend} + 1) return FALSE;
  for (WORD i = 1; i < count; ++i) {
    if (ends[i] < ends[i - 1]) return FALSE;
  }
  std::unique_ptr<RebuildLock> lock;
  if (!BeginChange(&lock)) return FALSE;
  const WORD N = m_header.numRecords;
  if (ULONGLONG{N} + count > ULONGLONG{kMaxRecordsBeforeAppend} + 1) return FALSE;
  std::vector<BYTE> entries;
  RecordLayout layout;
  if (!ReadLayout(&entries, &layout)) return FALSE;
  // Every record in list order, each from its own bytes, then the new ones.
  std::vector<Piece> pieces;
  pieces.reserve(size_t{N} + count);
  for (WORD i = 0; i < N; ++i) {
    const BYTE* e = entries.data() + size_t{i} * kRecordEntrySize;
    const DWORD offset = GetDword(e);
    pieces.push_back({offset, layout.EndOfRecord(i, offset) - offset, nullptr, e});
  }
  for (WORD i = 0; i < count; ++i) {
    const DWORD from = i ? ends[i - 1] : 0;
    pieces.push_back({0, ends[i] - from, nullptr, nullptr});
  }
  // The new records follow the old ones, written by writeNew.
  return RebuildAs(pieces, layout, N, writeNew);
}

BOOL CPDBDatabase::RebuildAs(const std::vector<Piece>& pieces, const RecordLayout& layout, size_t written,
                             const std::function<void(CFile& temp)>& writeRest) {
  const DWORD A = m_header.appInfoID;
  if (!PlanFits(pieces, A, layout.FirstStart())) return RefuseLayout("it would outgrow its 32-bit offsets");

  CFile temp;
  if (!OpenTempFile(temp)) return FALSE;
  std::vector<BYTE> header;
  std::vector<DWORD> offsets;
  try {
    header = RebuiltHeader(static_cast<WORD>(pieces.size()));
    // The gap between the record list and the schema goes.
    WriteRebuild(temp, header, pieces, A, layout.FirstStart(), &offsets, written);
    if (writeRest) writeRest(temp);
  } catch (const CFileException&) {
    DiscardTempFile(temp);
    throw;
  }
  CommitRebuild(temp);
  // The header is the one just written: no read can fail after the commit.
  m_header = PDBHeader::FromBytes(header.data());
  m_layout.Assume(offsets, offsets.empty() ? 0 : offsets.back() + pieces.back().size);
  return TRUE;
}

BOOL CPDBDatabase::RewriteRecords(const std::vector<RecordPiece>& records, CFile* source) {
  m_strChangeNote.clear();
  if (records.size() > size_t{kMaxRecordsBeforeAppend} + 1) return FALSE;
  std::unique_ptr<RebuildLock> lock;
  if (!BeginChange(&lock)) return FALSE;
  const WORD N = m_header.numRecords;
  const auto count = static_cast<WORD>(records.size());
  const DWORD A = m_header.appInfoID;
  const DWORD L = static_cast<DWORD>(GetLength());
  if (!m_strDamage.empty()) return RefuseLayout(m_strDamage);
  const DWORD O0 = N ? GetDword(ReadEntries(0, 1).data()) : L;  // as stored, even for an empty record
  if (A < kHeaderSize + kRecordEntrySize * N || A > O0 || O0 > L) return FALSE;
  if (!SortInfoFollows(O0)) return FALSE;
  // Where each old record lies: [starts[r], starts[r + 1]).
  std::vector<BYTE> oldEntries = ReadEntries(0, N);
  std::vector<DWORD> starts(size_t{N} + 1, L);
  for (WORD r = 0; r < N; ++r) starts[r] = GetDword(oldEntries.data() + size_t{r} * kRecordEntrySize);
  for (WORD r = 0; r < N; ++r) {
    if (starts[r] < O0 || starts[r] > starts[r + 1]) return FALSE;
  }
  const DWORD list = static_cast<DWORD>(kHeaderSize + kRecordEntrySize * count);
  ULONGLONG at = ULONGLONG{list} + (O0 - A);
  std::vector<BYTE> header = RebuiltHeader(count);
  std::vector<BYTE> entries(size_t{count} * kRecordEntrySize, 0);
  for (WORD i = 0; i < count; ++i) {
    const RecordPiece& piece = records[i];
    BYTE* e = entries.data() + size_t{i} * kRecordEntrySize;
    if (piece.from >= N || (piece.from < 0 && !piece.data && !source && piece.size)) return FALSE;
    if (piece.from >= 0) std::copy_n(oldEntries.data() + size_t(piece.from) * kRecordEntrySize, kRecordEntrySize, e);
    if (at > kMaxFileLength) return FALSE;
    SetDword(e, static_cast<DWORD>(at));
    at += piece.from >= 0 ? starts[piece.from + 1] - starts[piece.from] : piece.size;
  }
  if (at > kMaxFileLength) return FALSE;

  CFile temp;
  if (!OpenTempFile(temp)) return FALSE;
  try {
    entries.insert(entries.begin(), header.begin(), header.end());
    temp.Write(entries.data(), static_cast<UINT>(entries.size()));
    CopyStretch(temp, A, O0);  // the app-info and sort-info blocks
    // New records go out a megabyte at a time, not one write each.
    std::vector<BYTE> batch;
    auto flush = [&] {
      if (batch.empty()) return;
      temp.Write(batch.data(), static_cast<UINT>(batch.size()));
      batch.clear();
    };
    for (WORD i = 0; i < count;) {
      const RecordPiece& piece = records[i];
      if (piece.from < 0 && (piece.data || !piece.size)) {
        batch.insert(batch.end(), piece.data, piece.data + piece.size);
        if (batch.size() >= (1 << 20)) flush();
        ++i;
        continue;
      }
      flush();
      if (piece.from < 0) {
        // Records that follow each other in the source go in one copy.
        ULONGLONG runEnd = piece.at + piece.size;
        WORD run = static_cast<WORD>(i + 1);
        while (run < count && records[run].from < 0 && !records[run].data && records[run].at == runEnd) {
          runEnd += records[run++].size;
        }
        temp.CopyFrom(*source, piece.at, runEnd - piece.at);
        i = run;
        continue;
      }
      // Old records that follow each other in both files go in one copy.
      WORD run = static_cast<WORD>(i + 1);
      while (run < count && records[run].from == records[run - 1].from + 1) ++run;
      CopyStretch(temp, starts[piece.from], starts[records[run - 1].from + 1]);
      i = run;
    }
    flush();
  } catch (const CFileException&) {
    DiscardTempFile(temp);
    throw;
  }
  CommitRebuild(temp);
  m_header = PDBHeader::FromBytes(header.data());
  std::vector<DWORD> offsets(count);
  for (WORD i = 0; i < count; ++i) offsets[i] = GetDword(entries.data() + kHeaderSize + size_t{i} * kRecordEntrySize);
  m_layout.Assume(offsets, static_cast<DWORD>(at));
  return TRUE;
}

int CPDBDatabase::ModifyRecord(WORD r, const BYTE* data, int n) {
  m_strChangeNote.clear();
  m_strLayoutReason.clear();
  if (r >= m_header.numRecords || n < 0) return -1;
  std::unique_ptr<RebuildLock> lock;
  if (!BeginChange(&lock)) return -1;
  const WORD N = m_header.numRecords;
  if (r >= N) return -1;
  std::vector<BYTE> entries;
  RecordLayout layout;
  if (!ReadLayout(&entries, &layout)) return -1;
  const DWORD L = static_cast<DWORD>(GetLength());
  const DWORD Or = GetDword(entries.data() + size_t{r} * kRecordEntrySize);
  const DWORD Er = layout.EndOfRecord(r, Or);

  // Where the record holds the file's last bytes, or keeps its length, no
  // other record moves: the new bytes go in place. A file whose records lie
  // out of list order is rebuilt in list order instead, as other readers
  // expect it.
  const bool inOrder = layout.InListOrder();
  if (inOrder && layout.LastInFile(r, Or)) {
    if (ULONGLONG{Or} + static_cast<ULONGLONG>(n) > kMaxFileLength) {
      RefuseLayout("it would outgrow its 32-bit offsets");
      return -1;
    }
    WriteInPlace(Or, data, n, static_cast<DWORD>(Or + n));
    m_layout = layout;
    m_layout.SetFileLength(static_cast<DWORD>(Or + n));
    return 0;
  }
  if (inOrder && static_cast<DWORD>(n) == Er - Or) {
    WriteInPlace(Or, data, n, L);
    return 0;
  }
  const long long delta = static_cast<long long>(n) - static_cast<long long>(Er - Or);
  // Every record in list order, each from its own bytes; header, gap and
  // schema stay as they are.
  std::vector<Piece> pieces;
  pieces.reserve(N);
  for (WORD i = 0; i < N; ++i) {
    const BYTE* e = entries.data() + size_t{i} * kRecordEntrySize;
    const DWORD offset = GetDword(e);
    if (i == r) {
      pieces.push_back({0, static_cast<DWORD>(n), data, e});
    } else {
      pieces.push_back({offset, layout.EndOfRecord(i, offset) - offset, nullptr, e});
    }
  }
  const DWORD listEnd = static_cast<DWORD>(kHeaderSize + kRecordEntrySize * N);
  if (!PlanFits(pieces, listEnd, layout.FirstStart())) {
    RefuseLayout("it would outgrow its 32-bit offsets");
    return -1;
  }

  CFile temp;
  if (!OpenTempFile(temp)) return -1;
  std::vector<DWORD> offsets;
  try {
    std::vector<BYTE> header(kHeaderSize);
    Seek(0, begin);
    ReadExact(header.data(), kHeaderSize);
    WriteRebuild(temp, header, pieces, listEnd, layout.FirstStart(), &offsets);
  } catch (const CFileException&) {
    DiscardTempFile(temp);
    throw;
  }
  CommitRebuild(temp);
  m_layout.Assume(offsets, static_cast<DWORD>(L + delta));
  return static_cast<int>(delta < 0 ? -delta : delta);
}

BOOL CPDBDatabase::InsertRecord(WORD r, const BYTE* data, int n, const PDBRecordEntry& entry) {
  m_strChangeNote.clear();
  m_strLayoutReason.clear();
  if (r > m_header.numRecords || n < 0) return FALSE;
  std::unique_ptr<RebuildLock> lock;
  if (!BeginChange(&lock)) return FALSE;
  const WORD N = m_header.numRecords;
  if (r > N || ULONGLONG{N} + 1 > ULONGLONG{kMaxRecordsBeforeAppend} + 1) return FALSE;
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
    const BYTE* e = entries.data() + size_t{i} * kRecordEntrySize;
    const DWORD offset = GetDword(e);
    pieces.push_back({offset, layout.EndOfRecord(i, offset) - offset, nullptr, e});
  }
  return RebuildAs(pieces, layout, pieces.size(), nullptr);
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
  std::unique_ptr<RebuildLock> lock;
  if (!BeginChange(&lock)) return 0;
  const WORD N = m_header.numRecords;
  if (r >= N) return -1;
  std::vector<BYTE> entries;
  RecordLayout layout;
  if (!ReadLayout(&entries, &layout)) return -1;
  const DWORD L = static_cast<DWORD>(GetLength());
  std::vector<Piece> pieces;
  pieces.reserve(N);
  for (WORD i = 0; i < N; ++i) {
    if (i == r) continue;
    const BYTE* e = entries.data() + size_t{i} * kRecordEntrySize;
    const DWORD offset = GetDword(e);
    pieces.push_back({offset, layout.EndOfRecord(i, offset) - offset, nullptr, e});
  }

  CFile temp;
  if (!OpenTempFile(temp)) return 0;
  std::vector<BYTE> header;
  std::vector<DWORD> offsets;
  DWORD newLength = 0;
  try {
    header = RebuiltHeader(static_cast<WORD>(N - 1));
    WriteRebuild(temp, header, pieces, m_header.appInfoID, layout.FirstStart(), &offsets);
    newLength = static_cast<DWORD>(temp.GetLength());
  } catch (const CFileException&) {
    DiscardTempFile(temp);
    throw;
  }
  CommitRebuild(temp);
  m_header = PDBHeader::FromBytes(header.data());
  m_layout.Assume(offsets, newLength);
  return static_cast<int>(L - newLength);
}

void CPDBDatabase::CopyFromFile(CFile& source, DWORD length) { CopyBack(source, *this, length); }

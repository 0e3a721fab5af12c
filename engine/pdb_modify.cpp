// Adding, changing and deleting records. A change that keeps the record's
// length, or that concerns the last record, is written in place; anything else
// rebuilds the whole file in the temporary file and copies it back.
#include <algorithm>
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
  return m_strChangeNote.empty() ? "the file's layout does not allow it" : m_strChangeNote;
}

BOOL CPDBDatabase::BeginChange(std::unique_ptr<RebuildLock>* lock) {
  if (!m_bOpen) return FALSE;
  try {
    *lock = std::make_unique<RebuildLock>(kChangeWaitMs);
    if (SettlePending(this)) ReadHeader();
  } catch (const CFileException& e) {
    m_strChangeNote = e.what();
    lock->reset();
    return FALSE;
  }
  return TRUE;
}

BOOL CPDBDatabase::OpenTempFile(CFile& temp) {
  CFileException error;
  if (temp.Open(kTempFilePath, modeCreate | modePrivate | modeReadWrite, &error)) return TRUE;
  m_strChangeNote = std::string("cannot create ") + error.what();
  RemoveTempFile();  // created, perhaps, before emptying it failed
  return FALSE;
}

void CPDBDatabase::DiscardTempFile(CFile& temp) {
  temp.Abort();
  RemoveTempFile();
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
  m_strChangeNote = "the file's sort-info block lies where a change cannot carry it (at " + std::to_string(sortInfo) +
                    ", outside the space between the app-info block and the records)";
  return FALSE;
}

namespace {

bool TryRemoveJournal() {
  try {
    RemoveJournal();
    return true;
  } catch (const CFileException&) {
    return false;
  }
}

}  // namespace

template <typename Apply>
bool CPDBDatabase::Commit(const RebuildJournal& journal, Apply apply) {
  try {
    WriteJournal(journal);
  } catch (const CFileException&) {
    if (TryRemoveJournal()) throw;  // never committed
    JournalState left = ReadJournal().state;
    if (left == JournalState::kAbsent || left == JournalState::kTorn) throw;  // never acted on
    // A journal that may be whole stays and would carry the change out later:
    // carry it out now.
  }
  // Committed: from here on the change is made, now or from the journal.
  bool touched = false;
  try {
    apply(&touched);
  } catch (const CFileException&) {
    if (!touched && TryRemoveJournal()) throw;  // the old content is whole: the change failed
    try {
      apply(nullptr);
    } catch (const CFileException& again) {
      m_strChangeNote = "the change is saved, but could not be written into " + GetHostPath() + " yet (" +
                        again.what() + "); it is finished when the database is next opened";
      return false;
    }
  }
  try {
    RemoveJournal();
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
  if (settled) RemoveTempFile();  // else the journal still needs it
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

BOOL CPDBDatabase::AppendRecordsWith(const DWORD* ends, WORD count, const std::function<void(CFile& temp)>& writeNew) {
  m_strChangeNote.clear();
  if (count == 0) return TRUE;
  if (ULONGLONG{m_header.numRecords} + count > ULONGLONG{kMaxRecordsBeforeAppend} + 1) return FALSE;
  for (WORD i = 1; i < count; ++i) {
    if (ends[i] < ends[i - 1]) return FALSE;
  }
  std::unique_ptr<RebuildLock> lock;
  if (!BeginChange(&lock)) return FALSE;
  const WORD N = m_header.numRecords;
  if (ULONGLONG{N} + count > ULONGLONG{kMaxRecordsBeforeAppend} + 1) return FALSE;
  const DWORD total = ends[count - 1];
  const DWORD A = m_header.appInfoID;
  const DWORD list = static_cast<DWORD>(kHeaderSize + kRecordEntrySize * N);
  const DWORD L = static_cast<DWORD>(GetLength());
  const DWORD O0 = N ? GetRecordOffset(0) : L;
  const DWORD grow = static_cast<DWORD>(kRecordEntrySize * count);
  // A layout the copies cannot follow (schema inside the record list, records
  // before the schema or past the end) is refused, not copied into nonsense.
  if (A < list || A > O0 || O0 > L || ULONGLONG{L} + grow + total > kMaxFileLength) return FALSE;
  if (!SortInfoFollows(O0)) return FALSE;
  const DWORD G = A - list;

  CFile temp;
  if (!OpenTempFile(temp)) return FALSE;
  std::vector<BYTE> header;
  try {
    header = RebuiltHeader(static_cast<WORD>(N + count));
    // Header and the whole record list in one piece: 8 bytes a record, old
    // entries moved past the longer list (and the gap the rebuild drops), then
    // the new ones.
    std::vector<BYTE> entries = ReadEntries(0, N);
    for (size_t i = 0; i < N; ++i) {
      BYTE* e = entries.data() + i * kRecordEntrySize;
      SetDword(e, GetDword(e) + grow - G);
    }
    entries.resize(entries.size() + grow, 0);
    const DWORD firstNew = L + grow - G;
    for (WORD i = 0; i < count; ++i) {
      SetDword(entries.data() + (size_t{N} + i) * kRecordEntrySize, firstNew + (i ? ends[i - 1] : 0));
    }
    entries.insert(entries.begin(), header.begin(), header.end());
    temp.Write(entries.data(), static_cast<UINT>(entries.size()));
    CopyStretch(temp, A, L);  // the schema and every old record
    writeNew(temp);
  } catch (const CFileException&) {
    DiscardTempFile(temp);
    throw;
  }
  CommitRebuild(temp);
  // The header is the one just written: no read can fail after the commit.
  m_header = PDBHeader::FromBytes(header.data());
  return TRUE;
}

BOOL CPDBDatabase::RewriteRecords(const std::vector<RecordPiece>& records) {
  m_strChangeNote.clear();
  if (records.size() > size_t{kMaxRecordsBeforeAppend} + 1) return FALSE;
  std::unique_ptr<RebuildLock> lock;
  if (!BeginChange(&lock)) return FALSE;
  const WORD N = m_header.numRecords;
  const auto count = static_cast<WORD>(records.size());
  const DWORD A = m_header.appInfoID;
  const DWORD L = static_cast<DWORD>(GetLength());
  const DWORD O0 = N ? GetRecordOffset(0) : L;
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
    if (piece.from >= N) return FALSE;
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
      if (piece.from < 0) {
        batch.insert(batch.end(), piece.data, piece.data + piece.size);
        if (batch.size() >= (1 << 20)) flush();
        ++i;
        continue;
      }
      flush();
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
  return TRUE;
}

int CPDBDatabase::ModifyRecord(WORD r, const BYTE* data, int n) {
  m_strChangeNote.clear();
  if (r >= m_header.numRecords || n < 0) return -1;
  std::unique_ptr<RebuildLock> lock;
  if (!BeginChange(&lock)) return -1;
  const WORD N = m_header.numRecords;
  if (r >= N) return -1;
  const DWORD A = m_header.appInfoID;
  const DWORD L = static_cast<DWORD>(GetLength());
  const DWORD O0 = GetRecordOffset(0);
  const DWORD Or = GetRecordOffset(r);
  // Never write over the header, the record list or the schema.
  if (A < kHeaderSize + kRecordEntrySize * N || O0 < A || Or < O0 || Or > L) return -1;
  if (!SortInfoFollows(O0)) return -1;

  if (r == N - 1) {
    if (ULONGLONG{Or} + static_cast<ULONGLONG>(n) > kMaxFileLength) return -1;
    return WriteInPlace(Or, data, n, static_cast<DWORD>(Or + n)) ? 0 : -1;
  }
  const DWORD Or1 = GetRecordOffset(static_cast<WORD>(r + 1));
  if (Or1 < Or || Or1 > L) return -1;
  if (static_cast<DWORD>(n) == Or1 - Or) {
    return WriteInPlace(Or, data, n, L) ? 0 : -1;
  }
  const long long delta = static_cast<long long>(n) - static_cast<long long>(Or1 - Or);
  if (static_cast<long long>(L) + delta > static_cast<long long>(kMaxFileLength)) return -1;

  CFile temp;
  if (!OpenTempFile(temp)) return -1;
  try {
    CopyStretch(temp, 0, Or);
    temp.Write(data, static_cast<UINT>(n));
    CopyStretch(temp, Or1, L);
    const WORD after = static_cast<WORD>(N - r - 1);
    std::vector<BYTE> entries = ReadEntries(static_cast<WORD>(r + 1), after);
    for (size_t i = 0; i < after; ++i) {
      BYTE* e = entries.data() + i * kRecordEntrySize;
      SetDword(e, static_cast<DWORD>(GetDword(e) + delta));
    }
    temp.Seek(static_cast<LONGLONG>(kHeaderSize + kRecordEntrySize * (r + 1)), begin);
    temp.Write(entries.data(), static_cast<UINT>(entries.size()));
  } catch (const CFileException&) {
    DiscardTempFile(temp);
    throw;
  }
  CommitRebuild(temp);
  return static_cast<int>(delta < 0 ? -delta : delta);
}

BOOL CPDBDatabase::InsertRecord(WORD r, const BYTE* data, int n, const PDBRecordEntry& entry) {
  m_strChangeNote.clear();
  if (r > m_header.numRecords || n < 0) return FALSE;
  std::unique_ptr<RebuildLock> lock;
  if (!BeginChange(&lock)) return FALSE;
  const WORD N = m_header.numRecords;
  if (r > N || ULONGLONG{N} + 1 > ULONGLONG{kMaxRecordsBeforeAppend} + 1) return FALSE;
  const DWORD A = m_header.appInfoID;
  const DWORD list = static_cast<DWORD>(kHeaderSize + kRecordEntrySize * N);
  const DWORD L = static_cast<DWORD>(GetLength());
  const DWORD O0 = N ? GetRecordOffset(0) : L;
  const DWORD Or = r < N ? GetRecordOffset(r) : L;
  const DWORD size = static_cast<DWORD>(n);
  if (A < list || A > O0 || O0 > Or || Or > L || ULONGLONG{L} + kRecordEntrySize + size > kMaxFileLength) return FALSE;
  if (!SortInfoFollows(O0)) return FALSE;
  const DWORD G = A - list;

  CFile temp;
  if (!OpenTempFile(temp)) return FALSE;
  std::vector<BYTE> header;
  try {
    header = RebuiltHeader(static_cast<WORD>(N + 1));
    // Header and the record list in one write: the records before r move by
    // the longer list (less the gap the rebuild drops), those after it by the
    // record put in as well.
    std::vector<BYTE> entries = ReadEntries(0, N);
    std::vector<BYTE> front = header;
    front.reserve(header.size() + entries.size() + kRecordEntrySize);
    BYTE put[kRecordEntrySize];
    SetDword(put, Or + kRecordEntrySize - G);
    put[4] = entry.attributes;
    std::copy(entry.uniqueID, entry.uniqueID + 3, put + 5);
    for (WORD i = 0; i < N; ++i) {
      if (i == r) front.insert(front.end(), put, put + kRecordEntrySize);
      BYTE* e = entries.data() + size_t{i} * kRecordEntrySize;
      SetDword(e, GetDword(e) + kRecordEntrySize - G + (i < r ? 0 : size));
      front.insert(front.end(), e, e + kRecordEntrySize);
    }
    if (r == N) front.insert(front.end(), put, put + kRecordEntrySize);
    temp.Write(front.data(), static_cast<UINT>(front.size()));
    CopyStretch(temp, A, Or);  // the schema and the records before r
    temp.Write(data, size);
    CopyStretch(temp, Or, L);
  } catch (const CFileException&) {
    DiscardTempFile(temp);
    throw;
  }
  CommitRebuild(temp);
  m_header = PDBHeader::FromBytes(header.data());
  return TRUE;
}

std::vector<BYTE> CPDBDatabase::GetRecordBytes(WORD r) {
  if (!m_bOpen || r >= m_header.numRecords) return {};
  const DWORD L = static_cast<DWORD>(GetLength());
  const DWORD Or = GetRecordOffset(r);
  const DWORD next = r + 1 < m_header.numRecords ? GetRecordOffset(static_cast<WORD>(r + 1)) : L;
  if (Or > next || next > L) return {};
  std::vector<BYTE> bytes(next - Or);
  Seek(Or, begin);
  ReadExact(bytes.data(), static_cast<UINT>(bytes.size()));
  return bytes;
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
  if (r >= m_header.numRecords) return -1;
  std::unique_ptr<RebuildLock> lock;
  if (!BeginChange(&lock)) return 0;
  const WORD N = m_header.numRecords;
  if (r >= N) return -1;
  const DWORD A = m_header.appInfoID;
  const DWORD list = static_cast<DWORD>(kHeaderSize + kRecordEntrySize * N);
  const DWORD L = static_cast<DWORD>(GetLength());
  const WORD N1 = static_cast<WORD>(N - 1);
  const DWORD O0 = GetRecordOffset(0);
  const DWORD Or = GetRecordOffset(r);
  const DWORD Or1 = r < N1 ? GetRecordOffset(static_cast<WORD>(r + 1)) : L;
  if (A < list || A > O0 || O0 > Or || Or > Or1 || Or1 > L) return -1;
  if (!SortInfoFollows(O0)) return -1;
  const DWORD G = A - list;
  const DWORD S = (r < N1 ? Or1 - Or : L - Or) + 8 + G;

  CFile temp;
  if (!OpenTempFile(temp)) return 0;
  std::vector<BYTE> header;
  try {
    header = RebuiltHeader(N1);
    // Header and the rebuilt record list in one write.
    std::vector<BYTE> entries = ReadEntries(0, N);
    std::vector<BYTE> front = header;
    front.reserve(header.size() + entries.size());
    for (WORD i = 0; i < N; ++i) {
      if (i == r) continue;
      BYTE* e = entries.data() + size_t{i} * kRecordEntrySize;
      SetDword(e, GetDword(e) - (i < r ? 8 + G : S));
      front.insert(front.end(), e, e + kRecordEntrySize);
    }
    temp.Write(front.data(), static_cast<UINT>(front.size()));
    CopyStretch(temp, A, Or);  // schema and the records before r
    if (r < N1) CopyStretch(temp, Or1, L);
  } catch (const CFileException&) {
    DiscardTempFile(temp);
    throw;
  }
  CommitRebuild(temp);
  m_header = PDBHeader::FromBytes(header.data());
  return static_cast<int>(S);
}

void CPDBDatabase::CopyFromFile(CFile& source, DWORD length) { CopyBack(source, *this, length); }

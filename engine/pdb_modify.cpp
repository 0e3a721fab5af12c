// Adding, changing and deleting records. A change that keeps the record's
// length, or that concerns the last record, is written in place; anything else
// rebuilds the whole file in the temporary file and copies it back.
#include <algorithm>
#include <vector>

#include "engine/coding.h"
#include "engine/pdb_database.h"
#include "engine/rebuild_journal.h"
#include "platform/core/device.h"

using namespace pdb;

namespace {

constexpr ULONGLONG kMaxFileLength = 0xFFFFFFFFULL;  // offsets are 32-bit

}  // namespace

bool CPDBDatabase::ResolvePendingRebuild() {
  std::optional<RebuildJournal> journal = ReadJournal();
  if (!journal) return true;
  try {
    if (journal->database == CanonicalHostPath(GetFilePath())) {
      FinishRebuild(*journal, this);
      ReadHeader();
    } else {
      FinishRebuild(*journal, nullptr);
    }
  } catch (const CFileException&) {
  }
  // The temporary file may be emptied only once no journal depends on it.
  return !ReadJournal();
}

BOOL CPDBDatabase::OpenTempFile(CFile& temp) {
  if (!ResolvePendingRebuild()) return FALSE;
  platform::Device::Current().CreateRootDir();
  return temp.Open(kTempFilePath, modeCreate | modeReadWrite);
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

void CPDBDatabase::WriteRebuiltHeader(CFile& temp, WORD numRecords) {
  BYTE header[kHeaderSize];
  Seek(0, begin);
  ReadExact(header, kHeaderSize);
  SetWord(header + kNumRecordsOffset, numRecords);
  SetDword(header + kAppInfoIdOffset, static_cast<DWORD>(kHeaderSize + kRecordEntrySize * numRecords));
  temp.Write(header, kHeaderSize);
}

template <typename Apply>
void CPDBDatabase::Commit(const RebuildJournal& journal, Apply apply) {
  try {
    WriteJournal(journal);
  } catch (const CFileException&) {
    try {
      RemoveJournal();
    } catch (const CFileException&) {
    }
    throw;
  }
  bool touched = false;
  try {
    apply(&touched);
  } catch (const CFileException&) {
    if (!touched) {
      // The database still holds its old content: the change simply failed.
      try {
        RemoveJournal();
      } catch (const CFileException&) {
      }
      throw;
    }
    // Part written: finish from the journal now, or leave it for the next open.
    apply(nullptr);
  }
  try {
    RemoveJournal();
  } catch (const CFileException&) {
    // A journal left behind only repeats the same writes later.
  }
}

void CPDBDatabase::CommitRebuild(CFile& temp) {
  const DWORD length = static_cast<DWORD>(temp.GetLength());
  temp.Flush();
  Commit(RebuildJournal{CanonicalHostPath(GetFilePath()), length},
         [&](bool* touched) { CopyBack(temp, *this, length, touched); });
  temp.Close();
  platform::Device::Current().Fs().Remove(platform::Device::Current().HostPath(kTempFilePath).value_or(""));
}

BOOL CPDBDatabase::WriteInPlace(DWORD at, const BYTE* data, int n, DWORD newLength) {
  if (!ResolvePendingRebuild()) return FALSE;
  RebuildJournal journal{CanonicalHostPath(GetFilePath()), newLength, true, at, std::vector<BYTE>(data, data + n)};
  Commit(journal, [&](bool* touched) { WritePatch(*this, at, data, static_cast<size_t>(n), newLength, touched); });
  return TRUE;
}

BOOL CPDBDatabase::AppendRecord(const BYTE* data, int n) {
  if (n < 0) return FALSE;
  const DWORD length = static_cast<DWORD>(n);
  return AppendRecords(data, &length, 1);
}

BOOL CPDBDatabase::AppendRecords(const BYTE* data, const DWORD* ends, WORD count) {
  const WORD N = m_header.numRecords;
  if (count == 0) return TRUE;
  if (ULONGLONG{N} + count > ULONGLONG{kMaxRecordsBeforeAppend} + 1) return FALSE;
  for (WORD i = 1; i < count; ++i) {
    if (ends[i] < ends[i - 1]) return FALSE;
  }
  const DWORD total = ends[count - 1];
  const DWORD A = m_header.appInfoID;
  const DWORD list = static_cast<DWORD>(kHeaderSize + kRecordEntrySize * N);
  const DWORD L = static_cast<DWORD>(GetLength());
  const DWORD O0 = N ? GetRecordOffset(0) : L;
  const DWORD grow = static_cast<DWORD>(kRecordEntrySize * count);
  // A layout the copies cannot follow (schema inside the record list, records
  // before the schema or past the end) is refused, not copied into nonsense.
  if (A < list || A > O0 || O0 > L || ULONGLONG{L} + grow + total > kMaxFileLength) return FALSE;
  const DWORD G = A - list;

  CFile temp;
  if (!OpenTempFile(temp)) return FALSE;
  WriteRebuiltHeader(temp, static_cast<WORD>(N + count));
  // The whole record list in one piece: 8 bytes a record, old entries moved
  // past the longer list (and the gap the rebuild drops), then the new ones.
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
  temp.Write(entries.data(), static_cast<UINT>(entries.size()));
  CopyStretch(temp, A, O0);
  CopyStretch(temp, O0, L);
  temp.Write(data, total);
  CommitRebuild(temp);
  ReadHeader();
  return TRUE;
}

int CPDBDatabase::ModifyRecord(WORD r, const BYTE* data, int n) {
  const WORD N = m_header.numRecords;
  if (r >= N || n < 0) return -1;
  const DWORD A = m_header.appInfoID;
  const DWORD L = static_cast<DWORD>(GetLength());
  const DWORD O0 = GetRecordOffset(0);
  const DWORD Or = GetRecordOffset(r);
  // Never write over the header, the record list or the schema.
  if (A < kHeaderSize + kRecordEntrySize * N || O0 < A || Or < O0 || Or > L) return -1;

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
  CommitRebuild(temp);
  ReadHeader();
  return static_cast<int>(delta < 0 ? -delta : delta);
}

int CPDBDatabase::DeleteRecord(WORD r) {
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
  const DWORD G = A - list;

  CFile temp;
  if (!OpenTempFile(temp)) return 0;
  WriteRebuiltHeader(temp, N1);
  const DWORD S = (r < N1 ? Or1 - Or : L - Or) + 8 + G;
  std::vector<BYTE> entries = ReadEntries(0, N);
  for (WORD i = 0; i < N; ++i) {
    if (i == r) continue;
    BYTE* e = entries.data() + size_t{i} * kRecordEntrySize;
    SetDword(e, GetDword(e) - (i < r ? 8 + G : S));
    temp.Write(e, kRecordEntrySize);
  }
  CopyStretch(temp, A, O0);
  if (N1 > 0) {
    CopyStretch(temp, O0, Or);
    if (r < N1) CopyStretch(temp, Or1, L);
  }
  CommitRebuild(temp);
  ReadHeader();
  return static_cast<int>(S);
}

void CPDBDatabase::CopyFromFile(CFile& source, DWORD length) { CopyBack(source, *this, length); }

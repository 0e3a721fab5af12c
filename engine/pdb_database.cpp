#include "engine/pdb_database.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "engine/coding.h"
#include "engine/rebuild_journal.h"

using namespace pdb;

CPDBDatabase::~CPDBDatabase() { CloseDatabase(); }

BOOL CPDBDatabase::OpenDatabase(const CString& path, UINT nOpenFlags, CFileException* pError) {
  CloseDatabase();
  if (!Open(path, nOpenFlags, pError)) return FALSE;
  // A change to this file that was cut short is finished before anyone reads
  // it; one that cannot be finished leaves a file nobody should read.
  try {
    SettleOpened(*this, nOpenFlags);
  } catch (const CFileException& e) {
    Abort();
    if (pError) *pError = e;
    return FALSE;
  }
  m_bOpen = TRUE;
  ReadHeader();
  if (GetLength() < kHeaderSize || !IsValidHeader(m_header) || !HasFieldList(m_header, GetLength())) return m_bOpen;

  Seek(m_header.appInfoID, begin);
  WORD count = ReadWord();
  m_pFieldDefs = std::make_unique<PDBFieldDef[]>(count);
  m_pNameOfField = std::make_unique<WORD[]>(count);
  // Fields whose definitions share an offset share one name, so a schema of
  // 65,535 fields pointing at the same bytes costs one name, not 65,535.
  std::map<DWORD, WORD> nameAt;
  std::vector<CString> names;
  // The field list runs from appInfoID to the first record (to the end of the
  // file when there is none, or when the records come first): a name never
  // reaches past it, so adding or deleting records cannot change the names.
  const ULONGLONG length = GetLength();
  ULONGLONG blockEnd = length;
  if (m_header.numRecords) {
    const DWORD first = GetRecordOffset(0);
    if (first >= m_header.appInfoID) blockEnd = std::min<ULONGLONG>(first, length);
  }
  // Names of a sound file are distinct runs of the list's bytes, so together
  // they never outgrow it; definitions that point into one long run without a
  // NUL would (65,535 names of the whole list). The budget holds them to that.
  ULONGLONG nameBudget = blockEnd > m_header.appInfoID ? blockEnd - m_header.appInfoID : 0;
  for (WORD f = 0; f < count; ++f) {
    Seek(static_cast<LONGLONG>(m_header.appInfoID) + 2 + 2 * f, begin);
    DWORD d = ReadWord();
    Seek(static_cast<LONGLONG>(m_header.appInfoID) + d, begin);
    m_pFieldDefs[f].type = ReadWord();
    m_pFieldDefs[f].size = ReadWord();
    m_pFieldDefs[f].scale = ReadWord();
    auto [it, added] = nameAt.emplace(d, static_cast<WORD>(names.size()));
    if (added) {
      const ULONGLONG at = ULONGLONG{m_header.appInfoID} + d + 6;
      const ULONGLONG room = at < blockEnd ? std::min(blockEnd - at, nameBudget) : 0;
      names.push_back(ReadTextLimitedRaw(static_cast<size_t>(room)));
      nameBudget -= static_cast<ULONGLONG>(names.back().GetLength());
    }
    m_pNameOfField[f] = it->second;
  }
  m_pFieldNames = std::make_unique<CString[]>(names.size());
  std::move(names.begin(), names.end(), m_pFieldNames.get());
  m_nFieldCount = count;
  m_bHasSchema = TRUE;
  return m_bOpen;
}

void CPDBDatabase::CloseDatabase() {
  if (m_bOpen) Close();
  m_pFieldDefs.reset();
  m_pFieldNames.reset();
  m_pNameOfField.reset();
  m_bOpen = FALSE;
  m_bHasSchema = FALSE;
  m_nFieldCount = 0;
  m_header = PDBHeader();
}

void CPDBDatabase::ReleaseFile() {
  if (m_bOpen) Close();
  m_bOpen = FALSE;
}

void CPDBDatabase::ReadHeader() {
  BYTE bytes[kHeaderSize];
  Seek(0, begin);
  ReadExact(bytes, kHeaderSize);
  m_header = PDBHeader::FromBytes(bytes);
}

WORD CPDBDatabase::GetFieldType(WORD field) const { return field < m_nFieldCount ? m_pFieldDefs[field].type : 0xFFFF; }
WORD CPDBDatabase::GetFieldSize(WORD field) const { return field < m_nFieldCount ? m_pFieldDefs[field].size : 0xFFFF; }
WORD CPDBDatabase::GetFieldScale(WORD field) const {
  return field < m_nFieldCount ? m_pFieldDefs[field].scale : 0xFFFF;
}
CString CPDBDatabase::GetFieldName(WORD field) const {
  return field < m_nFieldCount ? m_pFieldNames[m_pNameOfField[field]] : CString();
}

DWORD CPDBDatabase::GetRecordOffset(WORD record) {
  if (!m_bOpen || record >= m_header.numRecords) return 0;
  Seek(kHeaderSize + kRecordEntrySize * record, begin);
  BYTE entry[kRecordEntrySize];
  ReadExact(entry, kRecordEntrySize);
  return GetDword(entry);
}

DWORD CPDBDatabase::GetFieldPosition(DWORD recordOffset, WORD field) {
  Seek(static_cast<LONGLONG>(recordOffset) + 2LL * field, begin);
  return recordOffset + ReadWord();  // wraps like the 32-bit offsets it stands for
}

void CPDBDatabase::ReadExact(void* out, UINT n) {
  UINT got = Read(out, n);
  if (got < n) std::memset(static_cast<BYTE*>(out) + got, 0, n - got);
}

WORD CPDBDatabase::ReadWord() {
  BYTE b[2];
  ReadExact(b, 2);
  return GetWord(b);
}

LONG CPDBDatabase::ReadLong() {
  BYTE b[4];
  ReadExact(b, 4);
  return static_cast<LONG>(GetDword(b));
}

float CPDBDatabase::ReadFloat() {
  BYTE b[4];
  ReadExact(b, 4);
  DWORD bits = GetDword(b);
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

double CPDBDatabase::ReadDouble() {
  BYTE b[8];
  ReadExact(b, 8);
  ULONGLONG bits = GetQword(b);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

void CPDBDatabase::ReadTimestamp(SYSTEMTIME& out) {
  BYTE b[kTimestampSize];
  ReadExact(b, kTimestampSize);
  PDBTimestamp ts;
  std::memcpy(&ts.year, b + 0, 2);
  std::memcpy(&ts.month, b + 2, 2);
  std::memcpy(&ts.day, b + 4, 2);
  std::memcpy(&ts.hour, b + 6, 2);
  std::memcpy(&ts.minute, b + 8, 2);
  std::memcpy(&ts.second, b + 10, 2);
  std::memcpy(&ts.milliseconds, b + 12, 4);
  SwapTimestamp(ts);
  TimestampToSystemTime(ts, out);
}

void CPDBDatabase::ReadDate(PDBDate& out) { out = DecodeDate(ReadWord()); }

void CPDBDatabase::ReadTime(BYTE out[2]) { ReadExact(out, 2); }

CString CPDBDatabase::ReadTextLimitedRaw(size_t maxChars) {
  // Chunks through the file's page cache, then leaves the position after what was taken.
  std::u16string text;
  BYTE chunk[256];
  for (;;) {
    ULONGLONG start = GetPosition();
    UINT got = Read(chunk, sizeof chunk);
    const BYTE* nul = static_cast<const BYTE*>(std::memchr(chunk, 0, got));
    size_t avail = nul ? static_cast<size_t>(nul - chunk) : got;
    size_t room = maxChars - text.size();
    if (avail >= room) {
      text.append(chunk, chunk + room);
      bool nulNext = nul && avail == room;
      Seek(static_cast<LONGLONG>(start + room + (nulNext ? 1 : 0)), begin);
      return CString(std::move(text));
    }
    text.append(chunk, chunk + avail);
    if (nul || got < sizeof chunk) {
      Seek(static_cast<LONGLONG>(start + avail + (nul ? 1 : 0)), begin);
      return CString(std::move(text));
    }
  }
}

CString CPDBDatabase::ReadText() { return ReadTextLimitedRaw(SIZE_MAX); }

CString CPDBDatabase::ReadTextLimited(int nMax) {
  size_t keep = static_cast<size_t>(std::max(nMax, 0)) + 1;
  // One character more than is kept tells a cut text from a whole one.
  CString text = ReadTextLimitedRaw(keep + 1);
  if (static_cast<size_t>(text.GetLength()) >= keep) return text.Left(static_cast<int>(keep)) + CString(u"...");
  return text;
}

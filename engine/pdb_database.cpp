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
    if (m_bSettleOnOpen) SettleOpened(*this, nOpenFlags);
  } catch (const CFileException& e) {
    Abort();
    if (pError) *pError = e;
    return FALSE;
  }
  m_bOpen = TRUE;
  ReadHeader();
  if (GetLength() < kHeaderSize || !IsValidHeader(m_header) || !HasFieldList(m_header, GetLength())) return m_bOpen;
  // A file signed as ours whose lists do not fit it is damaged: it opens,
  // with no fields, and GetDamage says why.
  const ULONGLONG length = GetLength();
  std::vector<BYTE> entries;
  if (kHeaderSize + ULONGLONG{kRecordEntrySize} * m_header.numRecords <= length) {
    entries = ReadEntries(0, m_header.numRecords);
  }
  m_strDamage = m_layout.Build(m_header, length, entries);
  if (m_strDamage.empty() && ReadFieldList()) {
    m_bHasSchema = TRUE;
    return m_bOpen;
  }
  m_layout = RecordLayout();
  return m_bOpen;
}

std::string CPDBDatabase::CheckDatabaseFile(const CString& path) {
  CPDBDatabase probe;
  probe.m_bSettleOnOpen = false;
  CFileException error;
  if (!probe.OpenDatabase(path, modeRead, &error)) return error.what();
  if (!probe.GetDamage().empty()) return probe.GetDamage();
  return probe.HasSchema() ? "" : "it is not a Quorva database";
}

bool CPDBDatabase::ReadFieldList() {
  // The field list runs from appInfoID to the first record in the file (to
  // the end of the file when there is none): a name never reaches past it,
  // so adding or deleting records cannot change the names.
  const ULONGLONG blockEnd = m_layout.FirstStart();
  const ULONGLONG blockBytes = blockEnd - m_header.appInfoID;
  Seek(m_header.appInfoID, begin);
  const WORD count = ReadWord();
  if (2 + 2 * ULONGLONG{count} > blockBytes) {
    m_strDamage = "its field list says " + std::to_string(count) + " fields, more than its " +
                  std::to_string(blockBytes) + " bytes can hold";
    return false;
  }
  auto defs = std::make_unique<PDBFieldDef[]>(count);
  auto nameOfField = std::make_unique<WORD[]>(count);
  // Fields whose definitions share an offset share one name, so a schema of
  // 65,535 fields pointing at the same bytes costs one name, not 65,535.
  std::map<DWORD, WORD> nameAt;
  std::vector<CString> names;
  // Names of a sound file are distinct runs of the list's bytes, so together
  // they never outgrow it; definitions that point into one long run without a
  // NUL would (65,535 names of the whole list). The budget holds them to that.
  ULONGLONG nameBudget = blockBytes;
  for (WORD f = 0; f < count; ++f) {
    Seek(static_cast<LONGLONG>(m_header.appInfoID) + 2 + 2 * f, begin);
    DWORD d = ReadWord();
    if (d + ULONGLONG{kFieldDefSize} > blockBytes) {
      m_strDamage = "the definition of field " + std::to_string(f + 1) + " (at byte " +
                    std::to_string(ULONGLONG{m_header.appInfoID} + d) + ") runs past the end of the field list (byte " +
                    std::to_string(blockEnd) + ")";
      return false;
    }
    Seek(static_cast<LONGLONG>(m_header.appInfoID) + d, begin);
    defs[f].type = ReadWord();
    defs[f].size = ReadWord();
    defs[f].scale = ReadWord();
    auto [it, added] = nameAt.emplace(d, static_cast<WORD>(names.size()));
    if (added) {
      const ULONGLONG at = ULONGLONG{m_header.appInfoID} + d + 6;
      const ULONGLONG room = at < blockEnd ? std::min(blockEnd - at, nameBudget) : 0;
      names.push_back(ReadTextLimitedRaw(static_cast<size_t>(room)));
      nameBudget -= static_cast<ULONGLONG>(names.back().GetLength());
    }
    nameOfField[f] = it->second;
  }
  m_pFieldDefs = std::move(defs);
  m_pNameOfField = std::move(nameOfField);
  m_pFieldNames = std::make_unique<CString[]>(names.size());
  std::move(names.begin(), names.end(), m_pFieldNames.get());
  m_nFieldCount = count;
  return true;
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
  m_layout = RecordLayout();
  m_strDamage.clear();
  m_bWindow = false;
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
  const DWORD offset = GetDword(entry);
  return m_layout.Owns(record, offset) ? offset : m_layout.FileLength();
}

DWORD CPDBDatabase::GetFieldPosition(DWORD recordOffset, WORD field) {
  BYTE word[2];
  if (!m_layout.Known()) {
    m_bWindow = false;
    Seek(static_cast<LONGLONG>(recordOffset) + 2LL * field, begin);
    ReadExact(word, 2);
    return recordOffset + GetWord(word);  // wraps like the 32-bit offsets it stands for
  }
  const auto recordEnd =
      static_cast<DWORD>(std::min<ULONGLONG>(m_layout.EndOf(recordOffset), ULONGLONG{recordOffset} + kMaxRecordBytes));
  m_bWindow = true;
  m_windowStart = recordOffset;
  m_windowEnd = recordEnd;
  // A value offset outside the record, or one the record is too short to
  // hold, reads the empty value: nothing, at the record's end.
  if (ULONGLONG{recordOffset} + 2ULL * field + 2 > recordEnd) return recordEnd;
  Seek(static_cast<LONGLONG>(recordOffset) + 2LL * field, begin);
  ReadExact(word, 2);
  const ULONGLONG at = ULONGLONG{recordOffset} + GetWord(word);
  return at < recordEnd ? static_cast<DWORD>(at) : recordEnd;
}

const BYTE* FieldValueIn(const BYTE* record, const BYTE* end, WORD field) {
  const auto size = static_cast<size_t>(end - record);
  if (2 * size_t{field} + 2 > size) return end;
  const WORD at = pdb::GetWord(record + 2 * size_t{field});
  return at < size ? record + at : end;
}

UINT CPDBDatabase::ReadValueBytes(void* buf, UINT count) {
  if (m_bWindow) {
    const ULONGLONG at = GetPosition();
    if (at >= m_windowStart && at <= m_windowEnd) count = static_cast<UINT>(std::min<ULONGLONG>(count, m_windowEnd - at));
    if (count == 0) return 0;
  }
  return CFile::Read(buf, count);
}

void CPDBDatabase::ReadExact(void* out, UINT n) {
  UINT got = CFile::Read(out, n);
  if (got < n) std::memset(static_cast<BYTE*>(out) + got, 0, n - got);
}

void CPDBDatabase::ReadValueExact(void* out, UINT n) {
  UINT got = ReadValueBytes(out, n);
  if (got < n) std::memset(static_cast<BYTE*>(out) + got, 0, n - got);
}

WORD CPDBDatabase::ReadWord() {
  BYTE b[2];
  ReadValueExact(b, 2);
  return GetWord(b);
}

LONG CPDBDatabase::ReadLong() {
  BYTE b[4];
  ReadValueExact(b, 4);
  return static_cast<LONG>(GetDword(b));
}

float CPDBDatabase::ReadFloat() {
  BYTE b[4];
  ReadValueExact(b, 4);
  DWORD bits = GetDword(b);
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

double CPDBDatabase::ReadDouble() {
  BYTE b[8];
  ReadValueExact(b, 8);
  ULONGLONG bits = GetQword(b);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

void CPDBDatabase::ReadTimestamp(SYSTEMTIME& out) {
  BYTE b[kTimestampSize];
  ReadValueExact(b, kTimestampSize);
  out = TimestampFromBytes(b);
}

SYSTEMTIME TimestampFromBytes(const BYTE* stored) {
  PDBTimestamp ts;
  std::memcpy(&ts.year, stored + 0, 2);
  std::memcpy(&ts.month, stored + 2, 2);
  std::memcpy(&ts.day, stored + 4, 2);
  std::memcpy(&ts.hour, stored + 6, 2);
  std::memcpy(&ts.minute, stored + 8, 2);
  std::memcpy(&ts.second, stored + 10, 2);
  std::memcpy(&ts.milliseconds, stored + 12, 4);
  SwapTimestamp(ts);
  SYSTEMTIME st;
  TimestampToSystemTime(ts, st);
  return st;
}

void CPDBDatabase::ReadDate(PDBDate& out) { out = DecodeDate(ReadWord()); }

void CPDBDatabase::ReadTime(BYTE out[2]) { ReadValueExact(out, 2); }

template <typename Text>
Text CPDBDatabase::ReadTextUpTo(size_t maxChars) {
  // Chunks through the file's page cache, then leaves the position after what was taken.
  Text text;
  BYTE chunk[256];
  for (;;) {
    ULONGLONG start = GetPosition();
    UINT got = ReadValueBytes(chunk, sizeof chunk);
    const BYTE* nul = static_cast<const BYTE*>(std::memchr(chunk, 0, got));
    size_t avail = nul ? static_cast<size_t>(nul - chunk) : got;
    size_t room = maxChars - text.size();
    if (avail >= room) {
      text.append(chunk, chunk + room);
      bool nulNext = nul && avail == room;
      Seek(static_cast<LONGLONG>(start + room + (nulNext ? 1 : 0)), begin);
      return text;
    }
    text.append(chunk, chunk + avail);
    if (nul || got < sizeof chunk) {
      Seek(static_cast<LONGLONG>(start + avail + (nul ? 1 : 0)), begin);
      return text;
    }
  }
}

template std::string CPDBDatabase::ReadTextUpTo<std::string>(size_t);

CString CPDBDatabase::ReadTextLimitedRaw(size_t maxChars) { return CString(ReadTextUpTo<std::u16string>(maxChars)); }

std::string CPDBDatabase::ReadTextBytes() { return ReadTextUpTo<std::string>(kMaxTextChars); }

CString CPDBDatabase::ReadText() { return ReadTextLimitedRaw(kMaxTextChars); }

CString CPDBDatabase::ReadTextLimited(int nMax) {
  size_t keep = static_cast<size_t>(std::max(nMax, 0)) + 1;
  // One character more than is kept tells a cut text from a whole one.
  CString text = ReadTextLimitedRaw(keep + 1);
  if (static_cast<size_t>(text.GetLength()) >= keep) return text.Left(static_cast<int>(keep)) + CString(u"...");
  return text;
}

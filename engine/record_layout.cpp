/*
 * Turns the offsets of a record list into a map of where each record's bytes begin and end. Build
 * checks a stored list, Assume takes one unchecked, and both hand pairs of offset and record
 * number to Index, which fills m_starts and m_owner. The queries then look offsets up in these
 * through FirstStartFrom, which remembers its last answer.
 */
#include "engine/record_layout.h"

#include <algorithm>

#include "engine/coding.h"

using namespace pdb;

namespace {

std::string Byte(ULONGLONG at) { return "byte " + std::to_string(at); }

}  // namespace

std::string RecordLayout::Build(const PDBHeader& header, ULONGLONG fileLength, const std::vector<BYTE>& entries) {
  // Dropped before the checks, so that a list refused below leaves no layout and an earlier file's
  // starts cannot answer for this one.
  m_known = false;
  m_starts.clear();
  m_owner.clear();
  m_memo.valid = false;
  const WORD n = header.numRecords;
  const ULONGLONG listEnd = kHeaderSize + ULONGLONG{kRecordEntrySize} * n;
  if (listEnd > fileLength) {
    return "its record list of " + std::to_string(n) + " records would end at " + Byte(listEnd) +
           ", past the end of the file (" + std::to_string(fileLength) + " bytes)";
  }
  if (header.appInfoID < listEnd) {
    return "its field list (at " + Byte(header.appInfoID) + ") lies inside the record list (which ends at " +
           Byte(listEnd) + ")";
  }
  std::vector<std::pair<DWORD, WORD>> byOffset(n);
  for (WORD i = 0; i < n; ++i) {
    const DWORD offset = GetDword(entries.data() + size_t{i} * kRecordEntrySize);
    // An offset equal to fileLength passes: that record is empty, at the very end.
    if (offset > fileLength) {
      return "record " + std::to_string(i + 1) + " starts at " + Byte(offset) + ", past the end of the file (" +
             std::to_string(fileLength) + " bytes)";
    }
    if (offset < header.appInfoID) {
      return "record " + std::to_string(i + 1) + " starts at " + Byte(offset) + ", before the field list (at " +
             Byte(header.appInfoID) + ")";
    }
    byOffset[i] = {offset, i};
  }
  m_length = static_cast<DWORD>(fileLength);
  Index(std::move(byOffset));
  return "";
}

void RecordLayout::Assume(const std::vector<DWORD>& offsets, DWORD fileLength) {
  std::vector<std::pair<DWORD, WORD>> byOffset(offsets.size());
  for (size_t i = 0; i < offsets.size(); ++i) byOffset[i] = {offsets[i], static_cast<WORD>(i)};
  m_length = fileLength;
  Index(std::move(byOffset));
}

void RecordLayout::Index(std::vector<std::pair<DWORD, WORD>> byOffset) {
  // Files we write are in list order already: no sort for them.
  m_records = byOffset.size();
  // Pairs compare by offset, then by record number, so of records sharing an offset the last in
  // the list comes last. Offsets 200, 100, 200 sort to (100, 1), (200, 0), (200, 2), which gives
  // m_starts 100, 200 and m_owner 1, 2: record 0 is empty.
  m_inOrder = std::is_sorted(byOffset.begin(), byOffset.end());
  if (!m_inOrder) std::sort(byOffset.begin(), byOffset.end());
  m_starts.clear();
  m_owner.clear();
  m_starts.reserve(byOffset.size());
  m_owner.reserve(byOffset.size());
  m_memo.valid = false;
  for (const auto& [offset, record] : byOffset) {
    if (!m_starts.empty() && m_starts.back() == offset) {
      m_owner.back() = record;  // the later one of the list holds the bytes
      continue;
    }
    m_starts.push_back(offset);
    m_owner.push_back(record);
  }
  m_known = true;
}

// Const, yet it writes m_memo: two threads must not query one layout at the same time.
size_t RecordLayout::FirstStartFrom(DWORD offset) const {
  if (m_memo.valid && m_memo.offset == offset) return m_memo.index;
  // A change walks the records in file order: the start after the last one
  // asked about is the likely answer, and with distinct ascending starts it
  // is the answer when it equals offset.
  const size_t next = m_memo.valid ? m_memo.index + 1 : 0;
  if (next < m_starts.size() && m_starts[next] == offset) {
    m_memo.index = next;
  } else {
    m_memo.index = static_cast<size_t>(std::lower_bound(m_starts.begin(), m_starts.end(), offset) - m_starts.begin());
  }
  m_memo.offset = offset;
  m_memo.valid = true;
  return m_memo.index;
}

DWORD RecordLayout::EndOf(DWORD offset) const {
  if (!m_known) return 0xFFFFFFFF;
  size_t next = FirstStartFrom(offset);
  if (next < m_starts.size() && m_starts[next] == offset) ++next;
  // With no later start the bytes run to the file's end; max keeps an offset beyond that from
  // getting an end before its start.
  return next == m_starts.size() ? std::max(m_length, offset) : m_starts[next];
}

bool RecordLayout::Owns(WORD r, DWORD offset) const {
  if (!m_known) return true;
  const size_t at = FirstStartFrom(offset);
  return at < m_starts.size() && m_starts[at] == offset && m_owner[at] == r;
}

// An empty record that starts at the file's length counts as the last one too.
bool RecordLayout::LastInFile(WORD r, DWORD offset) const {
  return m_known && !m_starts.empty() && m_starts.back() == offset && m_owner.back() == r;
}

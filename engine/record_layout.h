// Where each record's bytes really lie. Other programs may store records in
// another order than the record list, give two records one offset, or point
// past the end: readers and changes take every record from its own bytes.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "engine/pdb_types.h"
#include "platform/core/types.h"

// A record runs from its offset to the next offset in the file (not in the
// list), or to the end of the file. Of records that share an offset, all but
// the last in the list are empty, as a record whose offset equals the next
// one's is.
class RecordLayout {
 public:
  // No layout: every record runs to the end of the file (a file that is not
  // a database, or one not yet checked).
  RecordLayout() = default;

  // Checks the record list of a file of fileLength bytes against its header
  // and builds the layout. "" when sound, else why no reader or change may
  // follow it: a record list past the end of the file, the field list inside
  // the record list, a record before the field list or past the end.
  // entries: the record list as stored, 8 bytes a record.
  std::string Build(const PDBHeader& header, ULONGLONG fileLength, const std::vector<BYTE>& entries);
  // The same for a file just written whole: offsets sound by construction.
  void Assume(const std::vector<DWORD>& offsets, DWORD fileLength);
  void SetFileLength(DWORD length) { m_length = length; }

  bool Known() const { return m_known; }
  // True when the records lie in list order, each where the one before ends.
  bool InListOrder() const { return m_inOrder; }
  // Where the bytes of the record at offset end: the next record's start in
  // the file, or its end. An offset no record starts at runs to the next
  // start too. Without a layout: 0xFFFFFFFF.
  DWORD EndOf(DWORD offset) const;
  // True when record r (at offset) holds the bytes at its offset; false when
  // it is empty and a later record of the list starts there as well.
  bool Owns(WORD r, DWORD offset) const;
  // [start, end) of record r at offset: empty when it does not own it.
  DWORD EndOfRecord(WORD r, DWORD offset) const { return Owns(r, offset) ? EndOf(offset) : offset; }
  // True when record r (at offset) holds the last bytes of the file.
  bool LastInFile(WORD r, DWORD offset) const;
  // Record r's bytes [*start, *end), known without reading the record list
  // when the records lie in list order at distinct offsets (as in every file
  // we write): false otherwise, or for r past the records.
  bool SpanOf(WORD r, DWORD* start, DWORD* end) const {
    if (!m_known || !m_inOrder || m_starts.size() != m_records || r >= m_records) return false;
    *start = m_starts[r];
    *end = r + 1u < m_records ? m_starts[r + 1u] : std::max(m_length, *start);
    return true;
  }
  // The first record's start in the file; the file's length with no record.
  DWORD FirstStart() const { return m_starts.empty() ? m_length : m_starts.front(); }
  DWORD FileLength() const { return m_length; }

 private:
  void Index(std::vector<std::pair<DWORD, WORD>> byOffset);
  // The index of the first start at or after offset.
  size_t FirstStartFrom(DWORD offset) const;

  bool m_known = false;
  bool m_inOrder = true;
  DWORD m_length = 0;
  size_t m_records = 0;
  std::vector<DWORD> m_starts;  // distinct record offsets, ascending
  std::vector<WORD> m_owner;    // per start: the last record of the list there
  // The last FirstStartFrom: a reader asks about one record once a field.
  struct Memo {
    bool valid = false;
    DWORD offset = 0;
    size_t index = 0;
  };
  mutable Memo m_memo;
};

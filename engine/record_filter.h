// Showing only the records that match: a filter is one or more conditions,
// each Find's matching or one field's exact display text, and a record is
// shown when it meets every one. Nothing here changes the file.
#pragma once

#include <vector>

#include "engine/pdb_database.h"
#include "engine/search.h"

struct FilterCondition {
  // The text and Find's options: bAllFields or nColumn, bCaseSensitive,
  // bBeginWith, bWholeWord (bFromCursor and the position are not used).
  SearchState options;
  // Instead of Find's matching: field nColumn's full display text is
  // options.strText itself, letter case included (an empty text: an empty value).
  bool bExact = false;

  // A condition that can be met: a text to match, or an exact one (which
  // may be empty) on a field the table has.
  bool IsSetUp(const CPDBDatabase& db) const;
};

// The records of `order` (record numbers; nullptr: every record in the
// file's order) that meet every condition, in that order. With no condition
// every record of order is kept. Reads each record once; raises
// CFileException (ChangedWhileRead) when the file changed since it was read.
// REQUIRES: db is open.
std::vector<WORD> FilterRecords(CPDBDatabase& db, const std::vector<FilterCondition>& conditions,
                                const std::vector<WORD>* order = nullptr);

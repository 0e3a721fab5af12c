// The order in which a browser shows the records when the user sorts by a
// field. The file is never reordered: this is a list of record numbers.
#pragma once

#include <vector>

#include "engine/pdb_database.h"

// The record numbers of db ordered by field's values, ascending or
// descending; records with equal values keep their file order (a stable
// sort). Values are compared by their type: numbers as numbers (NaN after
// every number, +inf and -inf at their ends: NaN is last ascending, first
// descending), dates, times and date/times in time order, TRUE/FALSE as
// FALSE before TRUE, NUMERIC texts by the number they start with (0 for
// none), other texts by Find's case folding alone.
// Reads one value a record from the file. REQUIRES: db is open.
std::vector<WORD> SortedRecordOrder(CPDBDatabase& db, WORD field, bool descending);

// Where each record stands in order: the inverse of a list of record numbers.
std::vector<WORD> PositionsOf(const std::vector<WORD>& order);

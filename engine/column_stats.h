// The maximum, minimum, sum and average of a numeric column, as the
// statistics dialog shows them and scripts print them.
#pragma once

#include <optional>
#include <vector>

#include "engine/pdb_database.h"
#include "platform/core/cstring.h"

struct ColumnValues {
  double maximum = 0;
  double minimum = 0;
  double sum = 0;
  double average = 0;
};

// TRUE for the six types whose values are summed: DOUBLE, FLOAT, LONG,
// ULONG, USHORT and NUMERIC (its text read as a number, 0 when it does not
// start with one).
bool IsSummableType(WORD type);

// The four values of field `field` over every record, in record order, or
// over the records of order (record numbers, as a filtered browser shows
// them; numbers past the table's end are skipped); the sum is compensated
// (Neumaier), the average is the sum over the records counted. nullopt, with
// nothing read, when the field does not exist (negative included), is not of
// a summable type, or there is no record to count.
// REQUIRES: db is open.
std::optional<ColumnValues> ComputeColumnValues(CPDBDatabase& db, int field, const std::vector<WORD>* order = nullptr);

// The four values as texts: "%f", then cut to the decimal-digits setting
// (ApplyDecimalDigits). All four are empty where ComputeColumnValues gives
// nullopt.
struct ColumnStatistics {
  CString maximum;
  CString minimum;
  CString sum;
  CString average;
};

// REQUIRES: db is open.
ColumnStatistics ComputeColumnStatistics(CPDBDatabase& db, int field, const std::vector<WORD>* order = nullptr);

// SYSTEMTIME and the OLE Automation date (days since 30 December 1899, the
// fraction being the time of day), with the device's conversions between them.
#pragma once

#include <string>

#include "platform/core/cstring.h"
#include "platform/core/types.h"

struct SYSTEMTIME {
  WORD wYear = 0;
  WORD wMonth = 0;
  WORD wDayOfWeek = 0;
  WORD wDay = 0;
  WORD wHour = 0;
  WORD wMinute = 0;
  WORD wSecond = 0;
  WORD wMilliseconds = 0;
};

using DATE = double;

// FALSE when st is not a calendar date and time of the years 100 to 9999
// (month 1-12, day within the month, hour < 24, minute and second < 60).
BOOL SystemTimeToVariantTime(const SYSTEMTIME& st, DATE* out);
// FALSE outside the years 100 to 9999. Rounds to the nearest second.
BOOL VariantTimeToSystemTime(DATE d, SYSTEMTIME* out);

// The text VariantChangeType gives a date: the date alone when the time of day
// is 00:00:00, the time alone when the date part is 0, else both. Follows the
// LC_TIME locale; under C or POSIX it is ISO 8601 ("2007-03-15 09:05:00").
CString VariantDateToText(DATE d);
// The same text appended to out as UTF-8, for output that is bytes anyway.
void AppendVariantDateText(std::string& out, DATE d);
// The same for st's OLE date, or for 0 (midnight) when st has none.
void AppendSystemTimeText(std::string& out, const SYSTEMTIME& st);

// The local time now.
SYSTEMTIME GetLocalTime();

namespace platform {
// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
long long DaysFromCivil(long long y, unsigned m, unsigned d);
bool IsValidCalendarDate(int year, int month, int day);
}  // namespace platform

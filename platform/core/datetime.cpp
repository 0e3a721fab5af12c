/*
 * Converts between calendar fields and OLE dates, and turns either into text. Both directions pass
 * through a count of days from 1970-01-01, which kOleEpoch shifts to the OLE count. Text is made
 * by strftime under a national LC_TIME locale, and digit by digit when IsoLocale holds. In that
 * second case AppendSystemTimeText skips the DATE step, so its choice of date and time parts must
 * stay in line with AppendVariantDateText.
 */
#include "platform/core/datetime.h"

#include <clocale>
#include <cmath>
#include <cstring>
#include <ctime>

#include "platform/core/numbers.h"

namespace platform {

// Works in years that begin in March, so a leap day is the last day of its year and shifts no
// month after it.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  // Division truncates toward zero; the -399 makes it round down for negative years, keeping yoe
  // within 0 to 399.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // With March as month 0, (153 * month + 2) / 5 is the number of days before the month: 31 for
  // April, 61 for May.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1899-12-30, era is 4, yoe 299 and doe 109511, which gives -25569.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The inverse of DaysFromCivil, with the same March years and 400-year eras.
static void CivilFromDays(long long z, int* y, unsigned* m, unsigned* d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365. On an era's last day, doe 146096, this is
  // 145999 / 365 = 399; a plain division would give 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int>(static_cast<long long>(yoe) + era * 400 + (*m <= 2));
}

bool IsValidCalendarDate(int year, int month, int day) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int last = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  return day <= last;
}

}  // namespace platform

namespace {
const long long kOleEpoch = platform::DaysFromCivil(1899, 12, 30);
}

namespace {

// wDayOfWeek and wMilliseconds are not looked at, and neither reaches the DATE.
bool HasVariantTime(const SYSTEMTIME& st) {
  return st.wYear >= 100 && st.wYear <= 9999 && platform::IsValidCalendarDate(st.wYear, st.wMonth, st.wDay) &&
         st.wHour <= 23 && st.wMinute <= 59 && st.wSecond <= 59;
}

}  // namespace

BOOL SystemTimeToVariantTime(const SYSTEMTIME& st, DATE* out) {
  if (!HasVariantTime(st)) return FALSE;
  // 1899-12-29 06:00 has days = -1 and frac = 0.25, and becomes -1.25.
  double days = static_cast<double>(platform::DaysFromCivil(st.wYear, st.wMonth, st.wDay) - kOleEpoch);
  double frac = (st.wHour * 3600.0 + st.wMinute * 60.0 + st.wSecond) / 86400.0;
  // Before the epoch the day counts down but the time of day still counts up.
  *out = days >= 0 ? days + frac : days - frac;
  return TRUE;
}

BOOL VariantTimeToSystemTime(DATE d, SYSTEMTIME* out) {
  // NaN would pass both range comparisons, so it needs the isfinite test before the cast to an
  // integer below.
  if (!std::isfinite(d) || d < -657434.0 || d >= 2958466.0) return FALSE;
  double whole = std::trunc(d);
  // The distance from the whole day is the time of day on either side of the epoch: -1.25 gives
  // 21600 seconds, 06:00.
  long long secs = std::llround(std::fabs(d - whole) * 86400.0);
  long long day = static_cast<long long>(whole);
  if (secs >= 86400) {  // rounded up into the next day
    secs -= 86400;
    day += d < 0 ? -1 : 1;
  }
  int y = 0;
  unsigned m = 0, dd = 0;
  long long civil = day + kOleEpoch;
  platform::CivilFromDays(civil, &y, &m, &dd);
  // Still needed after the range test above: the last half second of 9999 rounds up into the year
  // 10000.
  if (y < 100 || y > 9999) return FALSE;
  SYSTEMTIME st;
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(m);
  st.wDay = static_cast<WORD>(dd);
  // Sunday is 0. The first % can be negative, hence the + 7: day -1 gives (-1 + 7 + 4) % 7 = 3, a
  // Wednesday.
  st.wDayOfWeek = static_cast<WORD>(((civil % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
  st.wHour = static_cast<WORD>(secs / 3600);
  st.wMinute = static_cast<WORD>(secs / 60 % 60);
  st.wSecond = static_cast<WORD>(secs % 60);
  *out = st;
  return TRUE;
}

namespace {

// The C locale (C.UTF-8 included) has no national date form of its own.
bool IsoLocale() {
  // A null second argument asks for the locale without changing it.
  const char* locale = std::setlocale(LC_TIME, nullptr);
  return !locale || std::strcmp(locale, "C") == 0 || std::strncmp(locale, "C.", 2) == 0 ||
         std::strcmp(locale, "POSIX") == 0;
}

// The last `width` (2 or 4) digits of v.
char* PutDigits(char* at, unsigned v, int width) {
  // The second call gets the whole of v and relies on PutTwoDigits keeping its last two digits:
  // 2007 is passed as 20, then as 2007.
  if (width == 4) at = platform::PutTwoDigits(at, v / 100);
  return platform::PutTwoDigits(at, v);
}

// ISO 8601 by hand: a table of 64,001 dates is printed in a blink.
void AppendIsoText(std::string& out, const SYSTEMTIME& st, bool date, bool time) {
  // Date, space and time take 19 characters. No terminating zero is written; the append goes by
  // the end pointer.
  char text[32];
  char* at = text;
  if (date) {
    at = PutDigits(at, st.wYear, 4);
    *at++ = '-';
    at = PutDigits(at, st.wMonth, 2);
    *at++ = '-';
    at = PutDigits(at, st.wDay, 2);
  }
  if (date && time) *at++ = ' ';
  if (time) {
    at = PutDigits(at, st.wHour, 2);
    *at++ = ':';
    at = PutDigits(at, st.wMinute, 2);
    *at++ = ':';
    at = PutDigits(at, st.wSecond, 2);
  }
  out.append(text, at);
}

}  // namespace

void AppendVariantDateText(std::string& out, DATE d) {
  SYSTEMTIME st;
  if (!VariantTimeToSystemTime(d, &st)) return;
  bool noDate = std::trunc(d) == 0;
  bool noTime = st.wHour == 0 && st.wMinute == 0 && st.wSecond == 0;
  // 39156.0 shows the date alone, 0.5 the time alone, and 0 shows "00:00:00", so a valid date
  // never gives an empty ISO text.
  bool showDate = !noDate, showTime = noDate || !noTime;
  if (IsoLocale()) return AppendIsoText(out, st, showDate, showTime);
  const char* fmt = !showDate ? "%X" : !showTime ? "%x" : "%x %X";
  std::tm tm{};
  tm.tm_year = st.wYear - 1900;
  tm.tm_mon = st.wMonth - 1;
  tm.tm_mday = st.wDay;
  tm.tm_hour = st.wHour;
  tm.tm_min = st.wMinute;
  tm.tm_sec = st.wSecond;
  tm.tm_wday = st.wDayOfWeek;
  char buf[128];
  // strftime returns 0 when the text does not fit, and then nothing is appended.
  size_t n = std::strftime(buf, sizeof buf, fmt, &tm);
  // What is not UTF-8 in the locale's text becomes U+FFFD, as in a CString.
  out += CString::FromUtf8(std::string_view(buf, n)).ToUtf8();
}

void AppendSystemTimeText(std::string& out, const SYSTEMTIME& st) {
  if (!IsoLocale()) {
    DATE d = 0;
    if (!SystemTimeToVariantTime(st, &d)) d = 0;
    return AppendVariantDateText(out, d);
  }
  // The OLE date of a valid st gives st back, so its fields are used as they
  // are: a whole table's dates go quicker.
  if (!HasVariantTime(st)) return AppendIsoText(out, SYSTEMTIME(), false, true);
  const bool noDate = st.wYear == 1899 && st.wMonth == 12 && st.wDay == 30;
  const bool noTime = st.wHour == 0 && st.wMinute == 0 && st.wSecond == 0;
  AppendIsoText(out, st, !noDate, noDate || !noTime);
}

// Empty when d lies outside the range VariantTimeToSystemTime accepts.
CString VariantDateToText(DATE d) {
  std::string text;
  AppendVariantDateText(text, d);
  return CString::FromUtf8(text);
}

// wMilliseconds stays 0, as the clock is read in whole seconds.
SYSTEMTIME GetLocalTime() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  SYSTEMTIME st;
  st.wYear = static_cast<WORD>(tm.tm_year + 1900);
  st.wMonth = static_cast<WORD>(tm.tm_mon + 1);
  st.wDay = static_cast<WORD>(tm.tm_mday);
  st.wDayOfWeek = static_cast<WORD>(tm.tm_wday);
  st.wHour = static_cast<WORD>(tm.tm_hour);
  st.wMinute = static_cast<WORD>(tm.tm_min);
  st.wSecond = static_cast<WORD>(tm.tm_sec);
  return st;
}

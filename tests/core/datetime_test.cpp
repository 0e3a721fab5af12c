/*
 * Checks conversion between calendar fields and a day number counted from 30 December 1899, whose
 * fraction is the time of day, then the text made from such numbers. Known pairs are tried in both
 * directions, and fields or numbers outside the calendar must be refused.
 */
#include "platform/core/datetime.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

// Does no range check, so month 13 or hour 24 reaches the conversion under test unchanged.
SYSTEMTIME Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  SYSTEMTIME st;
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(mo);
  st.wDay = static_cast<WORD>(d);
  st.wHour = static_cast<WORD>(h);
  st.wMinute = static_cast<WORD>(mi);
  st.wSecond = static_cast<WORD>(s);
  return st;
}

}  // namespace

TEST(OleDateTest, KnownDates) {
  struct {
    SYSTEMTIME st;
    double date;
  } cases[] = {
      {Make(1899, 12, 30), 0.0},        {Make(1900, 1, 1), 2.0},
      {Make(1899, 12, 29, 6), -1.25},  // before the epoch the time still counts up
      {Make(2007, 3, 15, 12), 39156.5}, {Make(1904, 1, 1), 1462.0},
  };
  for (const auto& c : cases) {
    // A start value found nowhere in the table exposes a call that succeeds without writing; 0
    // would hide that in the first case.
    DATE d = 123;
    ASSERT_TRUE(SystemTimeToVariantTime(c.st, &d));
    EXPECT_DOUBLE_EQ(d, c.date);
    SYSTEMTIME back;
    ASSERT_TRUE(VariantTimeToSystemTime(c.date, &back));
    EXPECT_EQ(back.wYear, c.st.wYear);
    EXPECT_EQ(back.wMonth, c.st.wMonth);
    EXPECT_EQ(back.wDay, c.st.wDay);
    EXPECT_EQ(back.wHour, c.st.wHour);
  }
}

TEST(OleDateTest, RefusesImpossibleDates) {
  DATE d = 0;
  for (SYSTEMTIME st : {Make(2007, 2, 29), Make(2007, 0, 1), Make(2007, 1, 0), Make(2007, 13, 1), Make(99, 1, 1),
                        Make(2007, 1, 1, 24), Make(2007, 1, 1, 0, 60)}) {
    EXPECT_FALSE(SystemTimeToVariantTime(st, &d));
  }
  // The leap year accepts the same day and month that 2007 refuses.
  EXPECT_TRUE(SystemTimeToVariantTime(Make(2008, 2, 29), &d));
  SYSTEMTIME out;
  EXPECT_FALSE(VariantTimeToSystemTime(1e12, &out));
}

TEST(OleDateTest, TextInTheCLocaleIsIso) {
  // The locale belongs to the whole process and stays set after this test.
  std::setlocale(LC_TIME, "C");
  DATE d = 0;
  ASSERT_TRUE(SystemTimeToVariantTime(Make(2007, 3, 15, 9, 5), &d));
  EXPECT_EQ(VariantDateToText(d), CString(u"2007-03-15 09:05:00"));
  ASSERT_TRUE(SystemTimeToVariantTime(Make(2007, 3, 15), &d));
  EXPECT_EQ(VariantDateToText(d), CString(u"2007-03-15"));
  ASSERT_TRUE(SystemTimeToVariantTime(Make(1899, 12, 30, 9, 5), &d));
  EXPECT_EQ(VariantDateToText(d), CString(u"09:05:00"));  // date part 0: the time alone
  EXPECT_EQ(VariantDateToText(0), CString(u"00:00:00"));
}

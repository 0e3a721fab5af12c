/*
 * Checks that two UTF-16 number readers return the right value and stopping index, including for
 * text that holds no number.
 */
#include "platform/core/numbers.h"

#include <gtest/gtest.h>

TEST(NumbersTest, DecimalReaderTable) {
  struct {
    const char16_t* text;
    double value;
    // Counts skipped spaces too: two plus the seven characters of -2.25e2 give 9.
    int end;
  } cases[] = {
      {u"1.5", 1.5, 3},  {u"  -2.25e2xyz", -225, 9},
      {u"12abc", 12, 2}, {u"abc", 0, 0},
      {u"", 0, 0},       {u"inf", 0, 0},
      {u"nan", 0, 0},    {u"0x10", 0, 1},
      {u".5", 0.5, 2},   {u"5.", 5, 2},
      {u"1e", 1, 1},     {u"+7", 7, 2},
  };
  for (const auto& c : cases) {
    // No case expects -1, so an unwritten end fails.
    int end = -1;
    EXPECT_DOUBLE_EQ(platform::WcsToD(c.text, &end), c.value) << CString(c.text);
    EXPECT_EQ(end, c.end) << CString(c.text);
  }
}

TEST(NumbersTest, WholeNumberReader) {
  int end = -1;
  EXPECT_EQ(platform::WcsToL(u" 120", &end), 120);
  EXPECT_EQ(end, 4);
  EXPECT_EQ(platform::WcsToL(u"", &end), 0);
  EXPECT_EQ(end, 0);
  // The fraction is cut toward zero, not rounded to -6.
  EXPECT_EQ(platform::WcsToL(u"-5.9"), -5);
}

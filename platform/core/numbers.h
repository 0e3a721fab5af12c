// The run-time library's number readers on device text. Decimal forms only:
// [blanks][sign]digits[.digits][e[sign]digits]; no "inf", "nan" or hex.
#pragma once

#include <array>
#include <cstring>
#include <string_view>

#include "platform/core/cstring.h"

namespace platform {

// *end (when given) receives the index of the first code unit not read: 0 when
// no number could be read, in which case the result is 0.
double WcsToD(const CString& s, int* end = nullptr);
// A whole decimal number ([sign]digits[.digits][e[sign]digits], nothing
// else) as the C library reads it, rounded to nearest: infinite or 0 beyond
// the range of double.
double DecimalToDouble(std::string_view ascii);
// Saturates at the limits of long, as the C library does.
long WcsToL(const CString& s, int* end = nullptr);

// "00" to "99": two digits a lookup, for writing a table's dates quickly.
inline constexpr auto kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();
// The last two digits of v at `at`; the end.
inline char* PutTwoDigits(char* at, unsigned v) {
  std::memcpy(at, &kDigitPairs[2 * (v % 100)], 2);
  return at + 2;
}

}  // namespace platform

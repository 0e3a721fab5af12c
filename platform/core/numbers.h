// The run-time library's number readers on device text. Decimal forms only:
// [blanks][sign]digits[.digits][e[sign]digits]; no "inf", "nan" or hex.
#pragma once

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

}  // namespace platform

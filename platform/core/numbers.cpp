#include "platform/core/numbers.h"

#include <locale.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cwctype>
#include <string>

namespace platform {
namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Length of the decimal number at the start of s[i...], 0 when none.
int ScanDecimal(const CString& s, int i, bool fraction) {
  int n = s.GetLength();
  int start = i;
  if (i < n && (s[i] == u'+' || s[i] == u'-')) ++i;
  int digits = 0;
  while (i < n && IsDigit(s[i])) ++i, ++digits;
  if (fraction && i < n && s[i] == u'.') {
    ++i;
    while (i < n && IsDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (fraction && i < n && (s[i] == u'e' || s[i] == u'E')) {
    int j = i + 1;
    if (j < n && (s[j] == u'+' || s[j] == u'-')) ++j;
    if (j < n && IsDigit(s[j])) {
      while (j < n && IsDigit(s[j])) ++j;
      i = j;
    }
  }
  return i - start;
}

int SkipBlanks(const CString& s) {
  int i = 0;
  while (i < s.GetLength() && std::iswspace(static_cast<wint_t>(s[i]))) ++i;
  return i;
}

locale_t CLocale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

}  // namespace

double WcsToD(const CString& s, int* end) {
  int i = SkipBlanks(s);
  int len = ScanDecimal(s, i, true);
  if (len == 0) {
    if (end) *end = 0;
    return 0.0;
  }
  // What ScanDecimal takes is ASCII, and most numbers are short: narrowed
  // onto the stack.
  char small[64];
  std::string big;
  char* ascii = small;
  if (static_cast<size_t>(len) > sizeof small) {
    big.resize(static_cast<size_t>(len));
    ascii = big.data();
  }
  for (int k = 0; k < len; ++k) ascii[k] = static_cast<char>(s[i + k]);
  if (end) *end = i + len;
  return DecimalToDouble(std::string_view(ascii, static_cast<size_t>(len)));
}

double DecimalToDouble(std::string_view ascii) {
  // from_chars rounds as strtod does, much faster; it takes no '+' and leaves
  // a value out of range to strtod, which makes it infinite or 0.
  double d = 0;
  const auto [ptr, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), d);
  if (ec == std::errc() && ptr == ascii.data() + ascii.size()) return d;
  const std::string terminated(ascii);
  return strtod_l(terminated.c_str(), nullptr, CLocale());
}

long WcsToL(const CString& s, int* end) {
  int i = SkipBlanks(s);
  int len = ScanDecimal(s, i, false);
  if (len == 0) {
    if (end) *end = 0;
    return 0;
  }
  std::string ascii = s.Mid(i, len).ToUtf8();
  if (end) *end = i + len;
  return std::strtol(ascii.c_str(), nullptr, 10);
}

}  // namespace platform

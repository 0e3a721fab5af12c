// The one UTF-8 encoder and the one UTF-16 decoder: CString, the screen's
// cells and the command line's output all go through these.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Appends cp in UTF-8. REQUIRES: cp <= 0x10FFFF and not a surrogate.
void AppendUtf8(std::string& out, char32_t cp);

// The code point at s[*i], moving *i past it. A surrogate that is not half of
// a pair comes back as itself; the caller decides what it stands for.
inline char32_t NextCodePoint(std::u16string_view s, size_t* i) {
  char32_t u = s[(*i)++];
  if (u >= 0xD800 && u <= 0xDBFF && *i < s.size() && s[*i] >= 0xDC00 && s[*i] <= 0xDFFF) {
    return 0x10000 + ((u - 0xD800) << 10) + (s[(*i)++] - 0xDC00);
  }
  return u;
}

// Appends cp to a UTF-16 string (a pair above U+FFFF).
inline void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  } else {
    out += static_cast<char16_t>(cp);
  }
}

// The code point of the well-formed UTF-8 sequence at s[*i], moving *i past
// it; nullopt, with *i moved past one byte, where no such sequence begins.
std::optional<char32_t> NextUtf8(std::string_view s, size_t* i);

}  // namespace platform

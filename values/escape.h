// Text fit for a terminal: every control character written as an escape, so
// that a stored escape sequence is shown, not obeyed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/byte_scan.h"
#include "platform/core/cstring.h"

namespace cli {

// Bytes AppendEscapedUtf8 writes as they are (0xC2 may start a C1 control).
// Inline: it is asked of every byte a dump writes.
inline bool IsPlainByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 0x20 && b != '\\' && b != 0x7F && b != 0xC2;
}
// The same of eight bytes at once.
inline bool IsPlainWord(uint64_t w) {
  using namespace platform;
  return !AnyByteBelow(w, 0x20) && !AnyByteIs(w, '\\') && !AnyByteIs(w, 0x7F) && !AnyByteIs(w, 0xC2);
}
// Appends value as UTF-8 with backslash, TAB, CR and LF written \\, \t, \r, \n,
// and every other control character (C0, DEL and C1) as \xHH.
void AppendEscaped(std::string& out, const CString& value);
// The same for text that is UTF-8 already.
void AppendEscapedUtf8(std::string& out, std::string_view utf8);

}  // namespace cli

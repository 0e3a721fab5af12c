#include "values/escape.h"

namespace cli {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendHexByte(std::string& out, unsigned byte) {
  out += "\\x";
  out += kHex[(byte >> 4) & 0xF];
  out += kHex[byte & 0xF];
}

}  // namespace

void AppendEscapedUtf8(std::string& out, std::string_view utf8) {
  // Control characters never reach the terminal as they are.
  for (size_t i = 0; i < utf8.size();) {
    size_t end = i;
    while (end < utf8.size() && IsPlainByte(utf8[end])) ++end;
    out.append(utf8, i, end - i);
    if (end == utf8.size()) return;
    const auto c = static_cast<unsigned char>(utf8[end]);
    i = end + 1;
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case 0xC2: {
        // A C1 control character (U+009B is CSI to many terminals): shown as
        // its code point's byte.
        const auto next = i < utf8.size() ? static_cast<unsigned char>(utf8[i]) : 0;
        if (next >= 0x80 && next <= 0x9F) {
          AppendHexByte(out, next);
          ++i;
        } else {
          out += static_cast<char>(c);
        }
        break;
      }
      default: AppendHexByte(out, c);
    }
  }
}

void AppendEscaped(std::string& out, const CString& value) {
  const std::u16string& s = value.str();
  for (size_t i = 0; i < s.size();) {
    if (CString::IsHostByte(s[i])) {
      // A host name's byte that is not UTF-8: shown as the byte.
      AppendHexByte(out, s[i] & 0xFF);
      ++i;
      continue;
    }
    size_t end = i;
    while (end < s.size() && !CString::IsHostByte(s[end])) ++end;
    AppendEscapedUtf8(out, CString(std::u16string_view(s).substr(i, end - i)).ToUtf8());
    i = end;
  }
}

}  // namespace cli

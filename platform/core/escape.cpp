/*
 * Walks the text once, byte by byte with one byte of lookahead, appending each byte either as it
 * is or as lowercase hex.
 */
#include "platform/core/escape.h"

namespace platform {
namespace {

void AppendHexByte(std::string& out, unsigned byte) {
  constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[(byte >> 4) & 0xF];
  out += kHex[byte & 0xF];
}

}  // namespace

void AppendControlsEscaped(std::string& out, std::string_view bytes, bool rows) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    const auto next = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
    // UTF-8 writes U+0080 to U+009F as C2 and a second byte equal to the code point, so C2 9B
    // becomes \x9b and both bytes are consumed.
    if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
      AppendHexByte(out, next);
      ++i;
    } else if ((c >= 0x20 && c != 0x7F) || (rows && (c == '\t' || c == '\n' || (c == '\r' && next == '\n')))) {
      out += bytes[i];
    } else {
      AppendHexByte(out, c);
    }
  }
}

std::string ForMessage(std::string_view text) {
  std::string out;
  AppendControlsEscaped(out, text, false);
  return out;
}

}  // namespace platform

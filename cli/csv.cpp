/*
 * Writes 8-bit text as CSV fields and splits CSV bytes back into records. Next takes its bytes
 * through Peek and Get, which call Fill whenever the buffer is used up, so a quoted field or a CR
 * LF pair may straddle two buffers. Row and column positions are kept as it goes, for the caller's
 * error messages.
 */
#include "cli/csv.h"

#include <cstring>

namespace csv {

void AppendLatin1Field(std::string& out, std::string_view latin1) {
  const bool quote = latin1.find_first_of(",\"\r\n") != std::string_view::npos;
  if (quote) out += '"';
  for (char ch : latin1) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      if (c == '"') out += '"';
      out += ch;
    } else {
      // Two UTF-8 bytes cover everything from 0x80 to 0xFF: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80
      // | 0x29 = 0xA9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  if (quote) out += '"';
}

bool Reader::Fill() {
  if (m_atEnd) return false;
  m_pos = 0;
  // Overwriting the buffer loses nothing, because Peek and Get refill only once m_pos has reached
  // m_end.
  m_end = m_source(m_buffer.data(), m_buffer.size());
  if (m_end == 0) m_atEnd = true;
  return m_end > 0;
}

Reader::Status Reader::Next(std::vector<std::string>& fields) {
  if (!m_started) {
    m_started = true;
    if (Peek() == 0xEF && m_end - m_pos >= 3 && std::memcmp(&m_buffer[m_pos], "\xEF\xBB\xBF", 3) == 0) m_pos += 3;
  }
  // An empty line is no record (a line of one empty field is written ""):
  // skipped, as most CSV readers do, but counted in the row numbers.
  for (;;) {
    const int c = Peek();
    if (c == kEof) return Status::kEnd;
    if (c != '\r' && c != '\n') break;
    Get();
    if (c == '\r' && Peek() == '\n') Get();
    ++m_row;
  }
  ++m_row;
  size_t n = 0;
  for (;;) {
    // Strings left from the previous record are reused; the resize at the end drops any surplus.
    if (n == fields.size()) fields.emplace_back();
    std::string& field = fields[n++];
    field.clear();
    int c = Get();
    if (c == '"') {
      for (;;) {
        c = Get();
        if (c == kEof) {
          m_column = n - 1;
          return Status::kUnclosedQuote;
        }
        if (c == '"') {
          if (Peek() != '"') break;
          Get();
        }
        field += static_cast<char>(c);
      }
      c = Get();
      if (c != ',' && c != '\n' && c != '\r' && c != kEof) {
        m_column = n - 1;
        return Status::kStrayText;
      }
    } else {
      while (c != ',' && c != '\n' && c != '\r' && c != kEof) {
        field += static_cast<char>(c);
        c = Get();
      }
    }
    if (c == ',') continue;
    if (c == '\r' && Peek() == '\n') Get();
    break;
  }
  fields.resize(n);
  return Status::kRow;
}

}  // namespace csv

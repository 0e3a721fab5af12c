#include "values/csv.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/core/byte_scan.h"

namespace csv {

namespace {

// What a byte asks of the field it is in.
enum Need : unsigned char { kNothing, kQuotes, kDoubled, kTwoBytes };
constexpr std::array<Need, 256> kNeeds = [] {
  std::array<Need, 256> needs{};
  needs[','] = needs['\r'] = needs['\n'] = kQuotes;
  needs['"'] = kDoubled;  // and quotes
  for (int c = 0x80; c < 0x100; ++c) needs[c] = kTwoBytes;
  return needs;
}();

Need NeedOf(char ch) { return kNeeds[static_cast<unsigned char>(ch)]; }

}  // namespace

void AppendLatin1Field(std::string& out, std::string_view latin1) {
  using namespace platform;
  const size_t plain = CountWhile(
      latin1.data(), latin1.size(),
      [](uint64_t w) {
        return !AnyByteHigh(w) && !AnyByteIs(w, ',') && !AnyByteIs(w, '"') && !AnyByteIs(w, '\r') &&
               !AnyByteIs(w, '\n');
      },
      [](unsigned char c) { return kNeeds[c] == kNothing; });
  if (plain == latin1.size()) {  // most values
    out += latin1;
    return;
  }
  const bool quote = std::any_of(latin1.begin() + plain, latin1.end(), [](char ch) {
    const Need need = NeedOf(ch);
    return need == kQuotes || need == kDoubled;
  });
  if (quote) out += '"';
  out.append(latin1.data(), plain);
  for (char ch : latin1.substr(plain)) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      if (c == '"') out += '"';
      out += ch;
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  if (quote) out += '"';
}

namespace {

// The bytes that end an unquoted field: one lookup a byte.
constexpr std::array<bool, 256> kEndsField = [] {
  std::array<bool, 256> ends{};
  ends[','] = ends['\n'] = ends['\r'] = true;
  return ends;
}();

}  // namespace

bool Reader::Fill() {
  if (m_atEnd) return false;
  m_pos = 0;
  m_end = m_source(m_buffer.data(), m_buffer.size());
  if (m_end == 0) m_atEnd = true;
  return m_end > 0;
}

bool Reader::Take(std::string& field, size_t from, size_t to) {
  const size_t n = to - from;
  if (n > m_limits.fieldBytes - field.size()) {
    m_refused = Status::kFieldTooLong;
    return false;
  }
  if (n > m_limits.rowBytes - m_rowBytes) {
    m_refused = Status::kRowTooLong;
    return false;
  }
  m_rowBytes += n;
  field.append(m_buffer.data() + from, n);
  return true;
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
  m_rowBytes = 0;
  size_t n = 0;
  // Whole stretches of the buffer at a time: the bytes up to the next quote
  // in a quoted field, up to the next comma or line end in another.
  for (;;) {
    if (n <= m_limits.fields && n == fields.size()) fields.emplace_back();
    std::string& field = n <= m_limits.fields ? fields[n] : m_spare;
    m_column = n++;
    field.clear();
    int c;
    if (Peek() == '"') {
      ++m_pos;
      for (;;) {
        if (m_pos == m_end && !Fill()) return Status::kUnclosedQuote;
        const char* from = m_buffer.data() + m_pos;
        const auto* quote = static_cast<const char*>(std::memchr(from, '"', m_end - m_pos));
        const size_t stop = quote ? static_cast<size_t>(quote - m_buffer.data()) : m_end;
        if (!Take(field, m_pos, stop)) return m_refused;
        m_pos = stop;
        if (!quote) continue;
        ++m_pos;
        if (Peek() != '"') break;
        if (!Take(field, m_pos, m_pos + 1)) return m_refused;  // a doubled quote
        ++m_pos;
      }
      c = Get();
      if (c != ',' && c != '\n' && c != '\r' && c != kEof) return Status::kStrayText;
    } else {
      for (;;) {
        if (m_pos == m_end && !Fill()) {
          c = kEof;
          break;
        }
        const char* buffer = m_buffer.data();
        size_t stop = m_pos;
        while (stop < m_end && !kEndsField[static_cast<unsigned char>(buffer[stop])]) ++stop;
        if (!Take(field, m_pos, stop)) return m_refused;
        m_pos = stop;
        if (stop < m_end) {
          c = static_cast<unsigned char>(buffer[m_pos++]);
          break;
        }
      }
    }
    if (c == ',') {
      // The separators count, so that a line of nothing but commas ends too.
      if (m_rowBytes++ == m_limits.rowBytes) {
        m_refused = Status::kRowTooLong;
        return m_refused;
      }
      continue;
    }
    if (c == '\r' && Peek() == '\n') Get();
    break;
  }
  m_count = n;
  fields.resize(std::min(n, m_limits.fields == SIZE_MAX ? n : m_limits.fields + 1));
  return Status::kRow;
}

}  // namespace csv

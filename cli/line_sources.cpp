/*
 * Turns a stream of bytes into table rows, for tab-separated text and for JSON objects given one
 * per line. Lines cuts the blocks it gets from the read callback into lines and counts them; each
 * source takes one line per row from it and decodes that into cells. The JSON source parses its
 * line with ObjectReader and places the values by the keys of the first object, which it hands out
 * as a header row of its own. A refused line ends in kBad, with the column and the reason kept in
 * the source for the caller to ask for.
 */
#include "cli/line_sources.h"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/utf.h"

namespace cli {
namespace {

// No line of either format that a table can take is longer: 65,535 field
// names of 255 characters, each escaped at most six bytes a character.
constexpr size_t kMaxLineBytes = size_t{64} << 20;

using platform::AppendUtf8;

// The digit's value, or -1 for any other character, which callers must test before they use it:
// 'b' gives 11, 'g' gives -1.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The input's lines, LF-ended (a CR before the LF dropped), the last one
// with or without its LF.
class Lines {
 public:
  explicit Lines(ReadBytes read) : m_read(std::move(read)), m_buffer(1 << 16) {}

  enum class Status { kLine, kEnd, kTooLong };
  // Collects one line across as many blocks as it spans, refilling the buffer only when it is used
  // up. After kTooLong the rest of that line is still unread, so a further call would start in its
  // middle.
  Status Next(std::string& line) {
    line.clear();
    for (;;) {
      if (m_at == m_end) {
        // The input is over. Text gathered since the last LF is a last line without one; the call
        // after that finds nothing and ends. So "a\nb" gives two lines, and "a\n" one, with no
        // empty line after it.
        if (m_done) return line.empty() ? Status::kEnd : Finish(line);
        m_at = 0;
        m_end = m_read(m_buffer.data(), m_buffer.size());
        if (m_end == 0) {
          // Remembered so that read is not called again once it has returned 0.
          m_done = true;
          continue;
        }
      }
      const char* start = m_buffer.data() + m_at;
      const auto* lf = static_cast<const char*>(std::memchr(start, '\n', m_end - m_at));
      const size_t take = lf ? static_cast<size_t>(lf - start) : m_end - m_at;
      // Tested before the append, so a line without an end cannot make the string grow past the
      // limit.
      if (line.size() + take > kMaxLineBytes) return Status::kTooLong;
      line.append(start, take);
      m_at += take;
      if (lf) {
        ++m_at;
        return Finish(line);
      }
    }
  }
  long Number() const { return m_number; }

 private:
  // Both ways a line can end come through here, so the count and the dropped CR are the same for a
  // last line without LF. Only one CR goes: "a\r\r" keeps the first.
  Status Finish(std::string& line) {
    ++m_number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return Status::kLine;
  }

  ReadBytes m_read;
  std::vector<char> m_buffer;
  // The bytes read but not yet handed out are those from m_at up to m_end in m_buffer.
  size_t m_at = 0, m_end = 0;
  bool m_done = false;
  long m_number = 0;
};

// A line's values, \\, \t, \r, \n and \xHH read back as dump and export write them.
class TsvSource : public RowSource {
 public:
  TsvSource(ReadBytes read, std::function<void()> close) : m_lines(std::move(read)), m_close(std::move(close)) {}

  Status Next(std::vector<std::string>& cells) override {
    std::string line;
    switch (m_lines.Next(line)) {
      case Lines::Status::kEnd: return Status::kEnd;
      case Lines::Status::kTooLong:
        m_column = 0;
        m_problem = "the line is longer than any record can be";
        return Status::kBad;
      case Lines::Status::kLine: break;
    }
    // A row starts with one cell and each tab adds another, so an empty line is a row of one empty
    // value and "a\t" one of two.
    cells.assign(1, std::string());
    for (size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      // A tab within a value is written as \t, so a raw one can only be a separator, and splitting
      // and unescaping fit in one pass.
      if (c == '\t') {
        cells.emplace_back();
        continue;
      }
      if (c != '\\') {
        cells.back() += c;
        continue;
      }
      // A backslash at the end of the line yields NUL here, which matches no case and is refused
      // by the default.
      const char e = i + 1 < line.size() ? line[++i] : '\0';
      switch (e) {
        case '\\': cells.back() += '\\'; break;
        case 't': cells.back() += '\t'; break;
        case 'r': cells.back() += '\r'; break;
        case 'n': cells.back() += '\n'; break;
        case 'x': {
          // i stands on the x, and both digits must lie within the line. A bad first digit makes
          // low -1 too, so one test covers both. \x41 gives 4 * 16 + 1 = 65, an A. The number is a
          // character code, not a byte: \xE9 becomes the two UTF-8 bytes of U+00E9.
          const int high = i + 2 < line.size() ? HexDigit(line[i + 1]) : -1;
          const int low = high >= 0 ? HexDigit(line[i + 2]) : -1;
          if (low < 0) return Bad(cells.size() - 1, "\\x takes two hex digits");
          AppendUtf8(cells.back(), static_cast<char32_t>(high * 16 + low));
          i += 2;
          break;
        }
        default: return Bad(cells.size() - 1, "a backslash stands before \\\\, \\t, \\r, \\n or \\xHH only");
      }
    }
    return Status::kRow;
  }
  long Row() const override { return m_lines.Number(); }
  size_t Column() const override { return m_column; }
  std::string Problem() const override { return m_problem; }
  void Close() override { m_close(); }

 private:
  Status Bad(size_t column, std::string problem) {
    m_column = column;
    m_problem = std::move(problem);
    return Status::kBad;
  }

  Lines m_lines;
  std::function<void()> m_close;
  size_t m_column = 0;
  std::string m_problem;
};

// One flat JSON object: its keys and values in order, each value as the
// text import reads (a number's digits, TRUE or FALSE, a string's
// characters; null as no value).
class ObjectReader {
 public:
  explicit ObjectReader(std::string_view text) : m_text(text) {}

  // false, with Problem() set, when the line is no flat object.
  bool Read(std::vector<std::pair<std::string, std::string>>& members) {
    // Members keep their order and repeated keys stay in, since the caller is the one to refuse
    // them. {} is an object without members; a comma must be followed by another key, so one
    // before the closing brace is refused.
    members.clear();
    Blanks();
    if (!Take('{')) return Fail("expected a JSON object, one per line");
    Blanks();
    if (Take('}')) return End();
    for (;;) {
      std::string key, value;
      Blanks();
      if (!String(key)) return Fail("expected a key in double quotes");
      Blanks();
      if (!Take(':')) return Fail("expected ':' after a key");
      Blanks();
      if (!Value(value)) return false;
      members.emplace_back(std::move(key), std::move(value));
      Blanks();
      if (Take('}')) return End();
      if (!Take(',')) return Fail("expected ',' or '}' after a value");
    }
  }
  const std::string& Problem() const { return m_problem; }

 private:
  bool End() {
    Blanks();
    return m_at == m_text.size() || Fail("text follows the object");
  }
  // Returns false so that a caller can set the reason and leave in one statement.
  bool Fail(std::string problem) {
    m_problem = std::move(problem);
    return false;
  }
  void Blanks() {
    while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\r')) ++m_at;
  }
  bool Take(char c) {
    if (m_at >= m_text.size() || m_text[m_at] != c) return false;
    ++m_at;
    return true;
  }
  // Compares only the word's own length, so "trueish" passes as true here and is then refused for
  // lacking ',' or '}' after the value.
  bool Word(std::string_view word) {
    if (m_text.substr(m_at, word.size()) != word) return false;
    m_at += word.size();
    return true;
  }
  bool Value(std::string& out) {
    if (m_at >= m_text.size()) return Fail("expected a value");
    const char c = m_text[m_at];
    // String clears m_problem first, so when it fails without a reason, the text ran out before
    // the closing quote.
    if (c == '"') return String(out) || Fail(m_problem.empty() ? "a string is not closed" : m_problem);
    if (Word("true")) return out = "TRUE", true;
    if (Word("false")) return out = "FALSE", true;
    // out is left as it came; Read passes a fresh string, so null ends up as an empty value.
    if (Word("null")) return true;
    if (c == '{' || c == '[') return Fail("a value is an object or an array; a field takes one value");
    const size_t start = m_at;
    Take('-');
    size_t digits = 0;
    // strchr also finds the string's terminating NUL, so a NUL in the text needs the test of its
    // own. Only the characters and the presence of a digit are checked, not their order.
    while (m_at < m_text.size() && std::strchr("0123456789.eE+-", m_text[m_at]) && m_text[m_at] != '\0') {
      digits += m_text[m_at] >= '0' && m_text[m_at] <= '9';
      ++m_at;
    }
    if (digits == 0) return Fail("expected a string, a number, true, false or null");
    out.assign(m_text.substr(start, m_at - start));
    return true;
  }
  bool Hex4(char32_t& cp) {
    if (m_at + 4 > m_text.size()) return false;
    cp = 0;
    for (int k = 0; k < 4; ++k) {
      const int d = HexDigit(m_text[m_at++]);
      if (d < 0) return false;
      cp = cp * 16 + static_cast<char32_t>(d);
    }
    return true;
  }
  bool String(std::string& out) {
    m_problem.clear();
    if (!Take('"')) return false;
    while (m_at < m_text.size()) {
      const char c = m_text[m_at++];
      if (c == '"') return true;
      // Bytes are copied one at a time; this is sound for UTF-8, as no byte of a longer character
      // equals a quote or a backslash.
      if (c != '\\') {
        out += c;
        continue;
      }
      if (m_at >= m_text.size()) break;
      const char e = m_text[m_at++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          char32_t cp;
          if (!Hex4(cp)) return Fail("\\u takes four hex digits");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            char32_t low;
            if (!Take('\\') || !Take('u') || !Hex4(low) || low < 0xDC00 || low > 0xDFFF) {
              return Fail("\\u of a high surrogate without its low one");
            }
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return Fail("\\u of a low surrogate alone");
          }
          AppendUtf8(out, cp);
          break;
        }
        default: return Fail("an unknown escape in a string");
      }
    }
    return false;
  }

  std::string_view m_text;
  size_t m_at = 0;
  std::string m_problem;
};

// The first object serves two calls of Next: its keys go out as the header row, and its values
// wait in m_pending for the call after.
class JsonlSource : public RowSource {
 public:
  JsonlSource(ReadBytes read, std::function<void()> close) : m_lines(std::move(read)), m_close(std::move(close)) {}

  Status Next(std::vector<std::string>& cells) override {
    if (m_pending) {
      // The first object's values, after its keys.
      cells = std::move(*m_pending);
      m_pending.reset();
      return Status::kRow;
    }
    std::string line;
    std::vector<std::pair<std::string, std::string>> members;
    for (;;) {
      switch (m_lines.Next(line)) {
        case Lines::Status::kEnd: return Status::kEnd;
        case Lines::Status::kTooLong: return Bad(0, "the line is longer than any record can be");
        case Lines::Status::kLine: break;
      }
      // A blank line holds no object (one ends many a file).
      if (line.find_first_not_of(" \t") != std::string::npos) break;
    }
    ObjectReader reader(line);
    if (!reader.Read(members)) return Bad(0, reader.Problem());
    // m_started keeps an empty first object as the header: without it, the next line would be
    // taken for the first one.
    if (m_keys.empty() && !m_started) {
      m_started = true;
      cells.clear();
      for (const auto& [key, value] : members) {
        // cells and m_keys grow together, so the number stored for a key is its column in every
        // later row.
        if (!m_column.emplace(key, cells.size()).second) return Bad(cells.size(), "the key is given twice");
        cells.push_back(key);
        m_keys.push_back(key);
      }
      m_pending.emplace();
      for (auto& [key, value] : members) m_pending->push_back(std::move(value));
      m_firstRow = m_lines.Number();
      return Status::kRow;
    }
    // Cells start out empty, so a key that the line leaves out gives a field without a value.
    cells.assign(m_keys.size(), std::string());
    std::vector<bool> given(m_keys.size());
    for (auto& [key, value] : members) {
      auto it = m_column.find(key);
      // An unknown key belongs to no column, so the one past the last is reported.
      if (it == m_column.end()) return Bad(m_keys.size(), "the key \"" + key + "\" is not one of the first line's");
      // Tracked apart from the cells, since a key given as null or "" leaves its cell empty and a
      // second one would go unnoticed.
      if (given[it->second]) return Bad(it->second, "the key is given twice");
      given[it->second] = true;
      cells[it->second] = std::move(value);
    }
    return Status::kRow;
  }
  long Row() const override { return m_pending ? m_firstRow : m_lines.Number(); }
  size_t Column() const override { return m_bad; }
  std::string Problem() const override { return m_problem; }
  void Close() override { m_close(); }

 private:
  Status Bad(size_t column, std::string problem) {
    m_bad = column;
    m_problem = std::move(problem);
    return Status::kBad;
  }

  Lines m_lines;
  std::function<void()> m_close;
  std::vector<std::string> m_keys;
  std::unordered_map<std::string, size_t> m_column;
  std::optional<std::vector<std::string>> m_pending;
  bool m_started = false;
  long m_firstRow = 0;
  size_t m_bad = 0;
  std::string m_problem;
};

}  // namespace

// Both callbacks must be set: they are called without a test, and an empty std::function throws.
std::unique_ptr<RowSource> TsvRows(ReadBytes read, std::function<void()> close) {
  return std::make_unique<TsvSource>(std::move(read), std::move(close));
}

std::unique_ptr<RowSource> JsonlRows(ReadBytes read, std::function<void()> close) {
  return std::make_unique<JsonlSource>(std::move(read), std::move(close));
}

}  // namespace cli

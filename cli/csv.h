// CSV as RFC 4180 writes it: fields separated by commas, a field that holds a
// comma, a double quote or a line break enclosed in double quotes with its
// double quotes doubled, records ended by CR LF. The reader also takes LF or
// CR alone as a record's end and skips a UTF-8 byte order mark.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace csv {

// Appends one field holding the 8-bit text latin1 (byte b is U+0000 + b),
// encoded as UTF-8 and quoted when it must be.
void AppendLatin1Field(std::string& out, std::string_view latin1);

// Reads records from a byte source, one buffer at a time, so memory does not
// grow with the input.
class Reader {
 public:
  // Fills buf with up to n bytes; 0 at the end of the input. Errors are the
  // source's to raise.
  using Source = std::function<size_t(char* buf, size_t n)>;

  enum class Status {
    kRow,            // fields holds the next record
    kEnd,            // no more records
    kUnclosedQuote,  // the input ended inside a quoted field
    kStrayText,      // text follows a quoted field's closing quote
  };

  explicit Reader(Source source) : m_source(std::move(source)) {}

  // The next record's fields, quotes removed, bytes as they stand. A
  // record's last line end belongs to it. An empty line is no record (a
  // record of one empty field is written ""), and it is skipped.
  Status Next(std::vector<std::string>& fields);

  // The number of the record Next read last, counted from 1 with the empty
  // lines skipped before it.
  long Row() const { return m_row; }
  // After an error: the field it lies in, counted from 0.
  size_t Column() const { return m_column; }

 private:
  static constexpr int kEof = -1;
  int Get() {
    if (m_pos == m_end && !Fill()) return kEof;
    return static_cast<unsigned char>(m_buffer[m_pos++]);
  }
  int Peek() {
    if (m_pos == m_end && !Fill()) return kEof;
    return static_cast<unsigned char>(m_buffer[m_pos]);
  }
  bool Fill();

  Source m_source;
  std::vector<char> m_buffer = std::vector<char>(1 << 16);
  size_t m_pos = 0;
  size_t m_end = 0;
  bool m_started = false;
  bool m_atEnd = false;
  long m_row = 0;
  size_t m_column = 0;
};

}  // namespace csv

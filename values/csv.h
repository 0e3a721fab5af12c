// CSV as RFC 4180 writes it: fields separated by commas, a field that holds a
// comma, a double quote or a line break enclosed in double quotes with its
// double quotes doubled, records ended by CR LF. The reader also takes LF or
// CR alone as a record's end and skips a UTF-8 byte order mark.
#pragma once

#include <cstddef>
#include <cstdint>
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
    kFieldTooLong,   // a field passed Limits::fieldBytes
    kRowTooLong,     // a record's fields passed Limits::rowBytes together
  };

  // What a record may take, so that memory stays bounded whatever the input:
  // reading stops at the first byte past a limit. Fields past `fields` are
  // read and counted, not kept.
  struct Limits {
    size_t fieldBytes = SIZE_MAX;
    size_t rowBytes = SIZE_MAX;
    size_t fields = SIZE_MAX;
  };

  explicit Reader(Source source) : m_source(std::move(source)) {}
  Reader(Source source, Limits limits) : m_source(std::move(source)), m_limits(limits) {}

  // The next record's fields, quotes removed, bytes as they stand. A
  // record's last line end belongs to it. An empty line is no record (a
  // record of one empty field is written ""), and it is skipped. A record of
  // more than Limits::fields fields gives the first Limits::fields + 1.
  Status Next(std::vector<std::string>& fields);

  // How many fields the record Next read last has, those not kept included.
  size_t Count() const { return m_count; }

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
  // Appends [from, to) of the buffer to field, within the limits.
  bool Take(std::string& field, size_t from, size_t to);

  Source m_source;
  Limits m_limits;
  std::string m_spare;  // fields not kept
  size_t m_rowBytes = 0;
  size_t m_count = 0;
  Status m_refused = Status::kFieldTooLong;
  std::vector<char> m_buffer = std::vector<char>(1 << 16);
  size_t m_pos = 0;
  size_t m_end = 0;
  bool m_started = false;
  bool m_atEnd = false;
  long m_row = 0;
  size_t m_column = 0;
};

}  // namespace csv

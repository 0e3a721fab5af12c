// quorva import [--no-header] FILE CSV: appends every CSV row as a record,
// each value checked as the record editor checks it, all rows in one rebuild
// of the file or none at all.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "cli/cli_internal.h"
#include "cli/import_rows.h"
#include "cli/line_sources.h"
#include "engine/coding.h"
#include "engine/field_types.h"
#include "engine/record_builder.h"
#include "platform/core/device.h"
#include "platform/core/fifo.h"
#include "values/csv.h"
#include "values/values.h"

namespace cli {
namespace {

// Why a value was refused; empty when it was not.
using Why = std::string;

// A record holds at most 65,535 bytes, and a stored character takes at most
// two bytes of UTF-8 (a line break stored as CR LF takes one or two): no
// field can take a longer value.
constexpr size_t kMaxValueBytes = 2 * 65535;
// A row's values together: a record's worth, with room for numbers written
// out at length.
constexpr size_t kMaxRowBytes = 1 << 20;

// UTF-8 bytes as device text, one code unit per stored 8-bit character. In a
// text (inText) each line break (LF, CR LF, or a CR alone as old Mac files
// have it) becomes CR LF, as the editor holds a line break, so that lengths
// are counted as the editor counts them.
Why Decode(std::string_view utf8, bool inText, std::u16string& out) {
  out.clear();
  if (IsPlainText(utf8)) {
    out.resize(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) out[i] = static_cast<unsigned char>(utf8[i]);  // byte b is U+0000 + b
    return {};
  }
  for (size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    char32_t cp = c;
    size_t len = 1;
    if (c >= 0x80) {
      if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
      } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
      } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
      } else {
        return "not UTF-8 text";
      }
      if (i + len > utf8.size()) return "not UTF-8 text";
      cp = c & (0x7F >> len);
      for (size_t k = 1; k < len; ++k) {
        const auto cc = static_cast<unsigned char>(utf8[i + k]);
        if ((cc & 0xC0) != 0x80) return "not UTF-8 text";
        cp = (cp << 6) | (cc & 0x3F);
      }
      if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return "not UTF-8 text";
      }
      if (cp > 0xFF) return Unstorable(cp);
    }
    if (inText && cp == 0) return "a NUL character cannot be stored";
    i += len;
    if (inText && (cp == '\r' || cp == '\n')) {
      if (cp == '\r' && i < utf8.size() && utf8[i] == '\n') ++i;
      out += u"\r\n";
      continue;
    }
    out += static_cast<char16_t>(cp);
  }
  return {};
}

class RowBuilder {
 public:
  explicit RowBuilder(const CPDBDatabase& db) : m_db(db), m_values(db.m_nFieldCount) {}

  // Takes cell (nullptr: the CSV has no column for the field) as field f's value.
  Why Set(WORD f, const std::string* cell) {
    static const std::string kEmpty;
    const std::string& utf8 = cell ? *cell : kEmpty;
    const WORD type = m_db.GetFieldType(f);
    FieldValue& value = m_values[f];
    value.selection = -1;
    const bool plain = IsPlainText(utf8);
    // Most values are plain: their bytes straight from the cell.
    if (cell && plain && PlainValueBytes(m_db, f, utf8, ValueForms::kExport, value.kept)) return {};
    value.kept.clear();
    const FieldType& t = FieldTypeOf(type);
    const bool inText = t.IsText();
    const bool picked = t.HasValue() && !inText && !t.IsNumber();
    // A picked value is read from its UTF-8 as it stands: decoded here only
    // to refuse what is no text at all.
    if (!picked || !plain) {
      if (Why why = Decode(utf8, inText, m_decoded); !why.empty()) return why;
    }
    if (!picked) value.text = CString(m_decoded);
    if (inText || t.IsNumber()) return {};  // checked with the record
    if (picked) {
      // No value is no date and no answer: refused, as add refuses it,
      // rather than stored as today or FALSE.
      if (!cell) return "no column gives its value (" + Expected(type) + ")";
      if (utf8.empty() || !ParseValue(type, utf8, value)) return Expected(type);
      return {};
    }
    if (utf8.empty()) return {};
    return "a field of type " + std::to_string(type) + " holds no values";
  }

  // Checks the record as the editor does (taking the lowest LONG, which
  // export writes) and builds its bytes into record; -1, or the field refused (why says why).
  int Build(std::vector<BYTE>& record, Why& why) {
    const int bad = CheckAndBuildRecord(m_db, m_values, ValueForms::kExport, record);
    if (bad == kRecordTooLarge) {
      why = "the record would be larger than a record can be (64 KB)";
      return m_db.m_nFieldCount - 1;
    }
    if (bad >= 0) why = Refusal(m_db, static_cast<WORD>(bad), m_values[static_cast<size_t>(bad)], ValueForms::kExport);
    return bad;
  }

 private:
  const CPDBDatabase& m_db;
  std::vector<FieldValue> m_values;
  std::u16string m_decoded;
};

bool IsFifo(const char* path) {
  platform::FileInfo info;
  return platform::Device::Current().Fs().Inspect(path, true, &info) == 0 && info.kind == platform::FileKind::kFifo;
}

// Reads standard input, a file opened for reading beside other readers, or a
// FIFO (a named pipe, or a process substitution's /dev/fd/N), read as a
// stream as standard input is.
class Input {
 public:
  bool Open(const char* path, std::string* error) {
    if (std::strcmp(path, "-") == 0) return true;
    if (IsFifo(path)) {
      int err = 0;
      m_name = CString::FromHostName(path);
      m_stream = platform::OpenFifo(path, &err);
      if (m_stream) return true;
      *error = Shown(std::string(path)) + ": " + std::strerror(err);
      return false;
    }
    CFileException e;
    if (!m_file.Open(CString::FromHostName(path), CFile::modeRead, &e)) {
      *error = e.what();
      return false;
    }
    return true;
  }
  size_t Read(char* buf, size_t n) {
    if (m_file.IsOpen()) return m_file.Read(buf, static_cast<UINT>(n));
    if (m_stream) {
      size_t got = 0;
      if (int err = m_stream->Read(buf, n, &got)) throw CFileException(CFileException::genericException, err, m_name);
      return got;
    }
    for (;;) {
      ssize_t got = ::read(STDIN_FILENO, buf, n);
      if (got >= 0) return static_cast<size_t>(got);
      if (errno != EINTR) throw CFileException(CFileException::genericException, errno, u"standard input");
    }
  }
  // The file itself, closed before the database is changed: import may read
  // the database it writes.
  void Close() { m_file.Close(); }

 private:
  CFile m_file;
  std::unique_ptr<platform::ByteStream> m_stream;
  CString m_name;
};

// The records built from the input, in an unnamed file beside the rebuild's
// own temporary file rather than in memory, until the one rebuild takes them.
class Spool {
 public:
  Spool() : m_buffer(kBuffer) {}
  ~Spool() {
    if (!m_file.IsOpen()) return;
    m_file.Abort();
    platform::Device::Current().Fs().Remove(m_file.GetHostPath());
  }
  void Open() {
    platform::Device& dev = platform::Device::Current();
    pdb::CheckDeviceRoot();  // nothing is made in a folder that is then refused
    if (int err = dev.CreateRootDir()) Fault(err, "cannot make the folder " + dev.RootDir());
    const CString path = CString(u"\\TempQuorvaImport-") + CString::FromUtf8(std::to_string(::getpid())) + u".spool";
    CFileException e;
    // Named by the folder: the scratch file's own name means nothing to the user.
    if (!m_file.Open(path, CFile::modeCreate | CFile::modePrivate | CFile::modeReadWrite, &e)) {
      Fault(e.m_lOsError, "cannot make a scratch file in " + dev.RootDir());
    }
    // Nameless from here on: nothing is left behind, whatever ends the import.
    dev.Fs().Remove(m_file.GetHostPath());
  }
  void Write(const BYTE* data, size_t n) {
    m_size += n;
    while (n > 0) {
      const size_t take = std::min(n, kBuffer - m_used);
      std::memcpy(m_buffer.data() + m_used, data, take);
      m_used += take;
      data += take;
      n -= take;
      if (m_used == kBuffer) Flush();
    }
  }
  unsigned long long Size() const { return m_size; }
  // Every record written, in the file.
  CFile& Records() {
    Flush();
    return m_file;
  }

 private:
  static constexpr size_t kBuffer = 1 << 20;
  void Flush() {
    m_file.Write(m_buffer.data(), static_cast<UINT>(m_used));
    m_used = 0;
  }
  [[noreturn]] static void Fault(int err, const std::string& what) {
    throw CFileException::WithMessage(CFileException::genericException, err, CString(),
                                      what + ": " + std::strerror(err));
  }

  CFile m_file;
  std::vector<BYTE> m_buffer;
  size_t m_used = 0;
  unsigned long long m_size = 0;
};

// field: as the CSV or the table names it, escaped for the terminal. Row 0
// is the column names of a source that has them apart from its rows.
std::string RowError(long row, const std::string& field, const Why& why) {
  return (row > 0 ? "row " + std::to_string(row) + ", " : std::string()) + "field " + field + ": " + why;
}

// The CSV's records as rows.
class CsvSource : public RowSource {
 public:
  CsvSource(Input& input, csv::Reader::Limits limits)
      : m_input(input), m_reader([&](char* buf, size_t n) { return m_input.Read(buf, n); }, limits) {}
  Status Next(std::vector<std::string>& cells) override {
    m_status = m_reader.Next(cells);
    switch (m_status) {
      case csv::Reader::Status::kRow: return Status::kRow;
      case csv::Reader::Status::kEnd: return Status::kEnd;
      default: return Status::kBad;
    }
  }
  long Row() const override { return m_reader.Row(); }
  size_t Column() const override { return m_reader.Column(); }
  size_t Count() const override { return m_reader.Count(); }
  std::string Problem() const override {
    switch (m_status) {
      case csv::Reader::Status::kUnclosedQuote: return "a quoted value is not closed";
      case csv::Reader::Status::kFieldTooLong:
        return "longer than any field can be (more than " + std::to_string(kMaxValueBytes) + " bytes)";
      case csv::Reader::Status::kRowTooLong:
        return "the row is longer than any record can be (more than " + std::to_string(kMaxRowBytes) + " bytes)";
      default: return "text follows a closing quote";
    }
  }
  void Close() override { m_input.Close(); }

 private:
  Input& m_input;
  csv::Reader m_reader;
  csv::Reader::Status m_status = csv::Reader::Status::kEnd;
};

}  // namespace

namespace {

bool EndsWith(std::string_view name, std::string_view end) {
  return name.size() > end.size() && name.substr(name.size() - end.size()) == end;
}

}  // namespace

int Import(int argc, char** argv) {
  bool noHeader = false;
  const char* table = nullptr;
  const char* formatText = nullptr;
  if (int rc = ReadOptions(argc, argv, {{"--no-header", &noHeader}, {"--table", nullptr, &table}, {"--format", nullptr, &formatText}})) {
    return rc;
  }
  const bool header = !noHeader;
  if (argc != 2) {
    return Usage(argc < 1   ? "missing FILE"
                 : argc < 2 ? "missing INPUT (- for standard input) or SOURCE.db"
                            : "one FILE and one INPUT or SOURCE.db only");
  }
  // What export wrote, by its name when --format does not say.
  std::string format = formatText ? formatText : EndsWith(argv[1], ".tsv") ? "tsv" : EndsWith(argv[1], ".jsonl") ? "jsonl" : "csv";
  if (format != "csv" && format != "tsv" && format != "jsonl") {
    return Usage("unknown format \"" + Shown(format) + "\" (csv, tsv or jsonl; an SQLite SOURCE.db is found by its content)");
  }
  if (format == "jsonl" && noHeader) return Usage("--no-header is for a CSV or TSV; JSON Lines name their fields");
  // A stream is only ever a text: peeking at it would take its first bytes.
  const bool stream = std::strcmp(argv[1], "-") == 0 || IsFifo(argv[1]);
  if (table || (!stream && IsSqliteFile(argv[1]))) {
    if (!header) return Usage("--no-header is for a CSV or TSV; an SQLite table names its columns");
    if (formatText) return Usage("--format is for a text INPUT; " + ShownFile(argv[1]) + " is read as SQLite");
    CPDBDatabase db;
    if (int rc = OpenTable(db, argv[0], false)) return rc;
    return ImportSqlite(db, argv[1], table);
  }
  CPDBDatabase db;
  if (int rc = OpenTable(db, argv[0], false)) return rc;
  db.ReleaseFile();  // a FIFO's open waits for its writer: hold nothing meanwhile
  Input input;
  std::string error;
  if (!input.Open(argv[1], &error)) return Fail("cannot open " + error);
  if (format != "csv") {
    auto read = [&](char* buf, size_t n) { return input.Read(buf, n); };
    auto close = [&] { input.Close(); };
    std::unique_ptr<RowSource> source = format == "tsv" ? TsvRows(read, close) : JsonlRows(read, close);
    return AppendRows(db, *source, header);
  }
  // No value can be longer, no record's values together, and a row of more
  // values than the table has fields is refused however many it holds.
  CsvSource source(input, {kMaxValueBytes, kMaxRowBytes, db.m_nFieldCount});
  return AppendRows(db, source, header);
}

namespace {

struct FieldShape {
  WORD type, size, scale;
  CString name;
  bool operator==(const FieldShape&) const = default;
};

std::vector<FieldShape> ShapeOf(const CPDBDatabase& db) {
  std::vector<FieldShape> shape;
  for (WORD f = 0; f < db.m_nFieldCount; ++f) {
    shape.push_back({db.GetFieldType(f), db.GetFieldSize(f), db.GetFieldScale(f), db.GetFieldName(f)});
  }
  return shape;
}

}  // namespace

int AppendRows(CPDBDatabase& db, RowSource& reader, bool header) {
  const WORD fields = db.m_nFieldCount;
  const std::string path = db.GetHostPath();
  const std::vector<FieldShape> shape = ShapeOf(db);
  // The input is read and checked with the file let go: a slow producer
  // keeps nobody else from reading or changing the database meanwhile.
  db.ReleaseFile();
  std::vector<std::string> cells;
  std::vector<std::string> columnNames;  // as the CSV names them
  std::vector<int> columnOfField(fields, -1);
  // The CSV's columns and what to call each in a message.
  auto columnName = [&](size_t c) {
    if (c < columnNames.size()) return Shown(columnNames[c]);
    return header || c >= fields ? std::to_string(c + 1) : Shown(db.GetFieldName(static_cast<WORD>(c)));
  };
  auto readerError = [&](RowSource::Status) {
    return Fail(RowError(reader.Row(), columnName(reader.Column()), reader.Problem()));
  };

  Spool spool;
  std::vector<DWORD> ends;
  try {
    spool.Open();
    size_t columns = fields;
    if (header) {
      RowSource::Status status = reader.Next(cells);
      if (status == RowSource::Status::kEnd) return Fail("the input is empty: no header row, no rows");
      if (status != RowSource::Status::kRow) return readerError(status);
      columnNames = cells;
      columns = std::max(cells.size(), reader.Count());
      std::u16string name;
      for (size_t c = 0; c < cells.size(); ++c) {
        const bool decoded = Decode(cells[c], false, name).empty();
        int match = -1;
        bool taken = false;
        // The name as the table spells it first, then in any letter case,
        // as create refuses two names that differ only in case.
        const CString wanted(name);
        for (int pass = 0; decoded && pass < 2 && match < 0; ++pass) {
          for (WORD f = 0; f < fields && match < 0; ++f) {
            const CString& field = db.GetFieldName(f);
            if (pass == 0 ? field != wanted : field.CompareNoCase(wanted) != 0) continue;
            if (columnOfField[f] < 0) {
              match = f;
            } else {
              taken = true;
            }
          }
        }
        if (match < 0) {
          return Fail(RowError(reader.Row(), Shown(decoded ? CString(name) : CString::FromUtf8(cells[c])),
                               taken ? "named twice" : "no such field in the table"));
        }
        columnOfField[static_cast<size_t>(match)] = static_cast<int>(c);
      }
    } else {
      for (WORD f = 0; f < fields; ++f) columnOfField[f] = f;
    }

    RowBuilder row(db);
    std::vector<BYTE> record;
    const size_t room = size_t{pdb::kMaxRecordsBeforeAppend} + 1 - std::min<size_t>(db.GetRecordCount(), 64001);
    bool any = header;
    for (;;) {
      RowSource::Status status = reader.Next(cells);
      if (status == RowSource::Status::kEnd) break;
      if (status != RowSource::Status::kRow) return readerError(status);
      any = true;
      const long n = reader.Row();
      const size_t values = std::max(cells.size(), reader.Count());
      if (values != columns) {
        const size_t at = std::min(values, columns);
        const std::string count =
            " (the row has " + std::to_string(values) + " values, " + std::to_string(columns) + " expected)";
        return Fail(RowError(n, columnName(at), (values < columns ? "missing" : "one value too many") + count));
      }
      if (ends.size() == room) {
        return Fail("row " + std::to_string(n) + ": the table is full (it holds at most " +
                    std::to_string(size_t{pdb::kMaxRecordsBeforeAppend} + 1) + " records)");
      }
      for (WORD f = 0; f < fields; ++f) {
        const int c = columnOfField[f];
        Why why = row.Set(f, c < 0 ? nullptr : &cells[static_cast<size_t>(c)]);
        if (!why.empty()) return Fail(RowError(n, Shown(db.GetFieldName(f)), why));
      }
      Why why;
      const int bad = row.Build(record, why);
      if (bad >= 0) return Fail(RowError(n, Shown(db.GetFieldName(static_cast<WORD>(bad))), why));
      if (spool.Size() + record.size() > 0xFFFFFFFFULL) {  // file offsets are 32-bit
        return Fail("row " + std::to_string(n) + ": the records would make the file larger than its offsets reach");
      }
      spool.Write(record.data(), record.size());
      ends.push_back(static_cast<DWORD>(spool.Size()));
    }
    if (!any) return Fail("the input is empty: no rows");
    reader.Close();
    if (ends.empty()) return kOk;

    // Only now the database, for the one rebuild that adds every row.
    CPDBDatabase target;
    if (int rc = OpenTable(target, path.c_str(), true)) return rc;
    if (ShapeOf(target) != shape) {
      return Fail(Shown(CString::FromHostName(path.c_str())) +
                  ": its fields changed while the input was read; nothing was added");
    }
    if (size_t{target.GetRecordCount()} + ends.size() > size_t{pdb::kMaxRecordsBeforeAppend} + 1) {
      return Fail("the table is full: it holds " + std::to_string(target.GetRecordCount()) + " records now, and " +
                  std::to_string(ends.size()) + " more would pass its limit of " +
                  std::to_string(size_t{pdb::kMaxRecordsBeforeAppend} + 1) + "; nothing was added");
    }
    if (!target.AppendRecords(spool.Records(), ends.data(), static_cast<WORD>(ends.size()))) {
      return RefusedChange(target, "the records could not be added");
    }
    // Done; perhaps with a word on what the next open finishes.
    if (!target.GetChangeNote().empty()) Fail(target.GetChangeNote());
  } catch (const CFileException& e) {
    return Fail(std::string("failed: ") + e.what());
  }
  return kOk;
}

}  // namespace cli

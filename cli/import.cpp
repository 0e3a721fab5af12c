// quorva import [--no-header] FILE CSV: appends every CSV row as a record,
// each value checked as the record editor checks it, all rows in one rebuild
// of the file or none at all.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "cli/cli_internal.h"
#include "cli/csv.h"
#include "cli/import_rows.h"
#include "cli/values.h"
#include "engine/coding.h"
#include "engine/record_builder.h"

namespace cli {
namespace {

// Why a value was refused; empty when it was not.
using Why = std::string;

// UTF-8 bytes as device text, one code unit per stored 8-bit character. In a
// text (inText) each line break (LF, CR LF, or a CR alone as old Mac files
// have it) becomes CR LF, as the editor holds a line break, so that lengths
// are counted as the editor counts them.
Why Decode(std::string_view utf8, bool inText, std::u16string& out) {
  out.clear();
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
    value.kept.clear();
    const bool inText = type == PDB_TEXT || type == PDB_NUMERIC;
    if (Why why = Decode(utf8, inText, m_decoded); !why.empty()) return why;
    value.text = CString(m_decoded);
    switch (type) {
      case PDB_TEXT:
      case PDB_NUMERIC: return {};
      case PDB_BOOLEAN:
      case PDB_DATE:
      case PDB_TIME:
      case PDB_TIMESTAMP: {
        // No value is no date and no answer: refused, as add refuses it,
        // rather than stored as today or FALSE.
        if (!cell) return "no column gives its value (" + Expected(type) + ")";
        if (utf8.empty()) return Expected(type);
        // Every form export writes, a date no calendar knows included.
        std::optional<FieldValue> parsed = ParseValue(type, utf8, ValueForms::kExport);
        if (!parsed) return Expected(type);
        value = *parsed;
        return {};
      }
      default:
        if (IsNumberType(type)) return {};  // checked with the record
        if (utf8.empty()) return {};
        return "a field of type " + std::to_string(type) + " holds no values";
    }
  }

  // Checks the record as the editor does (taking every form export writes)
  // and builds its bytes into record; -1, or the field refused (why says why).
  int Build(std::vector<BYTE>& record, Why& why) {
    const int bad = ValidateRecord(m_db, m_values, ValueForms::kExport);
    if (bad >= 0) {
      const auto f = static_cast<WORD>(bad);
      why = Refusal(m_db, f, m_values[f], ValueForms::kExport);
      return bad;
    }
    std::optional<std::vector<BYTE>> built = BuildRecord(m_db, m_values);
    if (!built) {
      why = "the record would be larger than a record can be (64 KB)";
      return m_db.m_nFieldCount - 1;
    }
    record = std::move(*built);
    return -1;
  }

 private:
  const CPDBDatabase& m_db;
  std::vector<FieldValue> m_values;
  std::u16string m_decoded;
};

// Reads standard input, or a file opened for reading beside other readers.
class Input {
 public:
  bool Open(const char* path, std::string* error) {
    if (std::strcmp(path, "-") == 0) return true;
    CFileException e;
    if (!m_file.Open(CString::FromHostName(path), CFile::modeRead, &e)) {
      *error = e.what();
      return false;
    }
    return true;
  }
  // The CSV's length when known (a file), else 0.
  size_t Length() { return m_file.IsOpen() ? static_cast<size_t>(m_file.GetLength()) : 0; }
  size_t Read(char* buf, size_t n) {
    if (m_file.IsOpen()) return m_file.Read(buf, static_cast<UINT>(n));
    for (;;) {
      ssize_t got = ::read(STDIN_FILENO, buf, n);
      if (got >= 0) return static_cast<size_t>(got);
      if (errno != EINTR) throw CFileException(CFileException::genericException, errno, u"standard input");
    }
  }

 private:
  CFile m_file;
};

// field: as the CSV or the table names it, escaped for the terminal. Row 0
// is the column names of a source that has them apart from its rows.
std::string RowError(long row, const std::string& field, const Why& why) {
  return (row > 0 ? "row " + std::to_string(row) + ", " : std::string()) + "field " + field + ": " + why;
}

// The CSV's records as rows.
class CsvSource : public RowSource {
 public:
  explicit CsvSource(Input& input) : m_input(input), m_reader([&](char* buf, size_t n) { return m_input.Read(buf, n); }) {}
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
  std::string Problem() const override {
    return m_status == csv::Reader::Status::kUnclosedQuote ? "a quoted value is not closed"
                                                            : "text follows a closing quote";
  }
  size_t Length() override { return m_input.Length(); }

 private:
  Input& m_input;
  csv::Reader m_reader;
  csv::Reader::Status m_status = csv::Reader::Status::kEnd;
};

}  // namespace

int Import(int argc, char** argv) {
  bool noHeader = false;
  const char* table = nullptr;
  if (int rc = ReadOptions(argc, argv, {{"--no-header", &noHeader}, {"--table", nullptr, &table}})) return rc;
  const bool header = !noHeader;
  if (argc != 2) {
    return Usage(argc < 1   ? "missing FILE"
                 : argc < 2 ? "missing CSV (- for standard input) or SOURCE.db"
                            : "one FILE and one CSV or SOURCE.db only");
  }
  if (table || IsSqliteFile(argv[1])) {
    if (!header) return Usage("--no-header is for a CSV; an SQLite table names its columns");
    CPDBDatabase db;
    if (int rc = OpenTable(db, argv[0], true)) return rc;
    return ImportSqlite(db, argv[1], table);
  }
  CPDBDatabase db;
  if (int rc = OpenTable(db, argv[0], true)) return rc;
  Input input;
  std::string error;
  if (!input.Open(argv[1], &error)) return Fail("cannot open " + error);
  CsvSource source(input);
  return AppendRows(db, source, header);
}

int AppendRows(CPDBDatabase& db, RowSource& reader, bool header) {
  const WORD fields = db.m_nFieldCount;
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

  std::vector<BYTE> data;
  std::vector<DWORD> ends;
  try {
    size_t columns = fields;
    if (header) {
      RowSource::Status status = reader.Next(cells);
      if (status == RowSource::Status::kEnd) return kOk;  // no header, no rows
      if (status != RowSource::Status::kRow) return readerError(status);
      columnNames = cells;
      columns = cells.size();
      std::u16string name;
      for (size_t c = 0; c < columns; ++c) {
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

    // The records take about as many bytes as their CSV: one allocation, not
    // a series of doublings, holds them.
    data.reserve(std::min<size_t>(reader.Length(), 0xFFFFFFFFULL));
    RowBuilder row(db);
    std::vector<BYTE> record;
    const size_t room = size_t{pdb::kMaxRecordsBeforeAppend} + 1 - std::min<size_t>(db.GetRecordCount(), 64001);
    for (;;) {
      RowSource::Status status = reader.Next(cells);
      if (status == RowSource::Status::kEnd) break;
      if (status != RowSource::Status::kRow) return readerError(status);
      const long n = reader.Row();
      if (cells.size() != columns) {
        const size_t at = std::min(cells.size(), columns);
        const std::string count =
            " (the row has " + std::to_string(cells.size()) + " values, " + std::to_string(columns) + " expected)";
        return Fail(RowError(n, columnName(at), (cells.size() < columns ? "missing" : "one value too many") + count));
      }
      for (WORD f = 0; f < fields; ++f) {
        const int c = columnOfField[f];
        Why why = row.Set(f, c < 0 ? nullptr : &cells[static_cast<size_t>(c)]);
        if (!why.empty()) return Fail(RowError(n, Shown(db.GetFieldName(f)), why));
      }
      Why why;
      const int bad = row.Build(record, why);
      if (bad >= 0) return Fail(RowError(n, Shown(db.GetFieldName(static_cast<WORD>(bad))), why));
      if (ends.size() == room) {
        return Fail("row " + std::to_string(n) + ": the table is full (it holds at most " +
                    std::to_string(size_t{pdb::kMaxRecordsBeforeAppend} + 1) + " records)");
      }
      if (data.size() + record.size() > 0xFFFFFFFFULL) {  // file offsets are 32-bit
        return Fail("row " + std::to_string(n) + ": the records would make the file larger than its offsets reach");
      }
      data.insert(data.end(), record.begin(), record.end());
      ends.push_back(static_cast<DWORD>(data.size()));
    }
    if (ends.empty()) return kOk;
    if (!db.AppendRecords(data.data(), ends.data(), static_cast<WORD>(ends.size()))) {
      return Fail("the records could not be added: " + ChangeRefusal(db));
    }
    // Done; perhaps with a word on what the next open finishes.
    if (!db.GetChangeNote().empty()) Fail(db.GetChangeNote());
  } catch (const CFileException& e) {
    return Fail(std::string("failed: ") + e.what());
  }
  return kOk;
}

}  // namespace cli

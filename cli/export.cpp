// quorva export [--format F] [--output OUT] FILE: every record as a CSV row
// whose values read back (quorva import) to the same bytes, or as TSV, JSON
// Lines or an SQLite table.
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "cli/cli_internal.h"
#include "cli/csv.h"
#include "cli/json.h"
#include "cli/stored_value.h"
#include "engine/pdb_database.h"
#include "platform/core/device.h"
#include "platform/core/numbers.h"

namespace cli {
namespace {

constexpr size_t kFlushAt = 1 << 16;

// Where the rows go: standard output, or a file created through the device's
// file system. Every write is checked; Write raises CFileException.
class Output {
 public:
  bool OpenFile(const std::string& path, std::string* error) {
    CFileException e;
    if (!m_file.Open(CString::FromHostName(path), CFile::modeCreate | CFile::modeReadWrite, &e)) {
      *error = e.what();
      return false;
    }
    m_path = path;
    return true;
  }
  void Write(const std::string& rows) {
    if (m_file.IsOpen()) {
      try {
        m_file.Write(rows.data(), static_cast<UINT>(rows.size()));
      } catch (const CFileException& e) {
        m_failed = true;
        throw;
      }
      return;
    }
    // A terminal is shown the stored control characters, not steered by them.
    std::string shown;
    if (m_terminal) AppendControlsEscaped(shown, rows, true);
    const std::string& bytes = m_terminal ? shown : rows;
    for (size_t done = 0; done < bytes.size();) {
      ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        const int error = n < 0 ? errno : EIO;
        m_failed = true;
        throw CFileException::WithMessage(CFileException::genericException, error, u"", std::strerror(error));
      }
      done += static_cast<size_t>(n);
    }
  }
  void Close() {
    if (!m_file.IsOpen()) return;
    m_failed = true;  // what Close raises is the file's last write
    m_file.Close();
    m_failed = false;
  }
  // Whether what was raised came from writing the rows out.
  bool Failed() const { return m_failed; }
  // After a failure: no half-written CSV is left behind.
  void Discard() {
    if (!m_file.IsOpen()) return;
    m_file.Abort();
    platform::Device::Current().Fs().Remove(m_path);
  }

 private:
  CFile m_file;
  std::string m_path;
  const bool m_terminal = OutputIsTerminal();
  bool m_failed = false;
};

void AppendNumber(std::string& out, auto value) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, end);
}

// Writes d with the fewest digits from which the record builder's reading
// (wcstod) gives d back; "inf", "-inf", "nan" and "-nan" for the rest.
void AppendDouble(std::string& out, double d) { AppendNumber(out, d); }

// The builder reads a FLOAT as a double and narrows it, so the shortest text
// of the float must survive that double rounding; where it would not, more
// digits are written (17 always identify the value exactly).
void AppendFloat(std::string& out, float x) {
  char buf[48];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x);
  if (std::isfinite(x)) {
    for (int precision = 9; precision <= 17; ++precision) {
      const float back = static_cast<float>(platform::WcsToD(CString::FromUtf8(std::string_view(buf, end - buf))));
      if (std::memcmp(&back, &x, sizeof x) == 0) break;
      end = std::to_chars(buf, buf + sizeof buf, static_cast<double>(x), std::chars_format::general, precision).ptr;
    }
  }
  out.append(buf, end);
}

void AppendDigits(std::string& out, unsigned v, int width) {
  char buf[12];
  int n = 0;
  do {
    buf[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  for (int i = n; i < width; ++i) out += '0';
  while (n) out += buf[--n];
}

// yyyy-mm-dd
void AppendDate(std::string& out, unsigned year, unsigned month, unsigned day) {
  AppendDigits(out, year, 4);
  out += '-';
  AppendDigits(out, month, 2);
  out += '-';
  AppendDigits(out, day, 2);
}

// hh:mm
void AppendTime(std::string& out, unsigned hour, unsigned minute) {
  AppendDigits(out, hour, 2);
  out += ':';
  AppendDigits(out, minute, 2);
}

// The 8-bit text at the current position, up to its NUL or the file's end.
void ReadLatin1(CPDBDatabase& db, std::string& text) {
  text.clear();
  char chunk[64];
  for (;;) {
    const UINT got = db.Read(chunk, sizeof chunk);
    const void* nul = std::memchr(chunk, 0, got);
    if (nul) {
      text.append(chunk, static_cast<size_t>(static_cast<const char*>(nul) - chunk));
      return;
    }
    text.append(chunk, got);
    if (got < sizeof chunk) return;
  }
}

// The value's text; a text's characters quoted for CSV (csv) or as stored.
void AppendValue(CPDBDatabase& db, DWORD record, WORD f, WORD type, std::string& out, std::string& scratch,
                 bool csv) {
  if (type < PDB_TEXT || type > PDB_BYTE) return;  // the display has no form for it
  db.Seek(db.GetFieldPosition(record, f), CFile::begin);
  switch (type) {
    case PDB_TEXT:
    case PDB_NUMERIC:
      ReadLatin1(db, scratch);
      if (csv) {
        csv::AppendLatin1Field(out, scratch);
      } else {
        out += scratch;
      }
      break;
    case PDB_DOUBLE: AppendDouble(out, db.ReadDouble()); break;
    case PDB_FLOAT: AppendFloat(out, db.ReadFloat()); break;
    case PDB_LONG: AppendNumber(out, static_cast<long>(db.ReadLong())); break;
    case PDB_ULONG: AppendNumber(out, static_cast<unsigned long>(static_cast<DWORD>(db.ReadLong()))); break;
    case PDB_SMALLINT: AppendNumber(out, static_cast<int>(static_cast<int16_t>(db.ReadWord()))); break;
    case PDB_USHORT: AppendNumber(out, static_cast<unsigned>(db.ReadWord())); break;
    case PDB_CHAR:
    case PDB_BYTE:
    case PDB_BOOLEAN: {
      BYTE b = 0;
      db.Read(&b, 1);
      if (type == PDB_BOOLEAN) {
        out += b ? "TRUE" : "FALSE";
      } else {
        AppendNumber(out, type == PDB_CHAR ? static_cast<int>(static_cast<int8_t>(b)) : static_cast<int>(b));
      }
      break;
    }
    case PDB_DATE: {
      PDBDate d;
      db.ReadDate(d);
      AppendDate(out, d.year, d.month, d.day);
      break;
    }
    case PDB_TIME: {
      BYTE t[2];
      db.ReadTime(t);
      AppendTime(out, t[0], t[1]);
      break;
    }
    case PDB_TIMESTAMP: {
      SYSTEMTIME st;
      db.ReadTimestamp(st);
      AppendDate(out, st.wYear, st.wMonth, st.wDay);
      out += 'T';
      AppendTime(out, st.wHour, st.wMinute);
      out += ':';
      AppendDigits(out, st.wSecond, 2);
      break;
    }
    default: break;
  }
}

void ExportRows(CPDBDatabase& db, Output& output) {
  const WORD fields = db.m_nFieldCount;
  std::vector<WORD> types(fields);
  std::string out, scratch;
  out.reserve(kFlushAt + 4096);
  for (WORD f = 0; f < fields; ++f) {
    types[f] = db.GetFieldType(f);
    if (f) out += ',';
    csv::AppendLatin1Field(out, db.GetFieldName(f).ToLatin1());
  }
  out += "\r\n";
  const WORD count = db.GetRecordCount();
  for (WORD r = 0; r < count; ++r) {
    const DWORD offset = db.GetRecordOffset(r);
    const size_t rowStart = out.size();
    for (WORD f = 0; f < fields; ++f) {
      if (f) out += ',';
      AppendValue(db, offset, f, types[f], out, scratch, true);
    }
    // A lone empty field would make an empty line, which some readers skip.
    if (out.size() == rowStart && fields == 1) out += "\"\"";
    out += "\r\n";
    if (out.size() >= kFlushAt) {
      output.Write(out);
      out.clear();
    }
  }
  output.Write(out);
}

}  // namespace

ValueKind KindOf(WORD type) {
  switch (type) {
    case PDB_TEXT:
    case PDB_NUMERIC: return ValueKind::kText;
    case PDB_DOUBLE:
    case PDB_FLOAT: return ValueKind::kReal;
    case PDB_LONG:
    case PDB_ULONG:
    case PDB_SMALLINT:
    case PDB_USHORT:
    case PDB_CHAR:
    case PDB_BYTE: return ValueKind::kInteger;
    case PDB_BOOLEAN: return ValueKind::kBoolean;
    case PDB_DATE:
    case PDB_TIME:
    case PDB_TIMESTAMP: return ValueKind::kIsoText;
    default: return ValueKind::kNone;
  }
}

void AppendStoredValue(CPDBDatabase& db, DWORD record, WORD f, WORD type, std::string& out, std::string& scratch) {
  AppendValue(db, record, f, type, out, scratch, false);
}

int Export(int argc, char** argv) {
  const char* outPath = nullptr;
  const char* formatText = "csv";
  bool force = false;
  if (int rc = ReadOptions(argc, argv,
                           {{"--force", &force}, {"--output", nullptr, &outPath}, {"--format", nullptr, &formatText}})) {
    return rc;
  }
  const std::string format = formatText;
  if (format != "csv" && format != "tsv" && format != "jsonl" && format != "sqlite") {
    return Usage("unknown format \"" + Shown(format) + "\" (csv, tsv, jsonl or sqlite)");
  }
  if (argc != 1) return Usage(argc < 1 ? "missing FILE" : "one FILE only");
  if (format == "sqlite" && !outPath) return Usage("--format sqlite writes to a file: give --output OUT.db");
  CPDBDatabase db;
  if (int rc = OpenTable(db, argv[0], false)) return rc;
  if (format == "sqlite") return ExportSqlite(db, outPath, force);
  Output output;
  std::string error;
  if (outPath && !output.OpenFile(outPath, &error)) return Fail("cannot create " + error);
  try {
    if (format == "csv") {
      ExportRows(db, output);
    } else {
      RecordWriter writer(db, format == "tsv" ? RecordWriter::Format::kTsv : RecordWriter::Format::kJsonl);
      std::string out;
      writer.AppendHeader(out);
      for (WORD r = 0; r < db.GetRecordCount(); ++r) {
        writer.AppendRecord(out, db.GetRecordOffset(r));
        if (out.size() >= kFlushAt) {
          output.Write(out);
          out.clear();
        }
      }
      output.Write(out);
    }
    output.Close();
  } catch (const CFileException& e) {
    output.Discard();
    return Fail(std::string(output.Failed() ? "cannot write the output: " : "failed: ") + e.what());
  }
  return kOk;
}

}  // namespace cli

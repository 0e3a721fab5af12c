// quorva export [--format F] [--output OUT] FILE: every record as a CSV row
// whose values read back (quorva import) to the same bytes, or as TSV, JSON
// Lines or an SQLite table.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/cli_internal.h"
#include "cli/csv.h"
#include "cli/json.h"
#include "cli/stored_value.h"
#include "engine/pdb_database.h"
#include "platform/core/device.h"
#include "sqlite/sqlite_export.h"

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
  void Write(const std::string& bytes) {
    if (m_file.IsOpen()) {
      m_file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
      return;
    }
    for (size_t done = 0; done < bytes.size();) {
      ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw CFileException(CFileException::genericException, n < 0 ? errno : EIO, u"standard output");
      done += static_cast<size_t>(n);
    }
  }
  void Close() {
    if (m_file.IsOpen()) m_file.Close();
  }
  // After a failure: no half-written CSV is left behind.
  void Discard() {
    if (!m_file.IsOpen()) return;
    m_file.Abort();
    platform::Device::Current().Fs().Remove(m_path);
  }

 private:
  CFile m_file;
  std::string m_path;
};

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
      if (KindOf(types[f]) == ValueKind::kText) {
        ReadStoredText(db, offset, f, scratch);
        csv::AppendLatin1Field(out, scratch);
      } else {
        AppendStoredValue(db, offset, f, types[f], out, scratch);
      }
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

int Export(int argc, char** argv) {
  const char* outPath = nullptr;
  std::string format = "csv";
  bool force = false;
  for (; argc >= 1 && std::strncmp(argv[0], "--", 2) == 0; --argc, ++argv) {
    const std::string option = argv[0];
    if (option == "--force") {
      force = true;
      continue;
    }
    if ((option != "--output" && option != "--format") || argc < 2) {
      return Usage(option == "--output"   ? "--output takes a file name"
                   : option == "--format" ? "--format takes csv, tsv, jsonl or sqlite"
                                          : "unknown option \"" + Shown(option) + "\"");
    }
    if (option == "--output") {
      outPath = argv[1];
    } else {
      format = argv[1];
    }
    --argc;
    ++argv;
  }
  if (format != "csv" && format != "tsv" && format != "jsonl" && format != "sqlite") {
    return Usage("unknown format \"" + Shown(format) + "\" (csv, tsv, jsonl or sqlite)");
  }
  if (argc != 1) return Usage(argc < 1 ? "missing FILE" : "one FILE only");
  if (format == "sqlite" && !outPath) return Usage("--format sqlite writes to a file: give --output OUT.db");
  CPDBDatabase db;
  if (int rc = OpenTable(db, argv[0], false)) return rc;
  if (format == "sqlite") {
    std::string message;
    return qsql::ExportTable(db, outPath, force, &message) ? kOk : Fail("quorva: export: " + message);
  }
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
    return Fail(std::string("failed: ") + e.what());
  }
  return kOk;
}

}  // namespace cli

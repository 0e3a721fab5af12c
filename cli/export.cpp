// quorva export [--format F] [--output OUT] FILE: every record as a CSV row
// whose values read back (quorva import) to the same bytes, or as TSV, JSON
// Lines or an SQLite table.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/cli_internal.h"
#include "engine/pdb_database.h"
#include "platform/core/device.h"
#include "platform/core/fifo.h"
#include "platform/core/process.h"
#include "sqlite/sqlite_export.h"
#include "values/csv.h"
#include "values/json.h"
#include "values/stored_value.h"

namespace cli {
namespace {

constexpr size_t kFlushAt = 1 << 16;

// Where the rows go: standard output, or a file written through the device's
// file system. A plain file (or a new one) is written beside its target and
// renamed over it only when whole and flushed, so a failure leaves the old
// file as it was; a FIFO or a device, and the file standard output already
// is, are written directly. Every write is
// checked; Write raises CFileException.
class Output {
 public:
  bool OpenFile(const std::string& path, std::string* error) {
    platform::FileSystem& fs = platform::Device::Current().Fs();
    platform::FileInfo info;
    const int found = fs.Inspect(path, true, &info);
    // The file standard output is already (/dev/stdout, /proc/self/fd/1, or
    // its own name) is written through it: replaced, it would lose what the
    // shell's ">>" meant to keep.
    if (found == 0 && IsStandardOutput(info.id)) return true;
    if (found == 0 && info.kind != platform::FileKind::kFile) return OpenDirect(path, error);
    // Through a link, the file it leads to is replaced, in its own folder.
    std::string target = path;
    if (found == 0) fs.FullPath(path, &target);
    m_target = target;
    m_path = target + ".quorva-new";
    CFileException e;
    bool made = m_file.Open(CString::FromHostName(m_path), CFile::modeCreateNew | CFile::modeReadWrite, &e);
    // One left by an export cut short (or planted) goes: removing it removes
    // a link, never what it leads to.
    if (!made && e.m_lOsError == EEXIST && fs.Remove(m_path) == 0) {
      made = m_file.Open(CString::FromHostName(m_path), CFile::modeCreateNew | CFile::modeReadWrite, &e);
    }
    if (!made) {
      // The reason, without the name of the file the output is made in first.
      std::string why = e.what();
      if (const size_t at = why.find(".quorva-new: "); at != std::string::npos) why.erase(0, at + 13);
      *error = path + ": " + why;
      return false;
    }
    if (found == 0) {
      try {
        m_file.SetPermissions(info.permissions);  // who may read the old file may read the new
      } catch (const CFileException& pe) {
        Discard();
        *error = pe.what();
        return false;
      }
    }
    return true;
  }
  void Write(const std::string& rows) {
    if (m_sink) {
      if (int err = m_sink->Write(rows.data(), rows.size())) {
        m_failed = true;
        throw CFileException::FromOsError(err, CString::FromHostName(m_sinkPath), m_sinkPath);
      }
      return;
    }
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
        throw CFileException::WithMessage(CFileException::genericException, error, u"", platform::ErrorText(error));
      }
      done += static_cast<size_t>(n);
    }
  }
  // The whole output in place: flushed, then renamed over the target.
  void Close() {
    m_sink.reset();
    if (!m_file.IsOpen()) return;
    m_failed = true;  // what Flush and Close raise is the file's last write
    m_file.Flush();
    m_file.Close();
    m_failed = false;
    platform::FileSystem& fs = platform::Device::Current().Fs();
    if (int err = fs.Rename(m_path, m_target)) {
      fs.Remove(m_path);
      throw CFileException::FromOsError(err, CString::FromHostName(m_target), m_target);
    }
    m_path.clear();
    fs.SyncFolderOf(m_target);  // the rename is done; this makes it durable sooner
  }
  // Whether what was raised came from writing the rows out.
  bool Failed() const { return m_failed; }
  // After a failure: the temporary file goes, the old output stays.
  void Discard() {
    m_sink.reset();
    m_file.Abort();
    if (!m_target.empty() && !m_path.empty()) platform::Device::Current().Fs().Remove(m_path);
  }

 private:
  bool OpenDirect(const std::string& path, std::string* error) {
    int err = 0;
    m_sink = platform::OpenSink(path, &err);
    if (!m_sink) {
      *error = path + ": " + platform::ErrorText(err);
      return false;
    }
    m_sinkPath = path;
    return true;
  }

  static bool IsStandardOutput(const platform::FileId& id) {
    struct stat st {};
    return ::fstat(STDOUT_FILENO, &st) == 0 && id.device == static_cast<uint64_t>(st.st_dev) &&
           id.inode == static_cast<uint64_t>(st.st_ino);
  }

  std::unique_ptr<platform::ByteSink> m_sink;  // a FIFO or a device, written directly
  std::string m_sinkPath;
  CFile m_file;
  std::string m_target;  // "" when written directly
  std::string m_path;    // the file written
  const bool m_terminal = OutputIsTerminal();
  bool m_failed = false;
};

void ExportRows(CPDBDatabase& db, Output& output) {
  const WORD fields = db.m_nFieldCount;
  std::vector<WORD> types(fields);
  std::vector<ValueKind> kinds(fields);
  std::string out;
  out.reserve(kFlushAt + 4096);
  for (WORD f = 0; f < fields; ++f) {
    types[f] = db.GetFieldType(f);
    kinds[f] = KindOf(types[f]);
    if (f) out += ',';
    csv::AppendLatin1Field(out, db.GetFieldName(f).ToLatin1());
  }
  out += "\r\n";
  const WORD count = db.GetRecordCount();
  std::vector<BYTE> record;
  for (WORD r = 0; r < count; ++r) {
    db.ReadRecordBytes(r, record);
    const BYTE* end = record.data() + record.size();
    const size_t rowStart = out.size();
    for (WORD f = 0; f < fields; ++f) {
      if (f) out += ',';
      const BYTE* value = FieldValueIn(record.data(), end, f);
      if (kinds[f] == ValueKind::kText) {
        csv::AppendLatin1Field(out, StoredText(value, end));
      } else {
        AppendValueBytes(value, end, types[f], out);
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
  db.ConfirmUnchanged();
  output.Write(out);
}

}  // namespace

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
  if (format == "sqlite") {
    std::string message;
    return qsql::ExportTable(db, outPath, force, &message) ? kOk : Fail("quorva: export: " + message);
  }
  Output output;
  std::string error;
  platform::FileInfo info;
  if (outPath && platform::Device::Current().Fs().Inspect(outPath, true, &info) == 0 &&
      info.id == db.GetIdentity()) {
    return Fail("cannot create " + ShownFile(outPath) + ": it is the database being exported");
  }
  if (outPath && !output.OpenFile(outPath, &error)) return Fail("cannot create " + error);
  try {
    if (format == "csv") {
      ExportRows(db, output);
    } else {
      RecordWriter writer(db, format == "tsv" ? RecordWriter::Format::kTsv : RecordWriter::Format::kJsonl);
      std::string out;
      writer.AppendHeader(out);
      for (WORD r = 0; r < db.GetRecordCount(); ++r) {
        writer.AppendRecord(out, r);
        if (out.size() >= kFlushAt) {
          output.Write(out);
          out.clear();
        }
      }
      db.ConfirmUnchanged();
      output.Write(out);
    }
    output.Close();
  } catch (const CFileException& e) {
    output.Discard();
    if (IsChangedWhileRead(e)) return Fail(e.what());
    return Fail(std::string(output.Failed() ? "cannot write the output: " : "failed: ") + e.what());
  }
  return kOk;
}

}  // namespace cli

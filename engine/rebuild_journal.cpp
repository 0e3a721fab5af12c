#include "engine/rebuild_journal.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/core/device.h"
#include "platform/core/file.h"

namespace pdb {

const char16_t kTempFilePath[] = u"\\TempQuorvaFile.pdb";
const char16_t kJournalPath[] = u"\\TempQuorvaFile.journal";

namespace {

constexpr char kMagic[] = "quorva-journal 1";
constexpr size_t kChunk = 1 << 20;

uint32_t Fnv1a(const std::string& s) {
  uint32_t h = 2166136261u;
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  return h;
}

std::string HostOf(const CString& devicePath) { return platform::Device::Current().HostPath(devicePath).value_or(""); }

// Next "\n"-ended line of text from *pos; nullopt at the end.
std::optional<std::string> Line(const std::string& text, size_t* pos) {
  size_t nl = text.find('\n', *pos);
  if (nl == std::string::npos) return std::nullopt;
  std::string line = text.substr(*pos, nl - *pos);
  *pos = nl + 1;
  return line;
}

std::optional<unsigned long> Number(const std::optional<std::string>& line) {
  if (!line || line->empty() || line->size() > 10 || line->find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  unsigned long v = std::strtoul(line->c_str(), nullptr, 10);
  if (v > 0xFFFFFFFFUL) return std::nullopt;
  return v;
}

}  // namespace

namespace {
std::optional<RebuildJournal> ReadJournalFile();
}  // namespace

std::string CanonicalHostPath(const CString& path) {
  std::optional<std::string> host = platform::Device::Current().HostPath(path);
  if (!host) return "";
  char resolved[PATH_MAX];
  if (realpath(host->c_str(), resolved)) return resolved;
  std::error_code ec;
  return std::filesystem::absolute(*host, ec).lexically_normal().string();
}

void WriteJournal(const RebuildJournal& j) {
  // magic, kind, length, offset, byte count, path, the bytes, then "end" and
  // a checksum of all before it: a torn journal never passes for a whole one.
  std::string body = std::string(kMagic) + "\n" + (j.inPlace ? "patch" : "copy") + "\n" + std::to_string(j.length) +
                     "\n" + std::to_string(j.offset) + "\n" + std::to_string(j.bytes.size()) + "\n" + j.database + "\n";
  body.append(j.bytes.begin(), j.bytes.end());
  std::string text = body + "\nend " + std::to_string(Fnv1a(body)) + "\n";
  platform::Device::Current().CreateRootDir();
  CFile file;
  CFileException error;
  if (!file.Open(kJournalPath, CFile::modeCreate | CFile::modeReadWrite, &error)) throw error;
  file.Write(text.data(), static_cast<UINT>(text.size()));
  file.Flush();
  file.Close();
  if (int err = platform::Device::Current().Fs().SyncFolderOf(HostOf(kJournalPath))) {
    throw CFileException(CFileException::genericException, err, kJournalPath);
  }
}

std::optional<RebuildJournal> ReadJournal(bool* torn) {
  std::optional<RebuildJournal> j = ReadJournalFile();
  if (torn) *torn = !j && std::filesystem::exists(HostOf(kJournalPath));
  return j;
}

namespace {

std::optional<RebuildJournal> ReadJournalFile() {
  CFile file;
  if (!file.Open(kJournalPath, CFile::modeRead)) return std::nullopt;
  const ULONGLONG size = file.GetLength();
  if (size > (64u << 20)) return std::nullopt;  // larger than any journal we write
  std::string text(size, '\0');
  text.resize(file.Read(text.data(), static_cast<UINT>(size)));
  size_t pos = 0;
  RebuildJournal j;
  std::optional<std::string> magic = Line(text, &pos), kind = Line(text, &pos);
  std::optional<unsigned long> length = Number(Line(text, &pos)), offset = Number(Line(text, &pos)),
                               count = Number(Line(text, &pos));
  std::optional<std::string> database = Line(text, &pos);
  if (magic != kMagic || !kind || (*kind != "copy" && *kind != "patch") || !length || !offset || !count || !database ||
      *count > text.size() - pos) {
    return std::nullopt;
  }
  const size_t bodyEnd = pos + *count;
  if (text.compare(bodyEnd, std::string::npos, "\nend " + std::to_string(Fnv1a(text.substr(0, bodyEnd))) + "\n") != 0) {
    return std::nullopt;
  }
  j.inPlace = *kind == "patch";
  j.length = static_cast<DWORD>(*length);
  j.offset = static_cast<DWORD>(*offset);
  j.database = *database;
  j.bytes.assign(text.begin() + static_cast<long>(pos), text.begin() + static_cast<long>(bodyEnd));
  return j;
}

}  // namespace

void RemoveJournal() {
  platform::FileSystem& fs = platform::Device::Current().Fs();
  const std::string host = HostOf(kJournalPath);
  int err = fs.Remove(host);
  if (err == 0) err = fs.SyncFolderOf(host);
  if (err != 0 && err != ENOENT) throw CFileException(CFileException::genericException, err, kJournalPath);
}

namespace {

// Writes [from, to) of the new content, which `read` supplies chunk by chunk.
template <typename Read>
void WriteRange(CFile& target, ULONGLONG from, ULONGLONG to, Read read) {
  for (ULONGLONG pos = from; pos < to;) {
    const size_t n = static_cast<size_t>(std::min<ULONGLONG>(kChunk, to - pos));
    const BYTE* bytes = read(pos, n);
    target.Seek(static_cast<LONGLONG>(pos), CFile::begin);
    target.Write(bytes, static_cast<UINT>(n));
    pos += n;
  }
}

// The new content is `read` over [offset, end); target ends `length` long.
template <typename Read>
void Apply(CFile& target, ULONGLONG offset, ULONGLONG end, DWORD length, bool* touched, Read read) {
  if (touched) *touched = false;
  const ULONGLONG oldLength = target.GetLength();
  if (end > oldLength) {
    // Growing: claim the new space first, while the old content is still whole.
    try {
      WriteRange(target, std::max(offset, oldLength), end, read);
      target.Flush();
    } catch (const CFileException&) {
      try {
        target.SetLength(oldLength);
      } catch (const CFileException&) {
        if (touched) *touched = true;  // still longer than before
      }
      throw;
    }
  }
  if (touched) *touched = true;
  WriteRange(target, offset, std::min(end, std::max(offset, oldLength)), read);
  target.SetLength(length);
  target.Flush();
}

}  // namespace

void WritePatch(CFile& target, DWORD offset, const BYTE* data, size_t n, DWORD length, bool* touched) {
  Apply(target, offset, ULONGLONG{offset} + n, length, touched,
        [&](ULONGLONG pos, size_t) { return data + (pos - offset); });
}

void CopyBack(CFile& source, CFile& target, DWORD length, bool* touched) {
  std::vector<BYTE> buffer(std::min<size_t>(length, kChunk));
  Apply(target, 0, length, length, touched, [&](ULONGLONG pos, size_t n) {
    source.Seek(static_cast<LONGLONG>(pos), CFile::begin);
    if (source.Read(buffer.data(), static_cast<UINT>(n)) != n) {
      throw CFileException(CFileException::endOfFile, EIO, source.GetFilePath());
    }
    return static_cast<const BYTE*>(buffer.data());
  });
}

bool FinishRebuild(const RebuildJournal& journal, CFile* openDatabase) {
  CFile temp;
  CFileException error;
  if (!journal.inPlace) {
    if (!temp.Open(kTempFilePath, CFile::modeRead, &error)) {
      if (error.m_lOsError == ENOENT) RemoveJournal();  // nothing left to finish
      return false;
    }
    if (temp.GetLength() != journal.length) {
      RemoveJournal();  // stale: the change finished and the temporary file moved on
      return false;
    }
  }
  CFile ownOpen;
  CFile* database = openDatabase;
  if (!database) {
    if (!ownOpen.Open(CString::FromUtf8(journal.database), CFile::modeReadWrite, &error)) {
      if (error.m_lOsError == ENOENT) RemoveJournal();  // the database is gone
      return false;
    }
    database = &ownOpen;
  }
  if (journal.inPlace) {
    WritePatch(*database, journal.offset, journal.bytes.data(), journal.bytes.size(), journal.length, nullptr);
  } else {
    CopyBack(temp, *database, journal.length);
  }
  RemoveJournal();
  if (!journal.inPlace) {
    temp.Close();
    platform::Device::Current().Fs().Remove(HostOf(kTempFilePath));
  }
  return true;
}

}  // namespace pdb

bool RecoverInterruptedRebuild(const CString& path) {
  try {
    bool torn = false;
    std::optional<pdb::RebuildJournal> journal = pdb::ReadJournal(&torn);
    if (torn) pdb::RemoveJournal();  // cut short before anything was written
    if (!journal) return false;
    if (!path.IsEmpty() && pdb::CanonicalHostPath(path) != journal->database) return false;
    return pdb::FinishRebuild(*journal, nullptr);
  } catch (const CFileException&) {
    return false;
  }
}

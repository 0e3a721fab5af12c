#include "engine/rebuild_journal.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/core/device.h"
#include "platform/core/file.h"

namespace pdb {

const char16_t kTempFilePath[] = u"\\TempQuorvaFile.pdb";
const char16_t kJournalPath[] = u"\\TempQuorvaFile.journal";

namespace {

constexpr char kMagic[] = "quorva-rebuild 1";

uint32_t Fnv1a(const std::string& s) {
  uint32_t h = 2166136261u;
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  return h;
}

std::string HostOf(const CString& devicePath) { return platform::Device::Current().HostPath(devicePath).value_or(""); }

}  // namespace

std::string CanonicalHostPath(const CString& path) {
  std::optional<std::string> host = platform::Device::Current().HostPath(path);
  if (!host) return "";
  char resolved[PATH_MAX];
  if (realpath(host->c_str(), resolved)) return resolved;
  std::error_code ec;
  return std::filesystem::absolute(*host, ec).lexically_normal().string();
}

void WriteJournal(const RebuildJournal& journal) {
  std::string body = std::string(kMagic) + "\n" + std::to_string(journal.length) + "\n" + journal.database + "\n";
  std::string text = body + "end " + std::to_string(Fnv1a(body)) + "\n";
  CFile file;
  CFileException error;
  if (!file.Open(kJournalPath, CFile::modeCreate | CFile::modeReadWrite, &error)) throw error;
  file.Write(text.data(), static_cast<UINT>(text.size()));
  file.Flush();
  file.Close();
  platform::Device::Current().Fs().SyncFolderOf(HostOf(kJournalPath));
}

std::optional<RebuildJournal> ReadJournal() {
  CFile file;
  if (!file.Open(kJournalPath, CFile::modeRead)) return std::nullopt;
  std::string text(PATH_MAX + 128, '\0');
  text.resize(file.Read(text.data(), static_cast<UINT>(text.size())));
  // magic \n length \n path \n end checksum \n
  size_t a = text.find('\n');
  size_t b = a == std::string::npos ? a : text.find('\n', a + 1);
  size_t c = b == std::string::npos ? b : text.find('\n', b + 1);
  if (c == std::string::npos || text.compare(0, a, kMagic) != 0) return std::nullopt;
  std::string body = text.substr(0, c + 1);
  if (text.compare(c + 1, std::string::npos, "end " + std::to_string(Fnv1a(body)) + "\n") != 0) return std::nullopt;
  RebuildJournal j;
  j.length = static_cast<DWORD>(std::strtoul(text.substr(a + 1, b - a - 1).c_str(), nullptr, 10));
  j.database = text.substr(b + 1, c - b - 1);
  return j;
}

void RemoveJournal() {
  platform::Device& device = platform::Device::Current();
  std::string host = HostOf(kJournalPath);
  int err = device.Fs().Remove(host);
  if (err != 0 && err != ENOENT) throw CFileException(CFileException::genericException, err, kJournalPath);
  device.Fs().SyncFolderOf(host);
}

void CopyBack(CFile& source, CFile& target, DWORD length, bool* touchedOldContent) {
  if (touchedOldContent) *touchedOldContent = false;
  const ULONGLONG oldLength = target.GetLength();
  constexpr size_t kChunk = 1 << 20;
  std::vector<BYTE> buffer(std::min<size_t>(length, kChunk));
  auto copy = [&](ULONGLONG from, ULONGLONG to) {
    for (ULONGLONG pos = from; pos < to;) {
      UINT n = static_cast<UINT>(std::min<ULONGLONG>(kChunk, to - pos));
      source.Seek(static_cast<LONGLONG>(pos), CFile::begin);
      if (source.Read(buffer.data(), n) != n) {
        throw CFileException(CFileException::endOfFile, EIO, source.GetFilePath());
      }
      target.Seek(static_cast<LONGLONG>(pos), CFile::begin);
      target.Write(buffer.data(), n);
      pos += n;
    }
  };
  if (length > oldLength) {
    // Growing: claim the new space first, while the old content is still whole.
    try {
      copy(oldLength, length);
      target.Flush();
    } catch (const CFileException&) {
      try {
        target.SetLength(oldLength);
      } catch (const CFileException&) {
        if (touchedOldContent) *touchedOldContent = true;  // still longer than before
      }
      throw;
    }
  }
  if (touchedOldContent) *touchedOldContent = true;
  copy(0, std::min<ULONGLONG>(oldLength, length));
  target.SetLength(length);
  target.Flush();
}

}  // namespace pdb

namespace pdb {

bool FinishRebuild(const RebuildJournal& journal, CFile* openDatabase) {
  CFile temp;
  CFileException error;
  if (!temp.Open(kTempFilePath, CFile::modeRead, &error)) {
    if (error.m_lOsError == ENOENT) RemoveJournal();  // nothing left to finish
    return false;
  }
  if (temp.GetLength() != journal.length) {
    RemoveJournal();  // stale: the copy-back finished and the temporary file moved on
    return false;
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
  CopyBack(temp, *database, journal.length);
  RemoveJournal();
  temp.Close();
  platform::Device::Current().Fs().Remove(HostOf(kTempFilePath));
  return true;
}

}  // namespace pdb

bool RecoverInterruptedRebuild(const CString& path) {
  try {
    std::optional<pdb::RebuildJournal> journal = pdb::ReadJournal();
    if (!journal) return false;
    if (!path.IsEmpty() && pdb::CanonicalHostPath(path) != journal->database) return false;
    return pdb::FinishRebuild(*journal, nullptr);
  } catch (const CFileException&) {
    return false;
  }
}

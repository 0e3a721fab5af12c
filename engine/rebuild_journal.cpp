#include "engine/rebuild_journal.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "platform/core/device.h"

namespace pdb {

const char16_t kTempFilePath[] = u"\\TempQuorvaFile.pdb";
const char16_t kJournalPath[] = u"\\TempQuorvaFile.journal";

namespace {

// Version 2 gives the database path a byte count, so any byte may occur in it;
// version 3 adds the device and inode of the file the change was made to.
constexpr char kMagic[] = "quorva-journal 3";
constexpr size_t kChunk = 1 << 20;
constexpr ULONGLONG kMaxJournal = 64u << 20;  // larger than any journal we write

platform::Device& Dev() { return platform::Device::Current(); }

std::string HostOf(const CString& devicePath) { return Dev().HostPath(devicePath).value_or(""); }

std::string Reason(int err) { return err == EBUSY ? "the file is in use" : std::strerror(err); }

uint32_t Fnv1a(std::string_view s) {
  uint32_t h = 2166136261u;
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  return h;
}

// Next "\n"-ended line of text from *pos; nullopt at the end.
std::optional<std::string> Line(const std::string& text, size_t* pos) {
  size_t nl = text.find('\n', *pos);
  if (nl == std::string::npos) return std::nullopt;
  std::string line = text.substr(*pos, nl - *pos);
  *pos = nl + 1;
  return line;
}

std::optional<uint64_t> Number(const std::optional<std::string>& line, uint64_t max = 0xFFFFFFFFu) {
  if (!line || line->empty() || line->size() > 20 || line->find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  errno = 0;
  unsigned long long v = std::strtoull(line->c_str(), nullptr, 10);
  if (errno == ERANGE || v > max) return std::nullopt;
  return v;
}

// Whole, or nullopt when torn.
std::optional<RebuildJournal> ParseJournal(const std::string& text) {
  size_t pos = 0;
  std::optional<std::string> magic = Line(text, &pos), kind = Line(text, &pos);
  std::optional<uint64_t> length = Number(Line(text, &pos)), offset = Number(Line(text, &pos)),
                          count = Number(Line(text, &pos)), device = Number(Line(text, &pos), UINT64_MAX),
                          inode = Number(Line(text, &pos), UINT64_MAX), pathBytes = Number(Line(text, &pos));
  if (magic != kMagic || !kind || (*kind != "copy" && *kind != "patch") || !length || !offset || !count || !device ||
      !inode || !pathBytes || *pathBytes > text.size() - pos || text.compare(pos + *pathBytes, 1, "\n") != 0) {
    return std::nullopt;
  }
  RebuildJournal j;
  j.file = {*device, *inode};
  j.database = text.substr(pos, *pathBytes);
  pos += *pathBytes + 1;
  if (*count > text.size() - pos) return std::nullopt;
  const size_t bodyEnd = pos + *count;
  if (text.compare(bodyEnd, std::string::npos, "\nend " + std::to_string(Fnv1a(text.substr(0, bodyEnd))) + "\n") != 0) {
    return std::nullopt;
  }
  j.inPlace = *kind == "patch";
  j.length = static_cast<DWORD>(*length);
  j.offset = static_cast<DWORD>(*offset);
  j.bytes.assign(text.begin() + static_cast<long>(pos), text.begin() + static_cast<long>(bodyEnd));
  return j;
}

// True when an error opening a path says it surely does not exist (ENOTDIR:
// its folder is not one).
bool Missing(int err) { return err == ENOENT || err == ENOTDIR; }

// False only when the path surely does not exist.
bool MayExist(const std::string& host) {
  platform::FileInfo info;
  return !Missing(Dev().Fs().Inspect(host, false, &info));
}

// True when the journal was written for the file open as database.
bool WrittenFor(const RebuildJournal& journal, const CFile& database) {
  try {
    return database.GetIdentity() == journal.file;
  } catch (const CFileException&) {
    return false;
  }
}

}  // namespace

std::string CanonicalHostPath(const CString& path) {
  std::optional<std::string> host = Dev().HostPath(path);
  if (!host) return "";
  std::string full;
  if (Dev().Fs().FullPath(*host, &full) == 0) return full;
  std::error_code ec;
  return std::filesystem::absolute(*host, ec).lexically_normal().string();
}

std::string TempFileHostPath() { return HostOf(kTempFilePath); }
std::string JournalHostPath() { return HostOf(kJournalPath); }

RebuildLock::RebuildLock(int waitMs) {
  const platform::Device& dev = Dev();
  if (int err = dev.CreateRootDir()) {
    throw CFileException::WithMessage(CFileException::genericException, err, CString::FromUtf8(dev.RootDir()),
                                      "cannot make the folder " + dev.RootDir() + ": " + Reason(err));
  }
  int err = 0;
  m_lock = dev.Fs().LockFolder(dev.RootDir(), waitMs, &err);
  if (m_lock) return;
  if (err == EWOULDBLOCK) {
    throw CFileException::WithMessage(CFileException::sharingViolation, EBUSY, kJournalPath,
                                      "another change is being written (" + dev.RootDir() + " is locked)");
  }
  throw CFileException::WithMessage(CFileException::genericException, err, CString::FromUtf8(dev.RootDir()),
                                    "cannot use the folder " + dev.RootDir() + ": " + Reason(err));
}

std::unique_ptr<RebuildLock> RebuildLock::Try() {
  int err = 0;
  std::unique_ptr<platform::FolderLock> lock = Dev().Fs().LockFolder(Dev().RootDir(), 0, &err);
  if (!lock) return nullptr;
  return std::unique_ptr<RebuildLock>(new RebuildLock(std::move(lock)));
}

CFileException InterruptedChangeError(const std::string& database, const std::string& reason) {
  return CFileException::WithMessage(CFileException::genericException, EIO, CString::FromUtf8(database),
                                     (database.empty() ? "" : database + ": ") +
                                         "An interrupted change to this database could not be finished: " + reason);
}

void WriteJournal(const RebuildJournal& j) {
  // magic, kind, length, offset, byte count, device, inode, path length,
  // path, the bytes, then "end" and a checksum of all before it: a torn
  // journal never passes for a whole one.
  std::string body = std::string(kMagic) + "\n" + (j.inPlace ? "patch" : "copy") + "\n" + std::to_string(j.length) +
                     "\n" + std::to_string(j.offset) + "\n" + std::to_string(j.bytes.size()) + "\n" +
                     std::to_string(j.file.device) + "\n" + std::to_string(j.file.inode) + "\n" +
                     std::to_string(j.database.size()) + "\n" + j.database + "\n";
  body.append(j.bytes.begin(), j.bytes.end());
  std::string text = body + "\nend " + std::to_string(Fnv1a(body)) + "\n";
  CFile file;
  CFileException error;
  if (!file.Open(kJournalPath, CFile::modeCreate | CFile::modePrivate | CFile::modeReadWrite, &error)) throw error;
  file.Write(text.data(), static_cast<UINT>(text.size()));
  file.Flush();
  file.Close();
  const std::string host = JournalHostPath();
  if (int err = Dev().Fs().SyncFolderOf(host)) throw CFileException::FromOsError(err, kJournalPath, host);
}

JournalRead ReadJournal() {
  JournalRead read;
  const std::string host = JournalHostPath();
  CFile file;
  CFileException error;
  if (!file.Open(kJournalPath, CFile::modeRead, &error)) {
    if (Missing(error.m_lOsError)) return read;
    read.state = JournalState::kUnreadable;
    read.error = "cannot read " + host + ": " + Reason(error.m_lOsError);
    read.osError = error.m_lOsError;
    return read;
  }
  std::string text;
  try {
    const ULONGLONG size = file.GetLength();
    if (size > kMaxJournal) {
      read.state = JournalState::kTorn;  // no journal of ours is this long
      return read;
    }
    text.resize(size);
    text.resize(file.Read(text.data(), static_cast<UINT>(size)));
  } catch (const CFileException& e) {
    read.state = JournalState::kUnreadable;
    read.error = "cannot read " + host + ": " + Reason(e.m_lOsError);
    read.osError = e.m_lOsError;
    return read;
  }
  std::optional<RebuildJournal> journal = ParseJournal(text);
  read.state = journal ? JournalState::kWhole : JournalState::kTorn;
  if (journal) read.journal = std::move(*journal);
  return read;
}

void RemoveJournal() {
  platform::FileSystem& fs = Dev().Fs();
  const std::string host = JournalHostPath();
  bool removed = false;
  int err = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!removed) {
      err = fs.Remove(host);
      if (err == ENOENT && attempt == 0) return;
      if (err != 0 && err != ENOENT) continue;
      removed = true;
    }
    err = fs.SyncFolderOf(host);
    if (err == 0) return;
  }
  throw CFileException::FromOsError(err, kJournalPath, host);
}

bool RemoveTempFile() {
  const std::string host = TempFileHostPath();
  for (int attempt = 0; attempt < 2; ++attempt) {
    int err = Dev().Fs().Remove(host);
    if (err == 0 || err == ENOENT) return true;
  }
  return false;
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
      throw CFileException(CFileException::endOfFile, EIO, source.GetFilePath(), source.GetHostPath());
    }
    return static_cast<const BYTE*>(buffer.data());
  });
}

bool FinishRebuild(const RebuildJournal& journal, CFile* openDatabase, std::string* reason) {
  CFile temp;
  CFileException error;
  if (!journal.inPlace) {
    const std::string host = TempFileHostPath();
    if (!temp.Open(kTempFilePath, CFile::modeRead, &error)) {
      *reason = error.m_lOsError == ENOENT ? "its new content, " + host + ", is missing"
                                           : "cannot read " + host + ": " + Reason(error.m_lOsError);
      return false;
    }
    ULONGLONG length = 0;
    try {
      length = temp.GetLength();
    } catch (const CFileException& e) {
      *reason = e.what();
      return false;
    }
    if (length != journal.length) {
      *reason = host + " holds " + std::to_string(length) + " bytes, not the " + std::to_string(journal.length) +
                " of the new content";
      return false;
    }
  }
  CFile ownOpen;
  CFile* database = openDatabase;
  try {
    if (!database) {
      if (!ownOpen.Open(CString::FromHostName(journal.database), CFile::modeReadWrite, &error)) {
        if (error.m_lOsError != ENOENT) {
          *reason = "cannot open " + journal.database + " for writing: " + Reason(error.m_lOsError);
          return false;
        }
        // The database is gone: there is nothing left to finish.
        RemoveJournal();
        temp.Close();
        RemoveTempFile();
        return true;
      }
      database = &ownOpen;
      // The journal names a path; the change belongs to one file.
      if (!WrittenFor(journal, ownOpen)) {
        *reason = journal.database + " is no longer the file this change was made to; the change stays in " +
                  JournalHostPath();
        return false;
      }
    }
    if (journal.inPlace) {
      WritePatch(*database, journal.offset, journal.bytes.data(), journal.bytes.size(), journal.length, nullptr);
    } else {
      CopyBack(temp, *database, journal.length);
    }
    RemoveJournal();
  } catch (const CFileException& e) {
    *reason = e.what();
    return false;
  }
  temp.Close();
  if (!journal.inPlace) RemoveTempFile();
  return true;
}

bool SettlePending(CFile* openDatabase) {
  JournalRead read = ReadJournal();
  switch (read.state) {
    case JournalState::kAbsent: RemoveTempFile(); return false;
    case JournalState::kTorn:
      // Cut short before anything was written: the database is untouched.
      RemoveJournal();
      RemoveTempFile();
      return false;
    case JournalState::kUnreadable: throw InterruptedChangeError("", read.error);
    case JournalState::kWhole: break;
  }
  const bool own = openDatabase && WrittenFor(read.journal, *openDatabase);
  std::string reason;
  if (!FinishRebuild(read.journal, own ? openDatabase : nullptr, &reason)) {
    throw InterruptedChangeError(read.journal.database, reason);
  }
  return own;
}

namespace {

// Removes a torn journal and the temporary file when nobody is at work; what
// stays is left for the next change, as it was never acted on.
void ForgetTorn() {
  std::unique_ptr<RebuildLock> lock = RebuildLock::Try();
  if (!lock || ReadJournal().state != JournalState::kTorn) return;
  try {
    RemoveJournal();
    RemoveTempFile();
  } catch (const CFileException&) {
  }
}

}  // namespace

void SettleOpened(CFile& database, UINT flags) {
  if (!MayExist(JournalHostPath())) return;
  // A glimpse first, so that a database nobody changed is read at once even
  // while another change holds the lock. A torn journal was never acted on.
  JournalRead glimpse = ReadJournal();
  if (glimpse.state == JournalState::kTorn) ForgetTorn();
  if (glimpse.state == JournalState::kAbsent || glimpse.state == JournalState::kTorn) return;
  const std::string host = CanonicalHostPath(database.GetFilePath());
  // One being written belongs to a change at work, which cannot be to this
  // file while it is open here.
  if (glimpse.state == JournalState::kUnreadable && glimpse.osError == EBUSY) return;
  if (glimpse.state == JournalState::kUnreadable) throw InterruptedChangeError(host, glimpse.error);
  if (!WrittenFor(glimpse.journal, database)) return;

  RebuildLock lock(kChangeWaitMs);
  JournalRead read = ReadJournal();
  if (read.state == JournalState::kUnreadable) throw InterruptedChangeError(host, read.error);
  if (read.state != JournalState::kWhole || !WrittenFor(read.journal, database)) return;  // finished meanwhile
  std::string reason;
  if (flags & (CFile::modeWrite | CFile::modeReadWrite)) {
    if (!FinishRebuild(read.journal, &database, &reason)) throw InterruptedChangeError(host, reason);
    return;
  }
  // Finishing needs the file writable: it is opened again once that is done,
  // still under the lock, so no other change comes between.
  const CString path = database.GetFilePath();
  database.Close();
  if (!FinishRebuild(read.journal, nullptr, &reason)) throw InterruptedChangeError(host, reason);
  CFileException error;
  if (!database.Open(path, flags, &error)) throw error;
}

void SettleBeforeReplace(const CString& path, CFile* target) {
  JournalRead read = ReadJournal();
  switch (read.state) {
    case JournalState::kAbsent: RemoveTempFile(); return;
    case JournalState::kTorn:
      RemoveJournal();
      RemoveTempFile();
      return;
    case JournalState::kUnreadable: throw InterruptedChangeError(CanonicalHostPath(path), read.error);
    case JournalState::kWhole: break;
  }
  const bool held = target && WrittenFor(read.journal, *target);
  if (!held && read.journal.database != CanonicalHostPath(path)) return;  // another database's
  std::string reason;
  if (FinishRebuild(read.journal, held ? target : nullptr, &reason)) return;
  // The file it was for is being replaced: the change has nothing left to do.
  RemoveJournal();
  RemoveTempFile();
}

}  // namespace pdb

bool RecoverInterruptedRebuild() {
  using namespace pdb;
  if (!MayExist(JournalHostPath()) && !MayExist(TempFileHostPath())) return false;
  std::unique_ptr<RebuildLock> lock = RebuildLock::Try();
  if (!lock) return false;  // a change at work settles them itself
  try {
    JournalRead read = ReadJournal();
    switch (read.state) {
      case JournalState::kAbsent: RemoveTempFile(); return false;
      case JournalState::kTorn:
        RemoveJournal();
        RemoveTempFile();
        return false;
      case JournalState::kUnreadable: return false;  // left alone: opening a database says why
      case JournalState::kWhole: break;
    }
    std::string reason;
    return FinishRebuild(read.journal, nullptr, &reason);
  } catch (const CFileException&) {
    return false;
  }
}

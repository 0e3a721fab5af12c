#include "engine/rebuild_journal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "platform/core/device.h"

namespace pdb {

const char16_t kTempFilePath[] = u"\\TempQuorvaFile.pdb";
const char16_t kJournalPath[] = u"\\TempQuorvaFile.journal";

namespace {

constexpr size_t kChunk = 1 << 20;

platform::Device& Dev() { return platform::Device::Current(); }

std::string HostOf(const CString& devicePath) { return Dev().HostPath(devicePath).value_or(""); }

std::string Reason(int err) { return err == EBUSY ? "the file is in use" : std::strerror(err); }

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

std::string FullHostPath(const std::string& host) {
  if (host.empty()) return "";
  std::string full;
  if (Dev().Fs().FullPath(host, &full) == 0) return full;
  std::error_code ec;
  return std::filesystem::absolute(host, ec).lexically_normal().string();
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

void WriteJournal(const RebuildJournal& journal) {
  const std::string text = EncodeJournal(journal);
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
    if (size > kMaxJournalBytes) {
      read.state = JournalState::kTorn;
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
  return DecodeJournal(text);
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

namespace {

// Carries out the change the journal describes (through openDatabase when the
// caller holds that database open, writable), then removes the journal and
// the temporary file. A journal whose database is gone is removed. Returns
// false with *reason set when the journal must stay: the change cannot be
// finished now, its database is no longer the file it was written for, or the
// journal cannot be removed.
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

// What a settle does with what it finds; each caller has its own.
struct SettlePolicy {
  enum class Scope {
    kEvery,     // every whole journal: the change to come needs the journal and the temporary file free
    kOpenFile,  // only one written for the file the caller holds open
    kTarget,    // one written for that file or naming the database's path
  };
  Scope scope;
  // A change to the database that cannot be finished is removed with the
  // temporary file instead of raising: the file it was for is being replaced.
  bool voidUnfinished;
};

constexpr SettlePolicy kBeforeChange{SettlePolicy::Scope::kEvery, false};
constexpr SettlePolicy kOnOpen{SettlePolicy::Scope::kOpenFile, false};
constexpr SettlePolicy kBeforeReplace{SettlePolicy::Scope::kTarget, true};

// What the caller of Settle holds.
struct Holding {
  // The RebuildLock. Without it the journal was only glimpsed: what the
  // glimpse shows is acted on under the lock, once read again.
  bool lock = false;
  // A database held open: a change to that file is finished through it.
  CFile* database = nullptr;
  // Set when database is open read-only: it is closed for the finish, and
  // opened again with these flags, still under the lock, so that no other
  // change comes between.
  std::optional<UINT> reopenFlags;
};

enum class Settled { kNothing, kFinished, kFinishedHeld };

// Brings the journal as read to rest for the database at host path database
// ("" for none in particular; it names the errors) under policy. Raises
// InterruptedChangeError when a journal that concerns the caller stays (one
// that cannot be read might), CFileException when removing one fails.
Settled Settle(const JournalRead& read, const std::string& database, const Holding& holding,
               const SettlePolicy& policy) {
  // Under the lock, what nobody needs is removed: a torn journal and a
  // temporary file that no journal needs.
  switch (read.state) {
    case JournalState::kAbsent:
      if (holding.lock) RemoveTempFile();
      return Settled::kNothing;
    case JournalState::kTorn:
      // Cut short before anything was written: the database is untouched.
      if (!holding.lock) {
        ForgetTorn();
      } else {
        RemoveJournal();
        RemoveTempFile();
      }
      return Settled::kNothing;
    case JournalState::kUnreadable:
      // One being written belongs to a change at work, which cannot be to a
      // file held open here.
      if (!holding.lock && read.osError == EBUSY) return Settled::kNothing;
      throw InterruptedChangeError(FullHostPath(database), read.error);
    case JournalState::kWhole: break;
  }
  const bool held = holding.database && WrittenFor(read.journal, *holding.database);
  if (!held && (policy.scope == SettlePolicy::Scope::kOpenFile ||
                (policy.scope == SettlePolicy::Scope::kTarget && read.journal.database != FullHostPath(database)))) {
    return Settled::kNothing;  // another database's
  }
  if (!holding.lock) {
    // Finished meanwhile, perhaps: only what is read under the lock counts.
    RebuildLock lock(kChangeWaitMs);
    return Settle(ReadJournal(), database, {true, holding.database, holding.reopenFlags}, policy);
  }
  const bool reopen = held && holding.reopenFlags;
  const CString path = reopen ? holding.database->GetFilePath() : CString();
  if (reopen) holding.database->Close();
  std::string reason;
  if (!FinishRebuild(read.journal, held && !reopen ? holding.database : nullptr, &reason)) {
    if (!policy.voidUnfinished) {
      throw InterruptedChangeError(database.empty() ? read.journal.database : FullHostPath(database), reason);
    }
    RemoveJournal();
    RemoveTempFile();
    return Settled::kNothing;
  }
  if (reopen) {
    CFileException error;
    if (!holding.database->Open(path, *holding.reopenFlags, &error)) throw error;
  }
  return held ? Settled::kFinishedHeld : Settled::kFinished;
}

}  // namespace

bool SettlePending(CFile* openDatabase) {
  return Settle(ReadJournal(), "", {true, openDatabase}, kBeforeChange) == Settled::kFinishedHeld;
}

void SettleOpened(CFile& database, UINT flags) {
  if (!MayExist(JournalHostPath())) return;
  // A glimpse first, so that a database nobody changed is read at once even
  // while another change holds the lock.
  const bool writable = (flags & (CFile::modeWrite | CFile::modeReadWrite)) != 0;
  Settle(ReadJournal(), database.GetHostPath(),
         {false, &database, writable ? std::nullopt : std::optional<UINT>(flags)}, kOnOpen);
}

void SettleBeforeReplace(const std::string& host, CFile* target) {
  Settle(ReadJournal(), host, {true, target}, kBeforeReplace);
}

}  // namespace pdb

bool RecoverInterruptedRebuild() {
  using namespace pdb;
  if (!MayExist(JournalHostPath()) && !MayExist(TempFileHostPath())) return false;
  std::unique_ptr<RebuildLock> lock = RebuildLock::Try();
  if (!lock) return false;  // a change at work settles them itself
  try {
    return Settle(ReadJournal(), "", {true}, kBeforeChange) != Settled::kNothing;
  } catch (const CFileException&) {
    return false;  // left alone: opening its database says why
  }
}

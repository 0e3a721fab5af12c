#include "engine/rebuild_journal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "engine/pdb_database.h"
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

std::string JournalSlot::JournalHost() const { return HostOf(journal); }
std::string JournalSlot::TempHost() const { return HostOf(temp); }

JournalSlot SlotFor(const platform::FileId& id) {
  const std::string stem = "\\TempQuorvaFile-" + std::to_string(id.device) + "-" + std::to_string(id.inode);
  return {CString::FromUtf8(stem + ".journal"), CString::FromUtf8(stem + ".pdb")};
}

JournalSlot LegacySlot() { return {CString(kJournalPath), CString(kTempFilePath)}; }

namespace {

constexpr unsigned kOthersWrite = 0022;

// Why a folder or file of the device root must not be trusted; "" when it
// may. rootOwnerToo: a folder that root owns is fine (the one above the
// device root may be a system folder).
std::string Untrusted(const platform::FileInfo& info, bool rootOwnerToo) {
  const long me = static_cast<long>(::geteuid());
  if (info.owner >= 0 && info.owner != me && !(rootOwnerToo && info.owner == 0)) {
    return "it belongs to another user (uid " + std::to_string(info.owner) + ")";
  }
  if (info.permissions & kOthersWrite) return "others may write in it";
  return "";
}

std::string ParentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

CFileException UntrustedError(const std::string& what, const std::string& path, const std::string& why,
                              const std::string& remedy) {
  return CFileException::WithMessage(CFileException::accessDenied, EPERM, CString::FromUtf8(path),
                                     "will not use " + what + " " + path + ": " + why +
                                         ", who could choose what a change writes; " + remedy);
}

// Why the journal or temporary file at host cannot be trusted; "" when it
// can, or when it is not there.
std::string UntrustedFile(const std::string& host) {
  platform::FileInfo info;
  const int err = Dev().Fs().Inspect(host, false, &info);
  if (err) return "";
  if (info.kind != platform::FileKind::kFile) return host + " is " + platform::KindName(info.kind) + ", not a file";
  std::string why = Untrusted(info, false);
  return why.empty() ? "" : "will not use " + host + ": " + why;
}

}  // namespace

void CheckDeviceRoot() {
  const std::string root = Dev().RootDir();
  const std::string parent = ParentOf(root);
  platform::FileInfo info;
  if (Dev().Fs().Inspect(parent, true, &info) == 0) {
    if (std::string why = Untrusted(info, true); !why.empty()) {
      throw UntrustedError("the state folder", parent, why,
                           "make it yours and writable by you alone (chmod go-w " + parent +
                               "), or set XDG_STATE_HOME to a folder of your own");
    }
  }
  if (Dev().Fs().Inspect(root, true, &info) == 0) {
    if (std::string why = Untrusted(info, false); !why.empty()) {
      throw UntrustedError("the folder", root, why,
                           "make it yours and writable by you alone (chmod 700 " + root + "), or remove it");
    }
  }
}

RebuildLock::RebuildLock(int waitMs) {
  const platform::Device& dev = Dev();
  CheckDeviceRoot();  // nothing is made in a folder that is then refused
  if (int err = dev.CreateRootDir()) {
    throw CFileException::WithMessage(CFileException::genericException, err, CString::FromUtf8(dev.RootDir()),
                                      "cannot make the folder " + dev.RootDir() + ": " + Reason(err));
  }
  CheckDeviceRoot();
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
  try {
    CheckDeviceRoot();
  } catch (const CFileException&) {
    return nullptr;
  }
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

void WriteJournal(const JournalSlot& slot, const RebuildJournal& journal) {
  const std::string text = EncodeJournal(journal);
  CFile file;
  CFileException error;
  if (!file.Open(slot.journal, CFile::modeCreate | CFile::modePrivate | CFile::modeReadWrite, &error)) throw error;
  file.Write(text.data(), static_cast<UINT>(text.size()));
  file.Flush();
  file.Close();
  const std::string host = slot.JournalHost();
  if (int err = Dev().Fs().SyncFolderOf(host)) throw CFileException::FromOsError(err, slot.journal, host);
}

JournalRead ReadJournal(const JournalSlot& slot) {
  JournalRead read;
  const std::string host = slot.JournalHost();
  if (std::string why = UntrustedFile(host); !why.empty()) {
    read.state = JournalState::kUnreadable;
    read.error = why;
    read.osError = EPERM;
    return read;
  }
  CFile file;
  CFileException error;
  if (!file.Open(slot.journal, CFile::modeRead, &error)) {
    if (Missing(error.m_lOsError)) return read;
    // Out of descriptors, nothing is known of a journal: an ordinary error,
    // not an interrupted change.
    if (error.m_lOsError == EMFILE || error.m_lOsError == ENFILE) throw error;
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

void RemoveJournal(const JournalSlot& slot) {
  platform::FileSystem& fs = Dev().Fs();
  const std::string host = slot.JournalHost();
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
  throw CFileException::FromOsError(err, slot.journal, host);
}

bool RemoveTempFile(const JournalSlot& slot) {
  const std::string host = slot.TempHost();
  for (int attempt = 0; attempt < 2; ++attempt) {
    int err = Dev().Fs().Remove(host);
    if (err == 0 || err == ENOENT) return true;
  }
  return false;
}

namespace {

// Writes [from, to) of the new content in chunks: write(pos, n) puts its
// bytes [pos, pos + n) at pos of target.
template <typename Write>
void WriteRange(ULONGLONG from, ULONGLONG to, Write write) {
  for (ULONGLONG pos = from; pos < to;) {
    const size_t n = static_cast<size_t>(std::min<ULONGLONG>(kChunk, to - pos));
    write(pos, n);
    pos += n;
  }
}

// The new content over [offset, end), which `write` puts in place; target
// ends `length` long.
template <typename Write>
void Apply(CFile& target, ULONGLONG offset, ULONGLONG end, DWORD length, bool* touched, Write write) {
  if (touched) *touched = false;
  const ULONGLONG oldLength = target.GetLength();
  if (end > oldLength) {
    // Growing: claim the new space first, while the old content is still whole.
    try {
      WriteRange(std::max(offset, oldLength), end, write);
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
  WriteRange(offset, std::min(end, std::max(offset, oldLength)), write);
  target.SetLength(length);
  target.Flush();
}

}  // namespace

void WritePatch(CFile& target, DWORD offset, const BYTE* data, size_t n, DWORD length, bool* touched) {
  Apply(target, offset, ULONGLONG{offset} + n, length, touched, [&](ULONGLONG pos, size_t k) {
    target.Seek(static_cast<LONGLONG>(pos), CFile::begin);
    target.Write(data + (pos - offset), static_cast<UINT>(k));
  });
}

void CopyBack(CFile& source, CFile& target, DWORD length, bool* touched) {
  Apply(target, 0, length, length, touched, [&](ULONGLONG pos, size_t n) {
    target.Seek(static_cast<LONGLONG>(pos), CFile::begin);
    target.CopyFrom(source, pos, n);
  });
}

namespace {

// Why the journal must not be applied to database: "" when its new content
// is a whole database of ours (the checks that open one), the file it goes
// into is one too (the header an open checks), and their sizes agree.
std::string Unfit(const RebuildJournal& journal, const JournalSlot& slot, CFile& database) {
  const std::string name = database.GetHostPath();
  try {
    BYTE bytes[kHeaderSize] = {};
    database.Seek(0, CFile::begin);
    const UINT got = database.Read(bytes, kHeaderSize);
    const PDBHeader header = PDBHeader::FromBytes(bytes);
    if (got < kHeaderSize || !IsValidHeader(header) || !HasFieldList(header, database.GetLength())) {
      return name + " is not a Quorva database, so no change of ours can be finished in it";
    }
  } catch (const CFileException& e) {
    return e.what();
  }
  if (journal.inPlace) {
    if (journal.offset < kHeaderSize || ULONGLONG{journal.offset} + journal.bytes.size() > journal.length) {
      return "the change does not fit the length it gives";
    }
    return "";
  }
  const std::string fault = CPDBDatabase::CheckDatabaseFile(slot.temp);
  return fault.empty() ? "" : "its new content, " + slot.TempHost() + ", is no whole database: " + fault;
}

// Carries out the change the journal describes (through openDatabase when the
// caller holds that database open, writable), then removes the journal and
// the temporary file. A journal whose database is gone is removed. Returns
// false with *reason set when the journal must stay: the change cannot be
// finished now, its database is no longer the file it was written for, what
// it would write is no database, or the journal cannot be removed.
bool FinishRebuild(const RebuildJournal& journal, const JournalSlot& slot, CFile* openDatabase,
                   std::string* reason) {
  CFile temp;
  CFileException error;
  if (!journal.inPlace) {
    const std::string host = slot.TempHost();
    if (std::string why = UntrustedFile(host); !why.empty()) {
      *reason = why;
      return false;
    }
    if (!temp.Open(slot.temp, CFile::modeRead, &error)) {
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
        RemoveJournal(slot);
        temp.Close();
        RemoveTempFile(slot);
        return true;
      }
      database = &ownOpen;
      // The journal names a path; the change belongs to one file.
      if (!WrittenFor(journal, ownOpen)) {
        *reason = journal.database + " is no longer the file this change was made to; the change stays in " +
                  slot.JournalHost();
        return false;
      }
    }
    if (std::string why = Unfit(journal, slot, *database); !why.empty()) {
      *reason = why + "; the change stays in " + slot.JournalHost();
      return false;
    }
    if (journal.inPlace) {
      WritePatch(*database, journal.offset, journal.bytes.data(), journal.bytes.size(), journal.length, nullptr);
    } else {
      CopyBack(temp, *database, journal.length);
    }
    RemoveJournal(slot);
  } catch (const CFileException& e) {
    *reason = e.what();
    return false;
  }
  temp.Close();
  if (!journal.inPlace) RemoveTempFile(slot);
  return true;
}

// Removes a torn journal and the temporary file when nobody is at work; what
// stays is left for the next change, as it was never acted on.
void ForgetTorn(const JournalSlot& slot) {
  std::unique_ptr<RebuildLock> lock = RebuildLock::Try();
  if (!lock || ReadJournal(slot).state != JournalState::kTorn) return;
  try {
    RemoveJournal(slot);
    RemoveTempFile(slot);
  } catch (const CFileException&) {
  }
}

// What a settle does with a whole journal it finds; each caller has its own.
struct SettlePolicy {
  enum class Scope {
    kEvery,     // every whole journal (recovery at start-up)
    kOpenFile,  // only one written for the file the caller holds open
    kTarget,    // one written for that file or naming the database's path
  };
  Scope scope;
  // A change to the database that cannot be finished is removed with the
  // temporary file instead of raising: the file it was for is being replaced.
  bool voidUnfinished;
};

constexpr SettlePolicy kAtStart{SettlePolicy::Scope::kEvery, false};
constexpr SettlePolicy kBeforeChange{SettlePolicy::Scope::kOpenFile, false};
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

// Brings the slot's journal as read to rest for the database at host path
// database ("" for none in particular; it names the errors) under policy.
// mine: the slot is the database's own, so what it holds concerns the
// caller whatever it names. Raises InterruptedChangeError when a journal
// that concerns the caller stays (one that cannot be read might),
// CFileException when removing one fails.
Settled Settle(const JournalRead& read, const JournalSlot& slot, bool mine, const std::string& database,
               const Holding& holding, const SettlePolicy& policy) {
  // Under the lock, what nobody needs is removed: a torn journal and a
  // temporary file that no journal needs.
  switch (read.state) {
    case JournalState::kAbsent:
      if (holding.lock) RemoveTempFile(slot);
      return Settled::kNothing;
    case JournalState::kTorn:
      // Cut short before anything was written: the database is untouched.
      if (!holding.lock) {
        ForgetTorn(slot);
      } else {
        RemoveJournal(slot);
        RemoveTempFile(slot);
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
  const bool concerns = mine || held || policy.scope == SettlePolicy::Scope::kEvery ||
                        (policy.scope == SettlePolicy::Scope::kTarget &&
                         read.journal.database == FullHostPath(database));
  if (!concerns) return Settled::kNothing;  // another database's
  if (!holding.lock) {
    // Finished meanwhile, perhaps: only what is read under the lock counts.
    RebuildLock lock(kChangeWaitMs);
    return Settle(ReadJournal(slot), slot, mine, database, {true, holding.database, holding.reopenFlags}, policy);
  }
  const bool reopen = held && holding.reopenFlags;
  const CString path = reopen ? holding.database->GetFilePath() : CString();
  std::string reason;
  bool finished = false;
  if (reopen) {
    // Finished through the file held, under whatever name it has now.
    holding.database->Close();
    CFile writable;
    CFileException error;
    if (writable.Open(path, CFile::modeReadWrite, &error)) {
      finished = FinishRebuild(read.journal, slot, &writable, &reason);
    } else {
      reason = std::string("cannot open it for writing: ") + error.what();
    }
    writable.Close();
    if (!holding.database->Open(path, *holding.reopenFlags, &error)) throw error;
  } else {
    finished = FinishRebuild(read.journal, slot, held ? holding.database : nullptr, &reason);
  }
  if (!finished) {
    if (!policy.voidUnfinished) {
      throw InterruptedChangeError(database.empty() ? read.journal.database : FullHostPath(database), reason);
    }
    RemoveJournal(slot);
    RemoveTempFile(slot);
    return Settled::kNothing;
  }
  return held ? Settled::kFinishedHeld : Settled::kFinished;
}

// The slots that may hold a change to the open file: its own, then the one
// older builds shared.
std::vector<std::pair<JournalSlot, bool>> SlotsOf(const std::optional<platform::FileId>& id) {
  std::vector<std::pair<JournalSlot, bool>> slots;
  if (id) slots.emplace_back(SlotFor(*id), true);
  slots.emplace_back(LegacySlot(), false);
  return slots;
}

std::optional<platform::FileId> IdentityOf(const CFile& file) {
  try {
    return file.GetIdentity();
  } catch (const CFileException&) {
    return std::nullopt;
  }
}

}  // namespace

bool SettlePending(CFile& openDatabase) {
  bool changed = false;
  for (const auto& [slot, mine] : SlotsOf(IdentityOf(openDatabase))) {
    // A change names the journal's database, which may be the file's old name.
    changed |= Settle(ReadJournal(slot), slot, mine, "", {true, &openDatabase}, kBeforeChange) ==
               Settled::kFinishedHeld;
  }
  return changed;
}

void SettleOpened(CFile& database, UINT flags) {
  const std::vector<std::pair<JournalSlot, bool>> slots = SlotsOf(IdentityOf(database));
  bool any = false;
  for (const auto& [slot, mine] : slots) any |= MayExist(slot.JournalHost());
  if (!any) return;
  // Nothing found in a folder that others may write is applied, nor its
  // database read as if nothing were there.
  CheckDeviceRoot();
  // A glimpse first, so that a database nobody changed is read at once even
  // while another change holds the lock.
  const bool writable = (flags & (CFile::modeWrite | CFile::modeReadWrite)) != 0;
  for (const auto& [slot, mine] : slots) {
    if (!MayExist(slot.JournalHost())) continue;
    Settle(ReadJournal(slot), slot, mine, database.GetHostPath(),
           {false, &database, writable ? std::nullopt : std::optional<UINT>(flags)}, kOnOpen);
  }
}

void SettleBeforeReplace(const std::string& host, CFile* target) {
  std::optional<platform::FileId> id;
  if (target) {
    id = IdentityOf(*target);
  } else {
    platform::FileInfo info;
    if (Dev().Fs().Inspect(host, true, &info) == 0) id = info.id;
  }
  for (const auto& [slot, mine] : SlotsOf(id)) Settle(ReadJournal(slot), slot, mine, host, {true, target}, kBeforeReplace);
}

}  // namespace pdb

bool RecoverInterruptedRebuild() {
  using namespace pdb;
  const platform::Device& dev = Dev();
  std::vector<platform::FolderEntry> entries;
  if (dev.Fs().ListFolder(dev.RootDir(), &entries) != 0) return false;
  // Each journal, and each temporary file, names its slot.
  constexpr std::string_view kStem = "TempQuorvaFile", kJournal = ".journal", kTemp = ".pdb";
  std::vector<JournalSlot> slots;
  for (const platform::FolderEntry& entry : entries) {
    const std::string_view name = entry.name;
    if (!name.starts_with(kStem)) continue;
    std::string_view base;
    if (name.ends_with(kJournal)) base = name.substr(0, name.size() - kJournal.size());
    else if (name.ends_with(kTemp)) base = name.substr(0, name.size() - kTemp.size());
    else continue;
    std::string path(1, '\\');
    path += base;
    const CString journal = CString::FromUtf8(path + std::string(kJournal));
    const CString temp = CString::FromUtf8(path + std::string(kTemp));
    if (std::none_of(slots.begin(), slots.end(), [&](const JournalSlot& s) { return s.journal == journal; })) {
      slots.push_back({journal, temp});
    }
  }
  if (slots.empty()) return false;
  std::unique_ptr<RebuildLock> lock = RebuildLock::Try();
  if (!lock) return false;  // a change at work settles them itself
  bool settled = false;
  for (const JournalSlot& slot : slots) {
    try {
      settled |= Settle(ReadJournal(slot), slot, false, "", {true}, kAtStart) != Settled::kNothing;
    } catch (const CFileException&) {
      // Left alone: opening its database says why.
    }
  }
  return settled;
}

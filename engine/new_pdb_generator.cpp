#include "engine/new_pdb_generator.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "engine/coding.h"
#include "platform/core/device.h"

using namespace pdb;

namespace {

struct DesignType {
  const char16_t* name;
  PDBFieldDef def;
};

constexpr DesignType kDesignTypes[] = {
    {u"TEXT", {PDB_TEXT, 32765, 0}}, {u"NUMBER", {PDB_DOUBLE, 18, 18}}, {u"TRUE/FALSE", {PDB_BOOLEAN, 0, 0}},
    {u"DATE", {PDB_DATE, 0, 0}},     {u"TIME", {PDB_TIME, 0, 0}},       {u"DATE/TIME", {PDB_TIMESTAMP, 0, 0}},
};

}  // namespace

std::optional<PDBFieldDef> DesignTypeDef(const CString& designType) {
  for (const DesignType& t : kDesignTypes) {
    if (designType == t.name) return t.def;
  }
  return std::nullopt;
}

std::optional<char16_t> FirstBeyondLatin1(const CString& name) {
  for (char16_t ch : name.str()) {
    if (ch > 0xFF) return ch;
  }
  return std::nullopt;
}

SchemaBlockResult BuildSchemaBlock(const std::vector<DesignColumn>& columns) {
  SchemaBlockResult result;
  std::vector<const DesignColumn*> named;
  for (const DesignColumn& c : columns) {
    if (!c.name.IsEmpty()) named.push_back(&c);
  }
  if (named.empty()) return result;
  if (named.size() > 0xFFFF) {
    result.error = u"Too many fields for one table";
    return result;
  }
  Bytes block(2 + 2 * named.size());
  SetWord(block.data(), static_cast<WORD>(named.size()));
  for (size_t f = 0; f < named.size(); ++f) {
    const DesignColumn& c = *named[f];
    std::optional<PDBFieldDef> def = c.stored ? c.stored : DesignTypeDef(c.designType);
    if (!def) {
      result.error = CString(u"Unknown data type for [") + c.name + u"]";
      return result;
    }
    if (static_cast<size_t>(c.name.GetLength()) > kMaxFieldNameChars) {
      result.error = CString(u"The field name is longer than 255 characters: [") + c.name.Left(20) + u"...]";
      return result;
    }
    // The file keeps a name's characters as single bytes: any other would
    // come back as a different one.
    if (std::optional<char16_t> beyond = FirstBeyondLatin1(c.name)) {
      result.error = CString(u"The field name [") + c.name +
                     CString::Format("] cannot be stored: the character U+%04X is not one of U+0000 to U+00FF",
                                     static_cast<unsigned>(*beyond));
      return result;
    }
    if (block.size() > kMaxBlockOffset) break;  // reported below
    SetWord(block.data() + 2 + 2 * f, static_cast<WORD>(block.size()));
    PutWord(block, def->type);
    PutWord(block, def->size);
    PutWord(block, def->scale);
    std::string name = c.name.ToLatin1();
    block.insert(block.end(), name.begin(), name.end());
    block.push_back(0);
  }
  if (block.size() > kMaxBlockOffset) {
    result.error = u"The table's fields do not fit in one database";
    return result;
  }
  result.block = std::move(block);
  return result;
}

// The sum is formed in 64 bits and only then cut to an unsigned 32-bit count.
DWORD PdbTimeNow() { return static_cast<DWORD>(static_cast<long long>(std::time(nullptr)) + kPdbEpochToUnix); }

CNewPDBGenerator::~CNewPDBGenerator() {
  if (m_bOpen) Discard();  // never raise from a destructor
}

// Releases the lock last, so the file is gone before another creation can begin under the same
// name.
void CNewPDBGenerator::Discard() {
  m_file.Abort();
  platform::Device& device = platform::Device::Current();
  platform::FileInfo info;
  std::optional<std::string> host = device.HostPath(m_strNewFile);
  // Only the file written here: whatever took its name since stays.
  if (host && device.Fs().Inspect(*host, false, &info) == 0 && info.id == m_newId) device.Fs().Remove(*host);
  m_bOpen = FALSE;
  m_lock.reset();
}

BOOL CNewPDBGenerator::CreateDatabase() {
  m_bOpen = FALSE;
  m_strError.clear();
  m_strTarget = m_strPath.IsEmpty() ? CString(u"\\My Documents\\") + m_strName + u".pdb" : m_strPath;
  platform::Device& device = platform::Device::Current();
  // A symbolic link keeps leading where it led: the file it points to is
  // replaced, in that file's folder, and the link stays.
  if (const std::optional<std::string> at = device.HostPath(m_strTarget)) {
    platform::FileInfo info;
    if (device.Fs().Inspect(*at, false, &info) == 0 && info.kind == platform::FileKind::kLink) {
      std::string resolved;
      if (device.Fs().FullPath(*at, &resolved) != 0) {
        m_strError = *at + ": a symbolic link to nothing";
        return FALSE;
      }
      m_strTarget = CString::FromHostName(resolved);
    }
  }
  m_strNewFile = m_strTarget + u".quorva-new";
  std::optional<std::string> host = device.HostPath(m_strNewFile);
  if (!host) {
    m_strError = m_strTarget.ToUtf8() + ": not a name a file can have";
    return FALSE;
  }
  try {
    m_lock = std::make_unique<RebuildLock>(kChangeWaitMs);
  } catch (const CFileException& e) {
    m_strError = e.what();
    return FALSE;
  }
  // Made new, never through a file or link already there: creations hold the
  // lock, so one found is left from a creation cut short, or planted. Removing
  // it removes the link, not what it leads to.
  CFileException error;
  bool made = m_file.Open(m_strNewFile, CFile::modeCreateNew | CFile::modeReadWrite, &error);
  if (!made && error.m_lOsError == EEXIST && device.Fs().Remove(*host) == 0) {
    made = m_file.Open(m_strNewFile, CFile::modeCreateNew | CFile::modeReadWrite, &error);
  }
  if (made) {
    try {
      m_newId = m_file.GetIdentity();
      // A database replaced keeps who may read it: a private one stays private.
      platform::FileInfo old;
      const std::optional<std::string> target = device.HostPath(m_strTarget);
      if (target && device.Fs().Inspect(*target, true, &old) == 0 && old.kind == platform::FileKind::kFile) {
        m_file.SetPermissions(old.permissions);
      }
    } catch (const CFileException& e) {
      error = e;
      made = false;
    }
  }
  if (!made) {
    m_strError = error.what();
    m_file.Abort();
    // Made, perhaps, before a later step failed; the name was free, so it is ours.
    if (error.m_lOsError != EEXIST && error.m_lOsError != ENOENT) device.Fs().Remove(*host);
    m_lock.reset();
    return FALSE;
  }
  m_bOpen = TRUE;
  WriteHeader();
  return TRUE;
}

void CNewPDBGenerator::WriteHeader() {
  BYTE header[kHeaderSize] = {};
  // Cut to 31 characters of one byte each, so the zeroed 32-byte field keeps a zero after the
  // name.
  std::string name = m_strName.Left(static_cast<int>(kMaxNameChars)).ToLatin1();
  std::memcpy(header + kNameOffset, name.data(), name.size());
  SetWord(header + kAttributesOffset, kBackupAttribute);
  const DWORD now = PdbTimeNow();
  SetDword(header + kCreationDateOffset, now);
  SetDword(header + kModificationDateOffset, now);
  // The schema block starts right behind the header, so its offset is the header's size.
  // WriteSchema must therefore be the next write.
  SetDword(header + kAppInfoIdOffset, kHeaderSize);
  std::memcpy(header + kTypeOffset, kType, 4);
  std::memcpy(header + kCreatorOffset, kCreator, 4);
  m_file.Seek(0, CFile::begin);
  m_file.Write(header, kHeaderSize);
}

int CNewPDBGenerator::WriteSchema(const BYTE* block, int n) {
  m_file.Write(block, static_cast<UINT>(n));
  return n;
}

BOOL CNewPDBGenerator::Close() {
  // Nothing is pending before CreateDatabase or after a finished Close, so a repeated call does no
  // harm.
  if (!m_bOpen) return TRUE;
  platform::Device& device = platform::Device::Current();
  try {
    m_file.Flush();
    m_file.Close();
    // The database being replaced, held so that a journal for it is settled through it.
    CFile held;
    CFileException error;
    const bool isHeld = held.Open(m_strTarget, CFile::modeReadWrite, &error);
    // Only EBUSY stops the replacement; a target that cannot be opened for another reason, such as
    // not existing yet, does not.
    if (!isHeld && error.m_lOsError == EBUSY) throw error;
    const std::string target = device.HostPath(m_strTarget).value_or("");
    // Comes before the rename, while the target's path still leads to the old file.
    SettleBeforeReplace(target, isHeld ? &held : nullptr);
    const std::string newFile = device.HostPath(m_strNewFile).value_or("");
    platform::FileInfo info;
    if (int err = device.Fs().Inspect(newFile, false, &info)) {
      throw CFileException::FromOsError(err, m_strNewFile, newFile);
    }
    // The rename goes by name, not by open file, so the identity is compared just before it.
    if (info.id != m_newId) {
      throw CFileException::WithMessage(CFileException::genericException, EEXIST, m_strNewFile,
                                        newFile + ": replaced by another file while the database was written");
    }
    if (int err = device.Fs().Rename(newFile, target)) throw CFileException::FromOsError(err, m_strTarget, target);
    // After the rename the temporary name is no longer ours, so the destructor must find nothing
    // to discard.
    m_bOpen = FALSE;
    // The new database is in place; this only makes the rename durable sooner.
    device.Fs().SyncFolderOf(target);
    m_lock.reset();
  } catch (const CFileException&) {
    // Also clears m_bOpen, so the destructor does not discard a second time after the exception
    // reaches the caller.
    Discard();
    throw;
  }
  return TRUE;
}

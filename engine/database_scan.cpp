#include "engine/database_scan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "engine/pdb_format.h"
#include "engine/pdb_types.h"
#include "platform/core/file.h"
#include "platform/core/folders.h"

namespace {

// A header this short cannot hold the type and creator that identify a database.
constexpr size_t kIdentificationSize = pdb::kCreatorOffset + 4;
// Only this much of a candidate file is read.
constexpr UINT kProbeSize = 80;

// What went wrong, without the path the exception's text starts with (the
// system's reasons hold no ": ").
std::string Reason(const CFileException& e) {
  const std::string what = e.what();
  const size_t colon = what.rfind(": ");
  return colon == std::string::npos ? what : what.substr(colon + 2);
}

// One attempt to read the start of a file and its length: "" when it read,
// else why not; *opened false when it did not even open.
std::string ReadProbe(const CString& path, BYTE* buffer, UINT* got, ULONGLONG* length, bool* opened) {
  CFile file;
  CFileException error;
  *opened = file.Open(path, CFile::modeRead, &error);
  if (!*opened) return Reason(error);
  std::string why;
  try {
    *got = file.Read(buffer, kProbeSize);
    *length = file.GetLength();
  } catch (const CFileException& e) {
    *got = 0;
    why = Reason(e);
  }
  file.Abort();
  return why;
}

}  // namespace

bool HasDatabaseExtension(const CString& name) {
  int at = name.Find(CString(u"pdb"));
  if (at < 0) at = name.Find(CString(u"PDB"));
  return at >= 0 && at + 3 == name.GetLength();
}

void ProbeDatabaseFile(const CString& folder, const CString& name, const DatabaseFound& found,
                       const OpenBlocked& blocked, const DatabaseUnreadable& unreadable) {
  if (!HasDatabaseExtension(name)) return;
  const CString path = folder + name;
  BYTE probe[std::max<size_t>(kProbeSize, pdb::kHeaderSize)] = {};
  UINT got = 0;
  ULONGLONG length = 0;
  bool opened = false;
  std::string why = ReadProbe(path, probe, &got, &length, &opened);
  if (!opened && blocked && blocked()) why = ReadProbe(path, probe, &got, &length, &opened);
  if (!why.empty()) {
    if (unreadable) unreadable(path, why);
    return;
  }
  if (got < kIdentificationSize) return;
  PDBHeader header = PDBHeader::FromBytes(probe);
  if (!IsValidHeader(header) || !HasFieldList(header, length)) return;
  const char* raw = reinterpret_cast<const char*>(header.name);
  found(CString::FromLatin1(std::string_view(raw, ::strnlen(raw, pdb::kNameSize))), path);
}

void ScanForDatabases(const CString& folder, const DatabaseFound& found, const OpenBlocked& blocked,
                      const DatabaseUnreadable& unreadable) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(folder + CString(u"*.*"), &data);
  if (find == INVALID_HANDLE_VALUE) {
    // An empty folder has no first entry; one gone since it was listed holds nothing.
    const DWORD error = GetLastError();
    if (unreadable && error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      unreadable(folder, error == ERROR_ACCESS_DENIED ? std::strerror(EACCES) : "the folder cannot be read");
    }
    return;
  }
  do {
    CString name(data.cFileName);
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      ScanForDatabases(folder + name + CString(u"\\"), found, blocked, unreadable);
    } else {
      ProbeDatabaseFile(folder, name, found, blocked, unreadable);
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

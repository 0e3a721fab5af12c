#include "engine/database_scan.h"

#include <algorithm>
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

// One attempt to read the start of a file and its length; false when it
// cannot be opened.
bool ReadProbe(const CString& path, BYTE* buffer, UINT* got, ULONGLONG* length) {
  CFile file;
  if (!file.Open(path, CFile::modeRead)) return false;
  try {
    *got = file.Read(buffer, kProbeSize);
    *length = file.GetLength();
  } catch (const CFileException&) {
    *got = 0;  // unreadable: not listed
  }
  file.Abort();
  return true;
}

}  // namespace

bool HasDatabaseExtension(const CString& name) {
  int at = name.Find(CString(u"pdb"));
  if (at < 0) at = name.Find(CString(u"PDB"));
  return at >= 0 && at + 3 == name.GetLength();
}

void ProbeDatabaseFile(const CString& folder, const CString& name, const DatabaseFound& found,
                       const OpenBlocked& blocked) {
  if (!HasDatabaseExtension(name)) return;
  const CString path = folder + name;
  BYTE probe[std::max<size_t>(kProbeSize, pdb::kHeaderSize)] = {};
  UINT got = 0;
  ULONGLONG length = 0;
  if (!ReadProbe(path, probe, &got, &length) && !(blocked && blocked() && ReadProbe(path, probe, &got, &length)))
    return;
  if (got < kIdentificationSize) return;
  PDBHeader header = PDBHeader::FromBytes(probe);
  if (!IsValidHeader(header) || !HasFieldList(header, length)) return;
  const char* raw = reinterpret_cast<const char*>(header.name);
  found(CString::FromLatin1(std::string_view(raw, ::strnlen(raw, pdb::kNameSize))), path);
}

void ScanForDatabases(const CString& folder, const DatabaseFound& found, const OpenBlocked& blocked) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(folder + CString(u"*.*"), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    CString name(data.cFileName);
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      ScanForDatabases(folder + name + CString(u"\\"), found, blocked);
    } else {
      ProbeDatabaseFile(folder, name, found, blocked);
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

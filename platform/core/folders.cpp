/*
 * Offers the Win32 folder calls on top of the host file system: device paths are mapped with
 * HostPath, and errno values become last-error codes. For a wildcard, FindFirstFileW takes a
 * snapshot of the folder, returns its first match and stores the rest of the search in a handle
 * table; FindNextFileW moves that state on, and FindClose drops it. The HANDLE is the table's
 * integer key cast to a pointer type. Wildcards work in the last part of a path only; the folder
 * part is used as it stands.
 */
#include "platform/core/folders.h"

#include <cerrno>
#include <cwctype>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/device.h"
#include "platform/core/handle_table.h"

namespace {

struct FindState {
  std::vector<platform::FolderEntry> entries;  // the folder as it stood at the search's start
  size_t next = 0;                             // past the end once an exact-name search has yielded its entry
  std::u16string pattern;                      // folded; empty means every entry
};

platform::HandleTable<FindState>& Table() {
  static platform::HandleTable<FindState> table;
  return table;
}

HANDLE AddFind(FindState state) { return reinterpret_cast<HANDLE>(Table().Add(std::move(state))); }
FindState* GetFind(HANDLE h) { return Table().Get(reinterpret_cast<std::uintptr_t>(h)); }

char16_t Fold(char16_t c) {
  // ASCII is folded by hand, so it does not depend on the locale; the rest goes by towlower in the
  // current one.
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  // Surrogates stay as they are: one unit alone is no character, and lone ones stand for bytes
  // that are not UTF-8.
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  return static_cast<char16_t>(std::towlower(static_cast<wint_t>(c)));
}

std::u16string FoldAll(std::u16string s) {
  for (char16_t& c : s) c = Fold(c);
  return s;
}

// '*' any run, '?' any one unit; both sides already folded. Iterative with one
// backtrack point, so a pattern of many stars stays linear-ish.
bool Matches(const std::u16string& pat, const std::u16string& name) {
  size_t p = 0, n = 0, starP = std::u16string::npos, starN = 0;
  while (n < name.size()) {
    if (p < pat.size() && (pat[p] == u'?' || pat[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pat.size() && pat[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (starP != std::u16string::npos) {
      // Let the last star take one more unit and try again: a*c on abcc first ends at the third
      // unit with one left over, then gives the star bc and matches.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == u'*') ++p;
  return p == pat.size();
}

// The name as the device sees it (bytes that are not UTF-8 kept as lone
// surrogates), or nullopt when the device could not name it again, so a scan
// never builds a path that maps somewhere else.
std::optional<CString> DeviceName(const char* hostName) {
  std::string_view bytes(hostName);
  CString name = CString::FromHostName(bytes);
  // The last test converts back and compares, which catches names that lose something on the way.
  // The length limit leaves room for the terminator in cFileName.
  if (name.GetLength() >= MAX_PATH || name.Find(u'\\') >= 0 || name.ToHostName() != bytes) return std::nullopt;
  return name;
}

DWORD Attributes(const platform::FolderEntry& entry) {
  DWORD attrs = entry.kind == platform::EntryKind::kFolder         ? FILE_ATTRIBUTE_DIRECTORY
                : entry.kind == platform::EntryKind::kLinkToFolder ? FILE_ATTRIBUTE_REPARSE_POINT
                                                                   : 0;
  if (entry.name[0] == '.') attrs |= FILE_ATTRIBUTE_HIDDEN;
  // NORMAL stands alone: it is used only when no other attribute is set.
  return attrs ? attrs : FILE_ATTRIBUTE_NORMAL;
}

void Fill(LPWIN32_FIND_DATAW data, DWORD attrs, const CString& name) {
  *data = WIN32_FIND_DATAW{};
  data->dwFileAttributes = attrs;
  // copy adds no terminator; the cleared struct supplies it, since at most MAX_PATH - 1 units are
  // written.
  name.str().copy(data->cFileName, MAX_PATH - 1);
}

// The next entry of state's folder that matches; false at the end.
bool Next(FindState& state, LPWIN32_FIND_DATAW data) {
  while (state.next < state.entries.size()) {
    const platform::FolderEntry& entry = state.entries[state.next++];
    std::optional<CString> name = DeviceName(entry.name.c_str());
    if (!name) continue;
    if (!state.pattern.empty() && !Matches(state.pattern, FoldAll(name->str()))) continue;
    Fill(data, Attributes(entry), *name);
    return true;
  }
  return false;
}

HANDLE Fail(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

}  // namespace

HANDLE FindFirstFileW(LPCWSTR path, LPWIN32_FIND_DATAW data) {
  if (!path || !data) return Fail(ERROR_INVALID_PARAMETER);
  std::optional<std::string> host = platform::Device::Current().HostPath(CString(path));
  if (!host) return Fail(ERROR_INVALID_NAME);
  size_t slash = host->rfind('/');
  // /a/b* searches /a, /b* searches / and b* searches the current folder.
  std::string folder = slash == std::string::npos ? "." : host->substr(0, slash == 0 ? 1 : slash);
  std::string last = slash == std::string::npos ? *host : host->substr(slash + 1);
  if (last.empty()) return Fail(ERROR_FILE_NOT_FOUND);

  platform::FileSystem& fs = platform::Device::Current().Fs();
  FindState state;
  // An exact name needs no listing. state stays empty, so the next FindNextFileW reports
  // ERROR_NO_MORE_FILES.
  if (last.find_first_of("*?") == std::string::npos) {
    platform::FileInfo info;
    // Follows links, so a link to a folder counts as a folder here, while a wildcard search marks
    // it as a reparse point.
    if (int err = fs.Inspect(*host, true, &info)) return Fail(platform::ErrorFromErrno(err));
    std::optional<CString> name = DeviceName(last.c_str());
    if (!name) return Fail(ERROR_INVALID_NAME);
    Fill(data,
         (info.kind == platform::FileKind::kFolder ? FILE_ATTRIBUTE_DIRECTORY : 0) |
             (last[0] == '.' ? FILE_ATTRIBUTE_HIDDEN : 0),
         *name);
    if (!data->dwFileAttributes) data->dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    return AddFind(std::move(state));
  }

  // "*.*" has always meant every entry, dotted or not.
  if (last != "*.*" && last != "*") state.pattern = FoldAll(CString::FromHostName(last).str());
  if (int err = fs.ListFolder(folder, &state.entries)) {
    return Fail(err == ENOENT || err == ENOTDIR ? ERROR_PATH_NOT_FOUND : platform::ErrorFromErrno(err));
  }
  // Takes the first match before the handle exists, so a search without one leaves nothing to
  // close.
  if (!Next(state, data)) return Fail(ERROR_FILE_NOT_FOUND);
  return AddFind(std::move(state));
}

BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data) {
  FindState* state = GetFind(find);
  if (!state || !data) {
    SetLastError(state ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!Next(*state, data)) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  return TRUE;
}

BOOL FindClose(HANDLE find) {
  if (!Table().Remove(reinterpret_cast<std::uintptr_t>(find))) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES /*security*/) {
  std::optional<std::string> host = path ? platform::Device::Current().HostPath(CString(path)) : std::nullopt;
  if (!host) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  if (int err = platform::Device::Current().Fs().CreateDir(*host)) {
    // ENOENT here means the parent is missing, as this makes one level only.
    SetLastError(err == ENOENT ? ERROR_PATH_NOT_FOUND : platform::ErrorFromErrno(err));
    return FALSE;
  }
  return TRUE;
}

BOOL DeleteFileW(LPCWSTR path) {
  // A null path fails the same way as one with no host path.
  std::optional<std::string> host = path ? platform::Device::Current().HostPath(CString(path)) : std::nullopt;
  if (!host) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  if (int err = platform::Device::Current().Fs().Remove(*host)) {
    SetLastError(platform::ErrorFromErrno(err));
    return FALSE;
  }
  return TRUE;
}

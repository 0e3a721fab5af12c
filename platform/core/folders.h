// Folder services: enumerating a folder's entries, creating a folder and
// deleting a file. Paths are device paths ("\My Documents\sub\*.*") mapped
// through the current Device; one that would leave its folder is refused
// with ERROR_INVALID_NAME.
#pragma once

#include "platform/core/system.h"

inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x0001;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x0002;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x0010;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x0080;
// A link to a folder. It is not marked as a folder, so a recursive scan never
// follows it and a link cycle cannot make the scan endless.
inline constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x0400;

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes = 0;
  WCHAR cFileName[MAX_PATH] = {};  // zero-terminated
};
using LPWIN32_FIND_DATAW = WIN32_FIND_DATAW*;

// Starts an enumeration of the entries matching the last part of path, a name
// or a pattern with '*' and '?' ("*.*" matches every entry; matching ignores
// case). Entries come in the host's directory order, never "." or "..", and
// names the device could not address again (a backslash inside, too long) are
// left out. Bytes of a name that are not UTF-8 come as lone surrogates
// (CString::FromHostName), so the name opens the same entry again. A name without wildcards finds that
// one entry, with its exact case.
// Returns INVALID_HANDLE_VALUE (GetLastError tells why: ERROR_FILE_NOT_FOUND,
// ERROR_PATH_NOT_FOUND, ERROR_INVALID_NAME) when the folder is missing or
// nothing matches; otherwise a handle the caller must pass to FindClose.
HANDLE FindFirstFileW(LPCWSTR path, LPWIN32_FIND_DATAW data);
// FALSE with ERROR_NO_MORE_FILES at the end.
BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data);
// FALSE for a handle that is not an open enumeration.
BOOL FindClose(HANDLE find);

// FALSE with ERROR_ALREADY_EXISTS when an entry of that name exists,
// ERROR_PATH_NOT_FOUND when the parent folder is missing.
BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security);
// Goes through the device's file system; FALSE when the file is missing, is a
// folder or cannot be removed.
BOOL DeleteFileW(LPCWSTR path);

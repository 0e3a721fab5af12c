// Finding the databases below a folder, as the database list shows them: the
// name stored in each one's header and its path. The list screen and
// `quorva list` both scan through these.
#pragma once

#include <functional>
#include <string>

#include "platform/core/cstring.h"

// True when name ends in "pdb" or "PDB" as its first occurrence of that text
// (a.pdb, a.PDB, apdb; not a.Pdb, not pdb1.pdb).
bool HasDatabaseExtension(const CString& name);

// Called for each database found: the name from its header (the 32-byte name
// field up to its first zero byte, one character per byte) and its path.
using DatabaseFound = std::function<void(const CString& name, const CString& path)>;
// Called when a candidate cannot be opened for reading; true asks for one
// more try (the caller has closed a database that may hold the file).
using OpenBlocked = std::function<bool()>;
// Called for a candidate that cannot be read, so that none is left out
// unsaid: its path (a file, or a folder that cannot be listed) and why, in
// the system's words ("Permission denied", "not a regular file but a FIFO").
using DatabaseUnreadable = std::function<void(const CString& path, const std::string& reason)>;

// Examines folder + name (folder a device path ending in a backslash): when
// the name has the extension and the first 80 bytes hold a header of ours,
// calls found. Reads nothing more of the file. A file with the extension
// that cannot be opened (after blocked, when given, asked for one more try)
// or read goes to unreadable; one that reads but is no database of ours
// (too short, another type or creator, no field list) is passed by.
void ProbeDatabaseFile(const CString& folder, const CString& name, const DatabaseFound& found,
                       const OpenBlocked& blocked = nullptr, const DatabaseUnreadable& unreadable = nullptr);

// Every database below folder, depth first, each folder's entries in the
// order the enumeration yields them, subfolders entered where they come.
// Hidden folders are entered too; links to folders are not followed. A
// folder that cannot be listed goes to unreadable, as a file does.
void ScanForDatabases(const CString& folder, const DatabaseFound& found, const OpenBlocked& blocked = nullptr,
                      const DatabaseUnreadable& unreadable = nullptr);

// The application object: starts the program on the database list screen and
// holds, for the whole run, what the screens share.
#pragma once

#include "engine/pdb_database.h"
#include "platform/core/cstring.h"
#include "platform/ui/app.h"

// "\My Documents\Quorva": created at start-up when missing.
inline constexpr char16_t kDataFolderPath[] = u"\\My Documents\\Quorva";
// Where databases are searched (below) and created (directly in).
inline constexpr char16_t kDocumentsPath[] = u"\\My Documents\\";

class CQuorvaApp : public CWinApp {
 public:
  CQuorvaApp();
  ~CQuorvaApp() override;

  // Makes the data folder when missing and runs the database list screen;
  // FALSE, so the program ends when that screen ends.
  BOOL InitInstance() override;

  // The preferences, loaded by the database list screen at its start.
  int m_nDecimalDigits = 0;
  int m_nDefaultView = 0;
  int m_nTextFieldHeight = 0;
  int m_nColumnWidth = 0;
  // The database being created: its trimmed name and its count of named columns.
  CString m_strNewDatabaseName;
  short m_nNewColumnCount = 0;
  // The one open database of the program; screens open and close it in place.
  CPDBDatabase m_database;
  // The database chosen in the list (folder and file name).
  CString m_strDatabasePath;
};

// The application object; REQUIRES: one exists.
CQuorvaApp* QuorvaApp();

// True when the file search finds an entry of exactly this path, file or folder.
bool PathExists(const CString& path);

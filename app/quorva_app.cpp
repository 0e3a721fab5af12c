#include "app/quorva_app.h"

#include "app/quorva_dlg.h"
#include "platform/core/folders.h"

CQuorvaApp::CQuorvaApp() : CWinApp(u"Quorva") { m_database.UseDecimalDigits(&m_nDecimalDigits); }

CQuorvaApp::~CQuorvaApp() { m_database.CloseDatabase(); }

BOOL CQuorvaApp::InitInstance() {
  // The shell's one-time control initialisation has no counterpart here: the
  // framework's controls need none.
  CString dataFolder(kDataFolderPath);
  // Nothing later depends on the folder, so a failure is not reported.
  if (!PathExists(dataFolder)) CreateDirectoryW(dataFolder, nullptr);

  CQuorvaDlg dlg;
  m_pMainWnd = &dlg;
  dlg.DoModal();
  m_pMainWnd = nullptr;
  return FALSE;
}

CQuorvaApp* QuorvaApp() { return static_cast<CQuorvaApp*>(AfxGetApp()); }

bool PathExists(const CString& path) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(path, &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return true;
}

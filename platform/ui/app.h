// The application object. The program's CQuorvaApp derives from CWinApp; one
// exists at a time and AfxGetApp finds it.
#pragma once

#include "platform/ui/resources.h"
#include "platform/ui/wnd.h"

class CWinApp {
 public:
  explicit CWinApp(const char16_t* appName = nullptr);
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  // Start-up; FALSE ends the program once it returns.
  virtual BOOL InitInstance() { return TRUE; }
  virtual int ExitInstance() { return 0; }

  void BeginWaitCursor();
  void EndWaitCursor();
  void RestoreWaitCursor() {}
  // The icon resource, nullptr when there is none.
  HICON LoadIcon(UINT id) const { return ui::Resources::Get().FindIcon(id); }

  CWnd* m_pMainWnd = nullptr;
  CString m_pszAppName;  // the title message boxes show
};

CWinApp* AfxGetApp();

// Runs the application: InitInstance, then ExitInstance; the exit code.
int AfxWinMain(CWinApp& app);

// The database list screen, the program's main screen: every database below
// "\My Documents\" and the commands on the selected one.
#pragma once

#include "app/color_list_ctrl.h"
#include "engine/database_scan.h"
#include "platform/core/cstring.h"
#include "platform/ui/commandbar.h"
#include "platform/ui/dialog.h"
#include "platform/ui/resources.h"

class CQuorvaDlg : public CDialog {
 public:
  explicit CQuorvaDlg(CWnd* parent = nullptr);

  CCommandBar m_commandBar;
  CColorListCtrl m_listDatabases;
  HICON m_hIcon = nullptr;

  // Lists every database below folder (a device path ending in a backslash),
  // depth first, each one found going to the top of the list.
  void ScanFolder(const CString& folder);
  // Lists folder + name when its name and header make it a database.
  void AddDatabaseFile(const CString& folder, const CString& name);

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  // The action key (the OK command) opens the selected database.
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnSize(UINT type, int cx, int cy) override;

  void OnNewDatabase();
  void OnDeleteDatabase();
  void OnOpenDatabase();
  void OnDesignView();
  void OnPreferences();
  void OnAbout();

 private:
  void InitDatabaseList();
  // A found database goes to the top of the list.
  DatabaseFound AddRow();
  // A candidate that cannot be opened may be held by the application's database.
  static OpenBlocked CloseOpenDatabase();
  // Gives the list the focus and makes row (when not -1) focused, selected
  // and the selection mark.
  void SelectRow(int row);
};

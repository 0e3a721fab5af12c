// The design view: the fields of the database at the application's
// m_strDatabasePath, one row each with name, type and size. Read-only. It
// opens the application's m_database and leaves it open; the caller closes it.
#pragma once

#include "platform/ui/commandbar.h"
#include "platform/ui/dialog.h"
#include "platform/ui/listctrl.h"

class CDesignViewDlg : public CDialog {
 public:
  explicit CDesignViewDlg(CWnd* parent = nullptr);

  CCommandBar m_commandBar;
  CListCtrl m_listFields;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnSize(UINT type, int cx, int cy) override;

 private:
  // Leaves the list empty when the file cannot be opened or has no fields.
  void FillFieldList();
};

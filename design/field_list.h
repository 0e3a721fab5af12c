// The field list: the columns of a new database are defined here, and Ok
// creates the database named by the application's m_strNewDatabaseName in
// "\My Documents\". The rows of the list are the only store of the columns.
#pragma once

#include "platform/ui/commandbar.h"
#include "platform/ui/dialog.h"
#include "platform/ui/listctrl.h"

class CFieldList : public CDialog {
 public:
  explicit CFieldList(CWnd* parent = nullptr);

  CCommandBar m_commandBar;
  CListCtrl m_listColumns;

  void OnAddColumn();
  void OnDeleteColumn();
  void OnModifyColumn();
  // Asks, then creates the database and ends the list with IDOK. Stays open,
  // with its rows, when the user says No, no column is named, the columns do
  // not fit a database, or the file could not be written.
  void OnOk();

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  // The action key (the OK command) does nothing here.
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnSize(UINT type, int cx, int cy) override;

 private:
  void OnListKeyDown(NMHDR* hdr, LRESULT* result);
  void SelectRow(int row);
  // Writes the file; false, with the user told why, when it could not.
  bool CreateDatabaseFile(const CString& name, const std::vector<BYTE>& block);
};

// The column definition dialog: one column's name and design type. The caller
// sets both before DoModal and reads them back after IDOK. Nothing is checked
// here; the field list drops unnamed columns when it creates the database.
#pragma once

#include "platform/ui/combobox.h"
#include "platform/ui/commandbar.h"
#include "platform/ui/dialog.h"

class CColInfoDlg : public CDialog {
 public:
  explicit CColInfoDlg(CWnd* parent = nullptr);

  CCommandBar m_commandBar;
  CString m_strColumnName;
  CComboBox m_comboDataType;
  CString m_strDataType;
  BOOL m_bNameHasFocus = FALSE;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  // The Back key deletes a character of the name; it never closes the dialog.
  void OnCancel() override;

  void OnOk();
};

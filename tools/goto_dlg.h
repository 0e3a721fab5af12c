// Go to record: asks for a record number and accepts only one of a record
// that exists.
#pragma once

#include "platform/ui/commandbar.h"
#include "platform/ui/dialog.h"

class CGotoDlg : public CDialog {
 public:
  explicit CGotoDlg(CWnd* parent = nullptr);

  CCommandBar m_commandBar;
  // The edit's text. After IDOK: the accepted number without white space at
  // either end, 1 to the record count of the open database.
  CString m_strRecordNumber;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  // The action key checks as the soft key "Ok" does.
  void OnOK() override { OnOk(); }
  // The Back key closes at once, whatever the edit holds.
  void OnCancel() override { CDialog::OnCancel(); }

 private:
  // Out of range, empty or too long to read: "Specified Record does not
  // exits" and the dialog stays open with the text as typed.
  void OnOk();
};

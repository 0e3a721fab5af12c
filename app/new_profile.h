// Naming a new database: the first step of New Database. An accepted name
// goes to the application object and the field list opens; this dialog ends
// with the field list's result (IDOK: a database was created).
#pragma once

#include "platform/core/cstring.h"
#include "platform/ui/commandbar.h"
#include "platform/ui/dialog.h"

class CNewProfile : public CDialog {
 public:
  explicit CNewProfile(CWnd* parent = nullptr);

  CCommandBar m_commandBar;
  CString m_strName;  // the edit's text as typed

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  // The action key does what the soft key "Ok" does.
  void OnOK() override { OnOk(); }
  // The Back key deletes the character before the caret; only the soft key
  // "Cancel" closes the dialog without a name.
  void OnCancel() override;

 private:
  void OnOk();
};

// True when name (trimmed) can be a database: "\My Documents\" + name + ".pdb"
// names a file directly in the documents folder that the host can hold.
bool IsAcceptableDatabaseName(const CString& name);

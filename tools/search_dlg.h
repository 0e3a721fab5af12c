// The Find dialog: the text, the field (or all fields) and the four options.
// Its "OK" writes them into the browser's search state, set to start before
// the first field of record 0; the browser then runs the search.
// CFilterDlg: the same text, field and options (not From Cursor Position)
// for the browser's filter.
#pragma once

#include "engine/search.h"
#include "platform/ui/combobox.h"
#include "platform/ui/commandbar.h"
#include "platform/ui/dialog.h"

class CSearchDlg : public CDialog {
 public:
  explicit CSearchDlg(CWnd* parent = nullptr);

  CCommandBar m_commandBar;
  CString m_strSearch;               // the edit's text
  SearchState* m_pSearch = nullptr;  // the browser's, set before DoModal; not owned
  CComboBox m_comboFields;           // "All Fields", then every field of the open database
  BOOL m_bEditHasFocus = FALSE;

 protected:
  // The same dialog on another template with the same control ids; an
  // option the template lacks stays off.
  CSearchDlg(UINT templateId, CWnd* parent);
  void DoDataExchange(CDataExchange* pDX) override;
  // Shows the settings m_pSearch holds (field and options).
  BOOL OnInitDialog() override;
  void OnOK() override {}  // the action key does nothing
  // The Back key deletes a character while the edit has the focus, and
  // closes the dialog from the other controls.
  void OnCancel() override;

 private:
  // An empty text is refused with "Enter string for Search"; a text of
  // blanks is not empty.
  void OnOk();
  BOOL IsChecked(UINT id) const;
};

class CFilterDlg : public CSearchDlg {
 public:
  explicit CFilterDlg(CWnd* parent = nullptr);
};

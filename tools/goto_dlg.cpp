/*
 * Lets the dialog end with IDOK only through OnOk, which the soft key and the action key share.
 */
#include "tools/goto_dlg.h"

#include "app/quorva_app.h"
#include "engine/record_builder.h"
#include "resources/resource.h"
#include "resources/tools_resources.h"

CGotoDlg::CGotoDlg(CWnd* parent) : CDialog(IDD_GOTO, parent) {
  resources::RegisterToolsResources();
  MapCommand(ID_EDIT_OK, [this] { OnOk(); });
  MapCommand(ID_EDIT_CANCEL, [this] { OnCancel(); });
}

void CGotoDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_EDIT_RECORD_NUMBER, m_strRecordNumber);
}

BOOL CGotoDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  return m_commandBar.Create(this) && m_commandBar.InsertMenuBar(IDR_MENU_EDIT_OK_CANCEL) ? TRUE : FALSE;
}

void CGotoDlg::OnOk() {
  UpdateData(TRUE);
  m_strRecordNumber.Trim();
  const std::optional<long long> n = ReadWholeNumber(m_strRecordNumber);
  // The empty result is tested first, since it must not be dereferenced. With 5 records, 1 and 5
  // pass while 0 and 6 are refused; with no records every number is refused.
  if (!n || *n < 1 || *n > QuorvaApp()->m_database.GetRecordCount()) {
    MessageBox(CString(u"Specified Record does not exits"), CString(u"Quorva"), MB_OK);
    return;
  }
  // Not the base OnOK: its data exchange would bring back the untrimmed text.
  EndDialog(IDOK);
}

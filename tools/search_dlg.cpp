/*
 * Lets the user enter a text, a field and four options, and hands them over through the
 * SearchState that m_pSearch points to. Opening the dialog sets the field and the options from
 * that state, and an accepted Ok writes everything back. With a null m_pSearch the dialog still
 * runs, but nothing is preset or stored. The search and filter dialogs differ only in their
 * template.
 */
#include "tools/search_dlg.h"

#include "app/quorva_app.h"
#include "resources/resource.h"
#include "resources/tools_resources.h"

CSearchDlg::CSearchDlg(CWnd* parent) : CSearchDlg(IDD_SEARCH, parent) {}

CFilterDlg::CFilterDlg(CWnd* parent) : CSearchDlg(IDD_FILTER, parent) {}

CSearchDlg::CSearchDlg(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {
  resources::RegisterToolsResources();
  MapCommand(ID_TOOL_OK, [this] { OnOk(); });
  MapCommand(ID_TOOL_CANCEL, [this] { CDialog::OnCancel(); });
  // These two notifications keep the flag by which OnCancel chooses between erasing and closing.
  MapCommandNotify(IDC_EDIT_SEARCH, EN_SETFOCUS, [this] { m_bEditHasFocus = TRUE; });
  MapCommandNotify(IDC_EDIT_SEARCH, EN_KILLFOCUS, [this] { m_bEditHasFocus = FALSE; });
}

void CSearchDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_EDIT_SEARCH, m_strSearch);
  DDX_Control(pDX, IDC_COMBO_SEARCH_FIELDS, m_comboFields);
}

BOOL CSearchDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (!m_commandBar.Create(this) || !m_commandBar.InsertMenuBar(IDR_MENU_TOOL_OK_CANCEL)) return FALSE;
  CPDBDatabase& db = QuorvaApp()->m_database;
  m_comboFields.AddString(CString(u"All Fields"));
  for (WORD f = 0; f < db.m_nFieldCount; ++f) m_comboFields.AddString(db.GetFieldName(f));
  if (m_pSearch) {
    // "All Fields" takes position 0, so field 2 sits at position 3; OnOk subtracts the 1 again.
    m_comboFields.SetCurSel(m_pSearch->bAllFields ? 0 : m_pSearch->nColumn + 1);
    const std::pair<UINT, BOOL> checks[] = {{IDC_CHECK_CASE_SENSITIVE, m_pSearch->bCaseSensitive},
                                            {IDC_CHECK_BEGIN_WITH, m_pSearch->bBeginWith},
                                            {IDC_CHECK_WHOLE_WORD, m_pSearch->bWholeWord},
                                            {IDC_CHECK_FROM_CURSOR, m_pSearch->bFromCursor}};
    for (const auto& [id, on] : checks) {
      // Boxes are only ever checked here, never cleared, so the template must start them
      // unchecked.
      if (CWnd* box = GetDlgItem(static_cast<int>(id)); box && on) box->SendMessage(BM_SETCHECK, 1);
    }
  }
  return TRUE;
}

// A box the template lacks counts as unchecked.
BOOL CSearchDlg::IsChecked(UINT id) const {
  CWnd* box = GetDlgItem(static_cast<int>(id));
  return box && box->SendMessage(BM_GETCHECK) == BST_CHECKED ? TRUE : FALSE;
}

// While the edit has the focus, cancelling sends it a backspace (character 8) and the dialog stays
// open. The Cancel soft key calls the base method directly and so closes in either case.
void CSearchDlg::OnCancel() {
  CWnd* edit = GetDlgItem(IDC_EDIT_SEARCH);
  if (m_bEditHasFocus && edit) {
    edit->SendMessage(WM_CHAR, 8, 0);
    return;
  }
  CDialog::OnCancel();
}

void CSearchDlg::OnOk() {
  UpdateData(TRUE);
  // Only a text of length zero is refused; the state is then left untouched and the dialog stays
  // open.
  if (m_strSearch.IsEmpty()) {
    MessageBox(CString(u"Enter string for Search"), CString(u"Quorva"), MB_OK | MB_ICONHAND);
    return;
  }
  if (m_pSearch) {
    SearchState& s = *m_pSearch;
    s.bCaseSensitive = IsChecked(IDC_CHECK_CASE_SENSITIVE);
    s.bBeginWith = IsChecked(IDC_CHECK_BEGIN_WITH);
    s.bWholeWord = IsChecked(IDC_CHECK_WHOLE_WORD);
    s.bFromCursor = IsChecked(IDC_CHECK_FROM_CURSOR);
    const int selection = m_comboFields.GetCurSel();
    s.bAllFields = selection == 0 ? TRUE : FALSE;
    s.nColumn = selection - 1;
    s.strText = m_strSearch;
    // Each accepted Ok resets the position, so none is carried over from an earlier search.
    s.nRecord = 0;
    s.nField = -1;
  }
  CDialog::OnOK();
}

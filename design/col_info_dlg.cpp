/*
 * Lets the user edit one column's name and pick its type from a fixed list. The strings are
 * exchanged with the controls through DoDataExchange, and OnOk copies them back before the dialog
 * ends. The two focus notifications keep m_bNameHasFocus current, which OnCancel consults.
 */
#include "design/col_info_dlg.h"

#include "engine/pdb_format.h"
#include "resources/design_resources.h"
#include "resources/resource.h"

namespace {
constexpr const char16_t* kDesignTypes[] = {u"TEXT", u"NUMBER", u"TRUE/FALSE", u"DATE", u"TIME", u"DATE/TIME"};
}  // namespace

CColInfoDlg::CColInfoDlg(CWnd* parent) : CDialog(IDD_COLUMN_INFO, parent) {
  resources::RegisterDesignResources();
  MapCommand(ID_COLUMN_INFO_OK, [this] { OnOk(); });
  MapCommand(ID_COLUMN_INFO_CANCEL, [this] { CDialog::OnCancel(); });
  MapCommandNotify(IDC_EDIT_COLUMN_NAME, EN_SETFOCUS, [this] { m_bNameHasFocus = TRUE; });
  MapCommandNotify(IDC_EDIT_COLUMN_NAME, EN_KILLFOCUS, [this] { m_bNameHasFocus = FALSE; });
}

void CColInfoDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_EDIT_COLUMN_NAME, m_strColumnName);
  DDX_Control(pDX, IDC_COMBO_DATATYPE, m_comboDataType);
  DDX_CBString(pDX, IDC_COMBO_DATATYPE, m_strDataType);
}

BOOL CColInfoDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (!m_commandBar.Create(this) || !m_commandBar.InsertMenuBar(IDR_MENU_COLUMN_INFO)) return FALSE;
  // A database stores at most this many characters of a field name; the edit
  // takes no more, so a longer name is never typed only to be refused later.
  if (CWnd* name = GetDlgItem(IDC_EDIT_COLUMN_NAME)) name->SendMessage(EM_LIMITTEXT, pdb::kMaxFieldNameChars);
  for (const char16_t* type : kDesignTypes) m_comboDataType.AddString(CString(type));
  // Has to follow the loop that fills the list. A type that is not in it gives -1 and selects
  // entry 0, TEXT.
  const int entry = m_comboDataType.FindStringExact(-1, m_strDataType);
  m_comboDataType.SetCurSel(entry >= 0 ? entry : 0);
  return TRUE;
}

void CColInfoDlg::OnCancel() {
  // Does not call the base class, so the dialog stays open; the menu's cancel command calls
  // CDialog::OnCancel directly. Character 8 is the backspace.
  if (m_bNameHasFocus) {
    if (CWnd* name = GetDlgItem(IDC_EDIT_COLUMN_NAME)) name->SendMessage(WM_CHAR, 8);
  }
}

void CColInfoDlg::OnOk() {
  UpdateData(TRUE);
  CDialog::OnOK();
}

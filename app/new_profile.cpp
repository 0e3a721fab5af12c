#include "app/new_profile.h"

#include "app/quorva_app.h"
#include "design/field_list.h"
#include "platform/core/device.h"
#include "platform/ui/msgbox.h"
#include "resources/app_resources.h"
#include "resources/resource.h"

namespace {

constexpr char16_t kNameNotAvailable[] = u"Database Name is not available";
constexpr char16_t kExtension[] = u".pdb";
// The longest file name the host's folders hold, in bytes.
constexpr size_t kMaxFileNameBytes = 255;

CString DatabasePath(const CString& name) { return CString(kDocumentsPath) + name + CString(kExtension); }

}  // namespace

bool IsAcceptableDatabaseName(const CString& name) {
  if (name.IsEmpty()) return false;
  // Only ever a file directly in "\My Documents\": no separator, no way up.
  if (name.Find(CString(u"..")) >= 0) return false;
  for (char16_t ch : name.str()) {
    if (ch < 0x20 || ch == 0x7F) return false;
    if (CString(u"\\/:*?\"<>|").Find(ch) >= 0) return false;
  }
  if ((name + CString(kExtension)).ToUtf8().size() > kMaxFileNameBytes) return false;
  return platform::Device::Current().HostPath(DatabasePath(name)).has_value();
}

CNewProfile::CNewProfile(CWnd* parent) : CDialog(IDD_NEW_PROFILE, parent) { resources::RegisterAppResources(); }

void CNewProfile::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_EDIT_DATABASE_NAME, m_strName);
}

BOOL CNewProfile::OnInitDialog() {
  CDialog::OnInitDialog();
  if (!m_commandBar.Create(this) || !m_commandBar.InsertMenuBar(IDR_MENU_NEW_PROFILE)) return FALSE;
  MapCommand(ID_NEW_PROFILE_OK, [this] { OnOk(); });
  MapCommand(ID_NEW_PROFILE_CANCEL, [this] { CDialog::OnCancel(); });
  return TRUE;
}

void CNewProfile::OnCancel() {
  if (CWnd* edit = GetDlgItem(IDC_EDIT_DATABASE_NAME)) edit->SendMessage(WM_CHAR, 8, 0);
}

void CNewProfile::OnOk() {
  UpdateData(TRUE);
  CString name = m_strName;
  name.TrimRight();
  name.TrimLeft();
  if (!IsAcceptableDatabaseName(name)) {
    AfxMessageBox(CString(kNameNotAvailable), MB_OK);
    return;
  }

  // An existing database of this name is protected by the field list, which
  // asks before its Ok replaces the file.
  QuorvaApp()->m_strNewDatabaseName = name;

  CFieldList fieldList(this);
  int result = fieldList.DoModal();
  if (result == IDCANCEL) {
    CDialog::OnCancel();
  } else if (result == IDOK) {
    CDialog::OnOK();
  }
}

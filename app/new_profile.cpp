#include "app/new_profile.h"

#include "app/quorva_app.h"
#include "design/field_list.h"
#include "engine/new_pdb_generator.h"
#include "engine/pdb_database.h"
#include "platform/core/device.h"
#include "platform/core/folders.h"
#include "platform/ui/msgbox.h"
#include "resources/app_resources.h"
#include "resources/resource.h"

namespace {

constexpr char16_t kNameNotAvailable[] = u"Database Name is not available";
constexpr char16_t kExtension[] = u".pdb";
// The longest file name the host's folders hold, in bytes.
constexpr size_t kMaxFileNameBytes = 255;

CString DatabasePath(const CString& name) { return CString(kDocumentsPath) + name + CString(kExtension); }

// A name whose file is missing, or is a database that may be replaced. A
// folder, or a file that is not a database, is never offered for replacing.
bool IsFreeOrDatabase(const CString& name) {
  const CString path = DatabasePath(name);
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(path, &found);
  if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  FindClose(find);
  if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  CPDBDatabase db;
  CFileException error;
  try {
    if (!db.OpenDatabase(path, CFile::modeRead, &error)) {
      // The program's own open database holds it; the field list lets it go before replacing.
      return error.m_cause == CFileException::sharingViolation;
    }
  } catch (const CFileException&) {
    return false;
  }
  return db.HasSchema();
}

}  // namespace

bool IsAcceptableDatabaseName(const CString& name) {
  if (name.IsEmpty()) return false;
  // Only ever a file directly in "\My Documents\": no separator, no way up.
  if (name.Find(CString(u"..")) >= 0) return false;
  for (char16_t ch : name.str()) {
    if (ch < 0x20 || ch == 0x7F) return false;
    if (CString(u"\\/:*?\"<>|").Find(ch) >= 0) return false;
  }
  if ((name + CString(kExtension)).ToHostName().size() > kMaxFileNameBytes) return false;
  return platform::Device::Current().HostPath(DatabasePath(name)).has_value();
}

CNewProfile::CNewProfile(CWnd* parent) : CDialog(IDD_NEW_PROFILE, parent) {
  resources::RegisterAppResources();
  MapCommand(ID_NEW_PROFILE_OK, [this] { OnOk(); });
  MapCommand(ID_NEW_PROFILE_CANCEL, [this] { CDialog::OnCancel(); });
}

void CNewProfile::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_EDIT_DATABASE_NAME, m_strName);
}

BOOL CNewProfile::OnInitDialog() {
  CDialog::OnInitDialog();
  if (!m_commandBar.Create(this) || !m_commandBar.InsertMenuBar(IDR_MENU_NEW_PROFILE)) return FALSE;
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
  // The file's header keeps the name as single bytes: any other character
  // would come back as a different one.
  if (std::optional<char16_t> beyond = FirstBeyondLatin1(name)) {
    AfxMessageBox(CString(kNameNotAvailable) +
                      CString::Format("\n\nThe character U+%04X cannot be stored (only U+0000 to U+00FF can).",
                                      static_cast<unsigned>(*beyond)),
                  MB_OK);
    return;
  }
  if (!IsAcceptableDatabaseName(name) || !IsFreeOrDatabase(name)) {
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

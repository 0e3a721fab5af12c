/*
 * Runs the main screen: it fills a two-column list with the databases a scan finds and carries out
 * commands on the selected row. The scan reports its finds through a callback that inserts rows,
 * and the path in column 1 is what the open, design and delete commands read back later. Opening
 * and designing pass that path to their dialogs through the application object, which also holds
 * the one shared database and the preferences. Commands take the list's selection mark before a
 * dialog opens, so the row can be selected again afterwards.
 */
#include "app/quorva_dlg.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "app/about_dlg.h"
#include "app/new_profile.h"
#include "app/quorva_app.h"
#include "browse/view_dlg.h"
#include "design/design_view_dlg.h"
#include "engine/database_scan.h"
#include "engine/pdb_format.h"
#include "engine/pdb_types.h"
#include "platform/core/file.h"
#include "platform/core/folders.h"
#include "platform/ui/desktop.h"
#include "resources/app_resources.h"
#include "resources/resource.h"
#include "tools/preferences.h"

CQuorvaDlg::CQuorvaDlg(CWnd* parent) : CDialog(IDD_QUORVA_DIALOG, parent) {
  resources::RegisterAppResources();
  m_hIcon = ui::Resources::Get().FindIcon(IDR_MAINFRAME);
  MapCommand(ID_NEW_DATABASE, [this] { OnNewDatabase(); });
  MapCommand(ID_DELETE_DATABASE, [this] { OnDeleteDatabase(); });
  MapCommand(ID_OPEN_DATABASE, [this] { OnOpenDatabase(); });
  MapCommand(ID_DESIGN_VIEW, [this] { OnDesignView(); });
  MapCommand(ID_PREFERENCES, [this] { OnPreferences(); });
  MapCommand(ID_ABOUT, [this] { OnAbout(); });
  // Calls the base class directly, because an IDOK command is diverted by OnCommand to opening a
  // database and would not end the screen.
  MapCommand(ID_EXIT, [this] { CDialog::OnOK(); });
  MapNotify(IDC_LIST_DATABASES, LVN_KEYDOWN, [this](NMHDR* hdr, LRESULT* result) {
    *result = 0;
    // Virtual-key codes of letters equal their capitals, so 'W' matches with or without Shift.
    switch (reinterpret_cast<NMLVKEYDOWN*>(hdr)->wVKey) {
      case '1':
      case 'W': OnNewDatabase(); break;
      case '2':
      case 'E': OnDeleteDatabase(); break;
      case '3':
      case 'R': OnDesignView(); break;
      default: break;
    }
  });
}

void CQuorvaDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_LIST_DATABASES, m_listDatabases);
}

BOOL CQuorvaDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);
  if (!m_commandBar.Create(this) || !m_commandBar.InsertMenuBar(IDR_MENU_DATABASES)) return FALSE;

  PreferenceValues prefs = LoadPreferences();
  CQuorvaApp* app = QuorvaApp();
  // The application's constructor gave its database the address of this field, so the assignment
  // needs no further call to the database.
  app->m_nDecimalDigits = prefs.decimalDigits;
  app->m_nDefaultView = prefs.defaultView;
  app->m_nTextFieldHeight = prefs.textFieldHeight;
  app->m_nColumnWidth = prefs.columnWidth;

  // The list fills the screen from the start, as it does after every resize.
  CRect client;
  GetClientRect(&client);
  m_listDatabases.MoveWindow(0, 0, client.Width(), client.Height(), TRUE);
  InitDatabaseList();
  return TRUE;
}

void CQuorvaDlg::InitDatabaseList() {
  m_listDatabases.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  CRect client;
  GetClientRect(&client);
  // A client 240 wide gives columns of 120 and 170; one 180 wide has a half of 90, below the
  // minimum, and gets 100 and 150.
  int half = client.Width() / 2;
  bool wide = half >= 100;
  m_listDatabases.InsertColumn(0, CString(u"Profile Name"), LVCFMT_LEFT, wide ? half : 100);
  m_listDatabases.InsertColumn(1, CString(u"Profile Path"), LVCFMT_LEFT, wide ? half + 50 : 150);
  ScanFolder(CString(kDocumentsPath));
  SelectRow(0);
}

void CQuorvaDlg::ScanFolder(const CString& folder) {
  CWaitCursor wait;
  ScanForDatabases(folder, AddRow(), CloseOpenDatabase());
}

void CQuorvaDlg::AddDatabaseFile(const CString& folder, const CString& name) {
  ProbeDatabaseFile(folder, name, AddRow(), CloseOpenDatabase());
}

DatabaseFound CQuorvaDlg::AddRow() {
  return [this](const CString& title, const CString& path) {
    // Inserting at 0 pushes earlier rows down, so index 0 is the new row in both calls that
    // follow.
    m_listDatabases.InsertItem(0, CString());
    m_listDatabases.SetItemText(0, 1, path);
    m_listDatabases.SetItemText(0, 0, title);
  };
}

OpenBlocked CQuorvaDlg::CloseOpenDatabase() {
  return [] {
    QuorvaApp()->m_database.CloseDatabase();
    return true;
  };
}

BOOL CQuorvaDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  // Handled before the base class sees it, since the default OK handling would end the dialog.
  if (LOWORD(wParam) == IDOK) {
    OnOpenDatabase();
    return TRUE;
  }
  return CDialog::OnCommand(wParam, lParam);
}

void CQuorvaDlg::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  // A size message can arrive before DoDataExchange has attached the list to its window.
  if (m_listDatabases.GetSafeHwnd()) m_listDatabases.MoveWindow(0, 0, cx, cy, TRUE);
}

void CQuorvaDlg::SelectRow(int row) {
  m_listDatabases.SetFocus();
  if (row < 0) return;
  m_listDatabases.SetItemState(row, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
  m_listDatabases.SetSelectionMark(row);
}

void CQuorvaDlg::OnNewDatabase() {
  int row = m_listDatabases.GetSelectionMark();
  CNewProfile dlg(this);
  if (dlg.DoModal() == IDOK) {
    m_listDatabases.DeleteAllItems();
    ScanFolder(CString(kDocumentsPath));
    row = 0;
  }
  // After a creation row is 0, which an empty list turns into -1; after a cancel the old mark
  // returns, and -1 passes through unchanged.
  SelectRow(row < m_listDatabases.GetItemCount() ? row : -1);
}

void CQuorvaDlg::OnDeleteDatabase() {
  int row = m_listDatabases.GetSelectionMark();
  if (row < 0) return;
  CString name = m_listDatabases.GetItemText(row, 0);
  CString path = m_listDatabases.GetItemText(row, 1);
  CString question = CString(u"Are you sure to delete \"") + name + u"\" Database?";
  // Enter answers No: a file deleted by a key pressed to dismiss the box is lost.
  if (MessageBox(question, CString(u"Quorva"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) return;

  m_listDatabases.DeleteItem(row);
  if (!DeleteFileW(path)) {
    // The shared database may still hold this file open, so it is closed before the second and
    // last attempt.
    QuorvaApp()->m_database.CloseDatabase();
    if (!DeleteFileW(path))
      MessageBox(CString(u"Could not delete the database."), CString(u"Quorva"), MB_OK | MB_ICONHAND);
  }
  // Deleting row 3 selects row 2; deleting row 0 selects the row that moved up into its place, or
  // -1 when none is left.
  int next = row > 0 ? row - 1 : (m_listDatabases.GetItemCount() > 0 ? 0 : -1);
  SelectRow(next);
  m_listDatabases.Invalidate();
}

void CQuorvaDlg::OnOpenDatabase() {
  int row = m_listDatabases.GetSelectionMark();
  if (row < 0) return;
  QuorvaApp()->m_strDatabasePath = m_listDatabases.GetItemText(row, 1);
  // Starting from kReopen makes the loop run at least once; each turn builds a fresh browser on
  // the same stored path.
  int result = CViewDlg::kReopen;
  while (result == CViewDlg::kReopen) {
    CViewDlg browser(this);
    result = browser.DoModal();
  }
  if (result == IDOK) {
    SelectRow(row);
    m_listDatabases.EnsureVisible(row, FALSE);
  }
}

void CQuorvaDlg::OnDesignView() {
  int row = m_listDatabases.GetSelectionMark();
  if (row < 0) return;
  CQuorvaApp* app = QuorvaApp();
  app->m_strDatabasePath = m_listDatabases.GetItemText(row, 1);
  CDesignViewDlg dlg(this);
  dlg.DoModal();
  // The database belongs to the application and outlives the dialog, so it is closed here whatever
  // the dialog returned.
  app->m_database.CloseDatabase();
  m_listDatabases.SetFocus();
}

void CQuorvaDlg::OnPreferences() {
  int row = m_listDatabases.GetSelectionMark();
  CPreferences dlg(this);
  dlg.DoModal();
  // With no row marked this is -1, and the list just regains the focus.
  SelectRow(row);
}

void CQuorvaDlg::OnAbout() {
  int row = m_listDatabases.GetSelectionMark();
  CAboutDlg dlg(this);
  dlg.DoModal();
  SelectRow(row);
}

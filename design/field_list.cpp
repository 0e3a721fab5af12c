/*
 * Collects the columns of a new database and creates its file. The rows of the list control are
 * the only store of the design: adding and modifying pass a row's two texts through CColInfoDlg,
 * and OnOk reads them all back. From there the columns go to BuildSchemaBlock, and the block it
 * returns goes to CreateDatabaseFile. Menu commands and the list's shortcut keys end in the same
 * handlers.
 */
#include "design/field_list.h"

#include <vector>

#include "app/quorva_app.h"
#include "design/col_info_dlg.h"
#include "engine/new_pdb_generator.h"
#include "platform/core/folders.h"
#include "platform/ui/desktop.h"
#include "resources/design_resources.h"
#include "resources/resource.h"

namespace {
const CString kCaption(u"Quorva");
}  // namespace

CFieldList::CFieldList(CWnd* parent) : CDialog(IDD_FIELD_LIST, parent) {
  resources::RegisterDesignResources();
  MapCommand(ID_ADD_COLUMN, [this] { OnAddColumn(); });
  MapCommand(ID_DELETE_COLUMN, [this] { OnDeleteColumn(); });
  MapCommand(ID_MODIFY_COLUMN, [this] { OnModifyColumn(); });
  MapCommand(ID_FIELD_LIST_OK, [this] { OnOk(); });
  MapCommand(ID_FIELD_LIST_CANCEL, [this] { CDialog::OnCancel(); });
  MapNotify(IDC_LIST_COLUMNS, LVN_KEYDOWN, [this](NMHDR* hdr, LRESULT* result) { OnListKeyDown(hdr, result); });
}

void CFieldList::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_LIST_COLUMNS, m_listColumns);
}

BOOL CFieldList::OnInitDialog() {
  CDialog::OnInitDialog();
  if (!m_commandBar.Create(this) || !m_commandBar.InsertMenuBar(IDR_MENU_FIELD_LIST)) return FALSE;
  CRect client;
  GetClientRect(&client);
  m_listColumns.MoveWindow(client);
  m_listColumns.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  const int half = client.Width() / 2;
  // A client width of 300 gives half = 150 and columns of 170 and 130, which fill it exactly.
  // Below 240 the fixed widths 120 and 100 apply.
  const bool wide = half >= 120;
  m_listColumns.InsertColumn(0, CString(u"Field Name"), LVCFMT_LEFT, wide ? half + 20 : 120);
  m_listColumns.InsertColumn(1, CString(u"Field Type"), LVCFMT_LEFT, wide ? half - 20 : 100);
  return TRUE;
}

BOOL CFieldList::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The Enter key sends IDOK in a dialog. Swallowing it keeps the base class from closing the list
  // without creating a database; the menu's own command id still reaches OnOk.
  if (LOWORD(wParam) == IDOK) return TRUE;
  return CDialog::OnCommand(wParam, lParam);
}

void CFieldList::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  // The list has no window until DoDataExchange attaches it, and a size message may come earlier.
  if (m_listColumns.GetSafeHwnd()) m_listColumns.MoveWindow(0, 0, cx, cy);
}

void CFieldList::OnListKeyDown(NMHDR* hdr, LRESULT* result) {
  *result = 0;
  // Virtual key codes of letters and digits equal their capital ASCII characters, so W matches
  // with or without Shift.
  switch (reinterpret_cast<NMLVKEYDOWN*>(hdr)->wVKey) {
    case '1':
    case 'W': OnAddColumn(); break;
    case '2':
    case 'E': OnDeleteColumn(); break;
    case '3':
    case 'R': OnModifyColumn(); break;
    case '4':
    case 'S': OnOk(); break;
    default: break;
  }
}

// Sets the selection mark along with the visible selection, because OnDeleteColumn and
// OnModifyColumn find their row by the mark alone.
void CFieldList::SelectRow(int row) {
  m_listColumns.SetFocus();
  m_listColumns.SetItemState(row, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
  m_listColumns.SetSelectionMark(row);
}

void CFieldList::OnAddColumn() {
  CColInfoDlg dlg(this);
  if (dlg.DoModal() != IDOK) return;
  const int row = m_listColumns.InsertItem(m_listColumns.GetItemCount(), dlg.m_strColumnName);
  m_listColumns.SetItemText(row, 1, dlg.m_strDataType);
  SelectRow(row);
  m_listColumns.EnsureVisible(row, FALSE);
}

void CFieldList::OnDeleteColumn() {
  const int row = m_listColumns.GetSelectionMark();
  if (row >= 0 && row < m_listColumns.GetItemCount()) m_listColumns.DeleteItem(row);
  m_listColumns.SetFocus();
  // The selection returns to the first row, not to the neighbour of the deleted one.
  if (m_listColumns.GetItemCount() > 0) SelectRow(0);
}

void CFieldList::OnModifyColumn() {
  const int row = m_listColumns.GetSelectionMark();
  if (row < 0 || row >= m_listColumns.GetItemCount()) return;
  CColInfoDlg dlg(this);
  dlg.m_strColumnName = m_listColumns.GetItemText(row, 0);
  dlg.m_strDataType = m_listColumns.GetItemText(row, 1);
  // The row is changed only after this point, so cancelling keeps its old name and type.
  if (dlg.DoModal() != IDOK) return;
  m_listColumns.SetItemText(row, 0, dlg.m_strColumnName);
  m_listColumns.SetItemText(row, 1, dlg.m_strDataType);
  SelectRow(row);
  m_listColumns.EnsureVisible(row, FALSE);
}

void CFieldList::OnOk() {
  if (MessageBox(CString(u"Do you want to create new Database now"), kCaption, MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  CQuorvaApp* app = QuorvaApp();
  std::vector<DesignColumn> columns;
  int named = 0;
  for (int row = 0; row < m_listColumns.GetItemCount(); ++row) {
    DesignColumn column{m_listColumns.GetItemText(row, 0), m_listColumns.GetItemText(row, 1)};
    if (!column.name.IsEmpty()) ++named;
    // Unnamed rows are handed on as well; only the count leaves them out.
    columns.push_back(std::move(column));
  }
  // Stored before the checks below, so the application holds the new count even when no database
  // is created.
  app->m_nNewColumnCount = static_cast<short>(named);
  if (named == 0) {
    MessageBox(CString(u"No Field Name is mentioned, Please enter Field Name"), kCaption, MB_OK | MB_ICONHAND);
    return;
  }
  SchemaBlockResult schema = BuildSchemaBlock(columns);
  if (!schema.error.IsEmpty()) {
    MessageBox(schema.error, kCaption, MB_OK | MB_ICONHAND);
    return;
  }
  // No message is needed here: the user has either declined to replace the file or been told of
  // the failure. The dialog stays open with its rows intact.
  if (!CreateDatabaseFile(app->m_strNewDatabaseName, schema.block)) return;
  MessageBox(CString(u"New Database created Successfully "), kCaption, MB_OK);
  CDialog::OnOK();
}

bool CFieldList::CreateDatabaseFile(const CString& name, const std::vector<BYTE>& block) {
  CQuorvaApp* app = QuorvaApp();
  const CString path = CString(kDocumentsPath) + name + u".pdb";
  if (PathExists(path)) {
    // Asked before anything is touched: declining leaves both the file and the open database as
    // they are. After a yes the database is closed and is not reopened here, even if creation
    // fails.
    if (MessageBox(CString(u"A database of this name already exists. Replace it?"), kCaption,
                   MB_YESNO | MB_ICONQUESTION) != IDYES) {
      return false;
    }
    // The program's open database may be this very file, which is opened
    // without sharing: it must let go before the file can be replaced.
    app->m_database.CloseDatabase();
  }
  CWaitCursor wait;
  {
    // A failure at any step leaves the old file (if any) whole and no new one.
    CNewPDBGenerator generator;
    generator.SetDatabase(name);
    try {
      if (generator.CreateDatabase()) {
        generator.WriteSchema(block.data(), static_cast<int>(block.size()));
        // Closed inside the try block, so that a CFileException raised while closing also counts
        // as a failure and not as success.
        generator.Close();
        return true;
      }
    } catch (const CFileException&) {
    }
  }
  // Reached when CreateDatabase returns false as well as after an exception. The inner block has
  // ended by then, so the generator is already destroyed while the message waits for an answer.
  MessageBox(CString(u"The database could not be created."), kCaption, MB_OK | MB_ICONHAND);
  return false;
}

#include "browse/view_dlg.h"

#include <cstring>
#include <string_view>

#include "app/quorva_app.h"
#include "engine/pdb_format.h"
#include "platform/core/numbers.h"
#include "platform/ui/desktop.h"
#include "platform/ui/dpi.h"
#include "platform/ui/msgbox.h"
#include "resources/browse_resources.h"
#include "resources/resource.h"
#include "tools/arithmetic.h"
#include "tools/field_actions.h"
#include "tools/goto_dlg.h"
#include "tools/preferences.h"
#include "tools/search_dlg.h"
#include "tools/search_run.h"
#include "tools/update_dlg1.h"

namespace {

const CString kCaption(u"Quorva");
// The strip above the form is 20 pixels high, whatever the screen.
constexpr int kFieldHeaderHeight = 20;

}  // namespace

CViewDlg::CViewDlg(CWnd* parent) : CDialog(IDD_VIEW_DIALOG, parent) {
  resources::RegisterBrowseResources();
  MapCommands(ID_DETAIL_VIEW, 0, [this] { OnDetailView(); });
  MapCommands(ID_CHANGE_VIEW, IDK_CHANGE_VIEW, [this] { OnChangeView(); });
  MapCommands(ID_DELETE_RECORD, IDK_DELETE_RECORD, [this] { OnDeleteRecord(); });
  MapCommands(ID_LAST_RECORD, IDK_LAST_RECORD, [this] { OnLastRecord(); });
  MapCommands(ID_FIRST_RECORD, IDK_FIRST_RECORD, [this] { OnFirstRecord(); });
  MapCommand(ID_VIEW_BACK, [this] { CDialog::OnOK(); });
  MapCommands(ID_ADD_RECORD, IDK_ADD_RECORD, [this] { OnAddRecord(); });
  MapCommands(ID_MODIFY_RECORD, IDK_MODIFY_RECORD, [this] { OnModifyRecord(); });
  MapCommands(ID_FIND, IDK_FIND, [this] { OnFind(); });
  MapCommands(ID_FIND_NEXT, IDK_FIND_NEXT, [this] { OnFindNext(); });
  MapCommands(ID_RECORD_NUMBER, IDK_RECORD_NUMBER, [this] { OnRecordNumber(); });
  MapCommands(ID_ARITHMETIC, 0, [this] { OnArithmetic(); });
  MapCommands(ID_OPEN_URL, 0, [this] { OnOpenUrl(); });
  MapCommands(ID_SEND_MAIL, 0, [this] { OnSendMail(); });
  MapCommand(IDK_CALL, [this] { OnCall(); });
}

void CViewDlg::MapCommands(UINT menuId, UINT keyId, std::function<void()> handler) {
  if (keyId) MapCommand(keyId, handler);
  MapCommand(menuId, std::move(handler));
}

void CViewDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_GRID, m_grid);
}

BOOL CViewDlg::OnInitDialog() {
  BeginWaitCursor();
  CDialog::OnInitDialog();
  if (!m_commandBar.Create(this) || !m_commandBar.InsertMenuBar(IDR_MENU_VIEW)) {
    EndWaitCursor();
    return FALSE;
  }
  bool built = BuildBrowser();
  EndWaitCursor();
  if (!built) EndDialog(IDCANCEL);
  return TRUE;
}

bool CViewDlg::BuildBrowser() {
  CQuorvaApp* app = QuorvaApp();
  CPDBDatabase& db = app->m_database;
  BOOL opened = FALSE;
  try {
    opened = db.OpenDatabase(app->m_strDatabasePath);
  } catch (const CFileException&) {
    opened = FALSE;
  }
  // A file without a field list is no database of ours, here as in the list.
  if (!opened || !db.HasSchema()) {
    // A damaged file says what is wrong with it on the second line.
    const std::string damage = db.GetDamage();
    db.CloseDatabase();
    EndWaitCursor();
    CString text(u"The database could not be opened.");
    if (!damage.empty()) text += CString(u"\n") + CString::FromUtf8(damage);
    MessageBox(text, kCaption, MB_OK | MB_ICONHAND);
    BeginWaitCursor();
    return false;
  }

  CRect client;
  GetClientRect(&client);
  m_grid.MoveWindow(client);
  m_grid.SetExtendedStyle(m_grid.GetExtendedStyle() | LVS_EX_GRIDLINES);
  try {
    FillGrid();
  } catch (const CFileException& e) {
    db.CloseDatabase();
    EndWaitCursor();
    ReportFileError(e);
    BeginWaitCursor();
    return false;
  }

  CreateForm(CRect(0, kFieldHeaderHeight, client.right, client.bottom));
  m_fieldHeader.Create(WS_CHILD | WS_VISIBLE, CString(), CRect(), this, IDC_FIELD_HEADER);
  m_fieldHeader.ShowWindow(SW_SHOW);
  m_fieldHeader.MoveWindow(0, 0, client.Width(), kFieldHeaderHeight, TRUE);
  m_bBuilt = true;

  m_bGridShown = app->m_nDefaultView == 0 || !HasForm();
  SetView(m_bGridShown, FALSE);
  // A browser that opens on the form shows the first record at once.
  if (!m_bGridShown) GoToRecord(0, 0);
  return true;
}

void CViewDlg::FillGrid() {
  CPDBDatabase& db = QuorvaApp()->m_database;
  const int width = ui::ScaleX(LoadPreferences().columnWidth, this);
  for (WORD field = 0; field < db.m_nFieldCount; ++field) {
    m_grid.InsertColumn(field, db.GetFieldName(field), LVCFMT_LEFT);
    m_grid.SetColumnWidth(field, width);
  }
  m_grid.m_nColumnCount = db.m_nFieldCount;
  m_grid.m_nRowCount = db.GetRecordCount();
  const WORD records = db.GetRecordCount();
  m_grid.SetItemCount(records);
  std::string text;
  for (WORD record = 0; record < records; ++record) {
    m_grid.InsertItem(record, CString());
    const DWORD offset = db.GetRecordOffset(record);
    for (WORD field = 0; field < db.m_nFieldCount; ++field) {
      text.clear();
      db.AppendFieldText(offset, field, 0, text);
      m_grid.SetItemTextUtf8(record, field, text);
    }
  }
}

int CViewDlg::GetCurrentPosition(int& nField) {
  if (!m_bGridShown) return FormPosition(nField);
  if (!m_grid.HasCurrentRow()) return -1;
  nField = m_grid.m_nCurrentColumn;
  return m_grid.m_nCurrentRow;
}

void CViewDlg::SetView(BOOL bGrid, BOOL bKeepField) {
  int field = 0;
  int record = GetCurrentPosition(field);
  m_bGridShown = bGrid;
  if (bGrid) {
    m_grid.ShowWindow(SW_SHOW);
    m_grid.SetFocus();
    ShowForm(false);
    m_fieldHeader.ShowWindow(SW_HIDE);
  } else {
    m_grid.ShowWindow(SW_HIDE);
    m_fieldHeader.ShowWindow(SW_SHOW);
    ShowForm(true);
  }
  if (record != -1)
    GoToRecord(record, bKeepField ? field : 0);
  else if (!bGrid)
    UpdateHeaderText(m_recordView.m_nCurrentRecord);  // the strip names the database even without a record
}

void CViewDlg::GoToRecord(int nRecord, int nField) {
  if (!m_bGridShown) {
    FormGoToRecord(nRecord, nField);
    return;
  }
  m_grid.m_nCurrentRow = nRecord;
  m_grid.m_nCurrentColumn = nField;
  m_grid.SetFocus();
  if (!m_grid.HasCurrentRow()) {
    // No record: no row keeps the focus or the selection that would look current.
    m_grid.m_nCurrentRow = -1;
    m_grid.SetItemState(-1, 0, LVIS_FOCUSED | LVIS_SELECTED);
    m_grid.SetSelectionMark(-1);
    m_grid.Invalidate();
    return;
  }
  m_grid.SetItemState(nRecord, LVIS_FOCUSED, LVIS_FOCUSED);
  m_grid.SetItemState(nRecord, LVIS_SELECTED, LVIS_SELECTED);
  m_grid.SetSelectionMark(nRecord);
  m_grid.EnsureVisible(nRecord, TRUE);
  m_grid.SetCurrentSubItem(nRecord, nField);
}

void CViewDlg::UpdateHeaderText(int nRecord) {
  CPDBDatabase& db = QuorvaApp()->m_database;
  const char* raw = reinterpret_cast<const char*>(db.GetHeader().name);
  CString name = CString::FromLatin1(std::string_view(raw, ::strnlen(raw, pdb::kNameSize)));
  m_fieldHeader.m_strText = name + CString::Format(" : Record %d of %d", nRecord + 1, db.GetRecordCount());
  m_fieldHeader.Invalidate();
}

void CViewDlg::FillGridRow(int nRow, BOOL bExistingRow) {
  CPDBDatabase& db = QuorvaApp()->m_database;
  if (!bExistingRow) m_grid.InsertItem(nRow, CString());
  const DWORD offset = db.GetRecordOffset(static_cast<WORD>(nRow));
  for (WORD field = 0; field < db.m_nFieldCount; ++field) {
    CString text = db.GetFieldText(offset, field, 0);
    text.Trim();
    m_grid.SetItemText(nRow, field, std::move(text));
  }
}

BOOL CViewDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  // Before the browser is built (or after it failed) only leaving it works.
  if (!m_bBuilt && id != IDCANCEL && id != ID_VIEW_BACK) return TRUE;
  if (id == IDOK) {
    OnDetailView();
    return TRUE;
  }
  if (id == IDK_RECORD_SHOWN) {
    int field = 0;
    UpdateHeaderText(FormPosition(field));
  }
  return CDialog::OnCommand(wParam, lParam);
}

void CViewDlg::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  if (m_grid.GetSafeHwnd() && m_bBuilt) {
    m_grid.MoveWindow(0, 0, cx, cy, TRUE);
    // The current subitem stays in sight at any size.
    int field = 0;
    if (m_bGridShown && GetCurrentPosition(field) >= 0) {
      m_grid.EnsureVisible(m_grid.m_nCurrentRow, TRUE);
      m_grid.EnsureColumnVisible(m_grid.m_nCurrentColumn);
    }
  }
  if (m_fieldHeader.GetSafeHwnd()) m_fieldHeader.MoveWindow(0, 0, cx, kFieldHeaderHeight, TRUE);
  if (m_bBuilt) LayoutForm(cx, cy);
}

bool CViewDlg::OnFileException(const CFileException& e) {
  QuorvaApp()->m_database.CloseDatabase();
  ReportFileError(e);
  EndDialog(IDCANCEL);
  return true;
}

void CViewDlg::ReportFileError(const CFileException& e) {
  MessageBox(CString(u"The database could not be read.\n\n") + CString::FromUtf8(e.what()), kCaption,
             MB_OK | MB_ICONHAND);
}

void CViewDlg::OnDetailView() {
  int field = 0;
  int record = GetCurrentPosition(field);
  if (record < 0) return;
  CPDBDatabase& db = QuorvaApp()->m_database;
  CString text = CString(u"Column Name : ") + db.GetFieldName(static_cast<WORD>(field)) + CString(u"\n\n") +
                 db.GetFieldText(db.GetRecordOffset(static_cast<WORD>(record)), static_cast<WORD>(field), 2);
  MessageBox(text, kCaption, MB_OK);
}

void CViewDlg::OnChangeView() {
  if (HasForm()) SetView(!m_bGridShown, TRUE);
}

void CViewDlg::OnDeleteRecord() {
  int field = 0;
  int record = GetCurrentPosition(field);
  if (record < 0) return;
  CString question = CString::Format("Are you sure to delete record no. %d ?", record + 1);
  if (MessageBox(question, kCaption, MB_YESNO | MB_ICONQUESTION) != IDYES) return;

  CPDBDatabase& db = QuorvaApp()->m_database;
  int removed = 0;
  std::string why;
  {
    CWaitCursor wait;
    try {
      removed = db.DeleteRecord(static_cast<WORD>(record));
      if (removed <= 0) why = db.GetRefusalReason();
    } catch (const CFileException& e) {
      removed = 0;  // the file keeps its old content
      why = e.what();
    }
  }
  if (removed <= 0) {
    // The row stays: the screen must not show a file that was not changed.
    MessageBox(ReasonMessage(u"The record could not be deleted.", why), kCaption, MB_OK | MB_ICONHAND);
    GoToRecord(record, field);
    return;
  }
  const int count = db.GetRecordCount();
  m_grid.m_nRowCount -= 1;
  m_grid.DeleteItem(record);
  if (record >= count) record = count - 1;
  GoToRecord(record, 0);
}

void CViewDlg::CreateForm(const CRect& rect) {
  m_recordView.m_bReadOnly = TRUE;
  m_recordView.Create(WS_CHILD | WS_VISIBLE, CString(), rect, this, 0);
}

void CViewDlg::ShowForm(bool show) {
  if (!HasForm()) return;
  m_recordView.ShowWindow(show ? SW_SHOW : SW_HIDE);
  if (show) m_recordView.SetFocus();
}

int CViewDlg::FormPosition(int& nField) {
  if (!HasForm()) return -1;
  nField = m_recordView.m_nCurrentField;
  return m_recordView.m_nCurrentRecord;
}

void CViewDlg::FormGoToRecord(int nRecord, int nField) {
  if (!HasForm()) return;
  m_recordView.SetFocus();
  m_recordView.LoadRecord(nRecord);
  UpdateHeaderText(m_recordView.m_nCurrentRecord);
  if (nField != -1) {
    // The form is not scrolled to the field's editor.
    m_recordView.Unmark(m_recordView.m_nCurrentField);
    m_recordView.m_nCurrentField = nField;
    m_recordView.Mark(nField);
  }
}

void CViewDlg::LayoutForm(int cx, int cy) {
  if (HasForm()) m_recordView.MoveWindow(0, kFieldHeaderHeight, cx, cy - kFieldHeaderHeight, TRUE);
}

void CViewDlg::OnLastRecord() { GoToRecord(QuorvaApp()->m_database.GetRecordCount() - 1, 0); }

void CViewDlg::OnFirstRecord() { GoToRecord(0, 0); }

void CViewDlg::FocusView() {
  if (m_bGridShown) {
    m_grid.SetFocus();
  } else {
    ShowForm(true);
  }
}

void CViewDlg::OnAddRecord() {
  int field = 0;
  const int current = GetCurrentPosition(field);
  CUpdateDlg1 dlg(this);
  dlg.m_bModify = 0;
  dlg.m_nRecordIndex = static_cast<WORD>(current);
  const int lastRow = m_grid.m_nRowCount - 1;
  if (dlg.DoModal() == IDOK) {
    const int record = dlg.m_nRecordIndex;
    if (record != lastRow) {
      FillGridRow(record, FALSE);
      m_grid.m_nRowCount += 1;
    }
    GoToRecord(record, 0);
  } else if (current != -1) {
    GoToRecord(current, field);
  } else {
    FocusView();
  }
}

void CViewDlg::OnModifyRecord() {
  int field = 0;
  const int record = GetCurrentPosition(field);
  if (record < 0) return;
  CUpdateDlg1 dlg(this);
  dlg.m_bModify = 1;
  dlg.m_nRecordIndex = static_cast<WORD>(record);
  if (dlg.DoModal() == IDOK) FillGridRow(record, TRUE);
  GoToRecord(record, 0);
}

void CViewDlg::OnFind() {
  CSearchDlg dlg(this);
  m_search.Reset();
  dlg.m_strSearch = m_search.strText;
  dlg.m_pSearch = &m_search;
  if (dlg.DoModal() == IDOK) {
    RunSearch();
  } else {
    FocusView();
  }
}

void CViewDlg::OnFindNext() {
  if (m_search.nRecord != -1 && m_search.nField != -1) RunSearch();
}

void CViewDlg::RunSearch() {
  int field = 0;
  const int record = GetCurrentPosition(field);
  if (SearchAndReport(this, QuorvaApp()->m_database, m_search, record, field)) {
    GoToRecord(m_search.nRecord, m_search.nField);
  } else {
    FocusView();
  }
}

void CViewDlg::OnRecordNumber() {
  int field = 0;
  const int current = GetCurrentPosition(field);
  CGotoDlg dlg(this);
  if (dlg.DoModal() == IDOK) {
    CString number = dlg.m_strRecordNumber;
    GoToRecord(static_cast<int>(platform::WcsToL(number.Trim())) - 1, 0);
  } else if (current != -1) {
    GoToRecord(current, field);
  } else {
    FocusView();
  }
}

void CViewDlg::OnArithmetic() {
  int field = 0;
  const int current = GetCurrentPosition(field);
  CArithmetic dlg(this);
  dlg.m_nInitialColumn = field;
  dlg.DoModal();
  if (current != -1) {
    GoToRecord(current, field);
  } else {
    FocusView();
  }
}

bool CViewDlg::CurrentFieldText(CString& text) {
  int field = 0;
  const int record = GetCurrentPosition(field);
  if (record < 0) return false;
  CPDBDatabase& db = QuorvaApp()->m_database;
  text = db.GetFieldText(db.GetRecordOffset(static_cast<WORD>(record)), static_cast<WORD>(field), 2);
  return true;
}

void CViewDlg::OnOpenUrl() {
  CString text;
  if (CurrentFieldText(text)) OpenUrlAction(this, text);
}

void CViewDlg::OnSendMail() {
  CString text;
  if (CurrentFieldText(text)) SendMailAction(this, text);
}

void CViewDlg::OnCall() {
  CString text;
  if (CurrentFieldText(text)) CallAction(this, text);
}

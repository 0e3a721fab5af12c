#include "browse/view_dlg.h"

#include <cstring>
#include <string_view>

#include "app/quorva_app.h"
#include <numeric>

#include "engine/pdb_format.h"
#include "engine/record_order.h"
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
  MapCommands(ID_SORT_COLUMN, IDK_SORT_COLUMN, [this] { OnSortColumn(); });
  MapCommands(ID_UNDO, IDK_UNDO, [this] { OnUndo(); });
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
  // Every refusal says why on its second line.
  std::string reason;
  try {
    CFileException error;
    if (!db.OpenDatabase(app->m_strDatabasePath, CFile::modeReadWrite, &error)) {
      reason = error.what();
      if (reason.empty()) reason = "it could not be read";
    } else if (!db.HasSchema()) {
      // A file without a field list is no database of ours, here as in the list.
      reason = db.GetDamage().empty() ? "it is not a Quorva database" : db.GetDamage();
    }
  } catch (const CFileException& e) {
    reason = e.what();
  }
  if (!reason.empty()) {
    db.CloseDatabase();
    EndWaitCursor();
    MessageBox(CString(u"The database could not be opened.\n") + CString::FromUtf8(reason), kCaption,
               MB_OK | MB_ICONHAND);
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
  m_order.resize(records);
  std::iota(m_order.begin(), m_order.end(), WORD{0});
  m_rowOf = m_order;
  m_grid.SetItemCount(records);
  std::string text;
  for (WORD record = 0; record < records; ++record) {
    m_grid.InsertItem(record, CString());
    const DWORD offset = db.GetRecordOffset(record);
    for (WORD field = 0; field < db.m_nFieldCount; ++field) {
      text.clear();
      db.AppendFieldText(offset, field, FieldText::kShort, text);
      m_grid.SetItemTextUtf8(record, field, text);
    }
  }
  db.ConfirmUnchanged();
}

int CViewDlg::GetCurrentPosition(int& nField) {
  if (!m_bGridShown) return FormPosition(nField);
  if (!m_grid.HasCurrentRow()) return -1;
  nField = m_grid.m_nCurrentColumn;
  return RecordAt(m_grid.m_nCurrentRow);
}

int CViewDlg::RowOf(int record) const {
  return record >= 0 && record < static_cast<int>(m_rowOf.size()) ? m_rowOf[static_cast<size_t>(record)] : record;
}

int CViewDlg::RecordAt(int row) const {
  return row >= 0 && row < static_cast<int>(m_order.size()) ? m_order[static_cast<size_t>(row)] : row;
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
    FormGoToRecord(-1, -1);  // no record: the form shows none (not the one it showed last), the strip the database
}

void CViewDlg::GoToRecord(int nRecord, int nField) {
  if (!m_bGridShown) {
    FormGoToRecord(nRecord, nField);
    return;
  }
  // The record's row: the same number unless the rows are sorted.
  const int row = RowOf(nRecord);
  m_grid.m_nCurrentRow = row;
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
  m_grid.SetItemState(row, LVIS_FOCUSED, LVIS_FOCUSED);
  m_grid.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
  m_grid.SetSelectionMark(row);
  m_grid.EnsureVisible(row, TRUE);
  m_grid.SetCurrentSubItem(row, nField);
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
  int row = RowOf(nRow);
  if (!bExistingRow) {
    // A sorted grid takes the record at its end until ApplyOrder places it.
    row = Sorted() ? m_grid.GetItemCount() : nRow;
    m_grid.InsertItem(row, CString());
    OrderAfterInsert(nRow, row);
  }
  const DWORD offset = db.GetRecordOffset(static_cast<WORD>(nRow));
  for (WORD field = 0; field < db.m_nFieldCount; ++field) {
    CString text = db.GetFieldText(offset, field, FieldText::kShort);
    text.Trim();
    m_grid.SetItemText(row, field, std::move(text));
  }
}

void CViewDlg::OrderAfterInsert(int record, int row) {
  for (WORD& r : m_order)
    if (r >= record) ++r;
  row = std::clamp(row, 0, static_cast<int>(m_order.size()));
  m_order.insert(m_order.begin() + row, static_cast<WORD>(record));
  m_rowOf = PositionsOf(m_order);
}

void CViewDlg::OrderAfterDelete(int record) {
  const int row = RowOf(record);
  if (row >= 0 && row < static_cast<int>(m_order.size())) m_order.erase(m_order.begin() + row);
  for (WORD& r : m_order)
    if (r > record) --r;
  m_rowOf = PositionsOf(m_order);
}

void CViewDlg::ApplyOrder() {
  CPDBDatabase& db = QuorvaApp()->m_database;
  std::vector<WORD> order;
  if (Sorted()) {
    CWaitCursor wait;
    order = SortedRecordOrder(db, static_cast<WORD>(m_nSortField), m_bSortDescending);
  } else {
    order.resize(db.GetRecordCount());
    std::iota(order.begin(), order.end(), WORD{0});
  }
  if (order.size() == m_order.size() && static_cast<int>(order.size()) == m_grid.GetItemCount()) {
    std::vector<int> from(order.size());
    for (size_t i = 0; i < order.size(); ++i) from[i] = RowOf(order[i]);
    m_grid.ReorderItems(from);
  }
  m_order = std::move(order);
  m_rowOf = PositionsOf(m_order);
  m_recordView.m_pOrder = Sorted() ? &m_order : nullptr;
  m_recordView.m_pPositions = Sorted() ? &m_rowOf : nullptr;
  ShowSortHeading();
}

void CViewDlg::ShowSortHeading() {
  CPDBDatabase& db = QuorvaApp()->m_database;
  for (WORD field = 0; field < db.m_nFieldCount; ++field) {
    CString heading = db.GetFieldName(field);
    if (field == m_nSortField) heading += m_bSortDescending ? CString(u" \u25BC") : CString(u" \u25B2");
    m_grid.SetColumnHeading(field, heading);
  }
}

void CViewDlg::OnSortColumn() {
  int field = m_bGridShown ? m_grid.m_nCurrentColumn : m_recordView.m_nCurrentField;
  const int record = GetCurrentPosition(field);
  if (field < 0 || field >= QuorvaApp()->m_database.m_nFieldCount) return;
  // Ascending, descending, then the file's order again.
  if (m_nSortField != field) {
    m_nSortField = field;
    m_bSortDescending = false;
  } else if (!m_bSortDescending) {
    m_bSortDescending = true;
  } else {
    m_nSortField = -1;
    m_bSortDescending = false;
  }
  ApplyOrder();
  if (record >= 0) {
    GoToRecord(record, field);
  } else {
    m_grid.Invalidate();
    FocusView();
  }
}

void CViewDlg::OnUndo() {
  int field = 0;
  const int current = GetCurrentPosition(field);
  auto back = [&] {
    if (current >= 0)
      GoToRecord(current, field);
    else
      FocusView();
  };
  if (!m_history.CanUndo()) {
    MessageBox(CString(u"There is nothing to undo."), kCaption, MB_OK | MB_ICONASTERISK);
    back();
    return;
  }
  CPDBDatabase& db = QuorvaApp()->m_database;
  ChangeHistory::Undone undone;
  std::string why;
  ChangeHistory::Result result;
  {
    CWaitCursor wait;
    result = m_history.Undo(db, &undone, &why);
  }
  if (result == ChangeHistory::Result::kChangedSince) {
    MessageBox(CString(u"The change cannot be undone: the file was changed since."), kCaption, MB_OK | MB_ICONHAND);
    back();
    return;
  }
  if (result != ChangeHistory::Result::kUndone) {
    MessageBox(ReasonMessage(u"The change could not be undone.", why), kCaption, MB_OK | MB_ICONHAND);
    if (db.WasChangedByAnother()) {
      ShowFileAsItIs();
      return;
    }
    back();
    return;
  }
  const int record = undone.record;
  switch (undone.kind) {
    case ChangeHistory::Kind::kAdd: {
      // The record is gone: the row that takes its place becomes current.
      int row = RowOf(record);
      m_grid.DeleteItem(row);
      m_grid.m_nRowCount -= 1;
      OrderAfterDelete(record);
      row = std::min(row, m_grid.GetItemCount() - 1);
      GoToRecord(RecordAt(row), 0);
      return;
    }
    case ChangeHistory::Kind::kModify: FillGridRow(record, TRUE); break;
    case ChangeHistory::Kind::kDelete:
      FillGridRow(record, FALSE);
      m_grid.m_nRowCount += 1;
      break;
  }
  if (Sorted()) ApplyOrder();
  GoToRecord(record, 0);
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

void CViewDlg::ShowFileAsItIs() {
  // The browser is built again on the file as it now is; nothing of the
  // old one, its undo history included, applies to it.
  QuorvaApp()->m_database.CloseDatabase();
  EndDialog(kReopen);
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
                 db.GetFieldText(db.GetRecordOffset(static_cast<WORD>(record)), static_cast<WORD>(field), FieldText::kFull);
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
  // Enter answers No, as for a database: only Y or F1 deletes.
  if (MessageBox(question, kCaption, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) return;

  CPDBDatabase& db = QuorvaApp()->m_database;
  int removed = 0;
  std::string why;
  std::vector<BYTE> before;
  PDBRecordEntry entry;
  {
    CWaitCursor wait;
    try {
      before = db.GetRecordBytes(static_cast<WORD>(record));
      entry = db.GetRecordEntry(static_cast<WORD>(record));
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
    if (db.WasChangedByAnother()) {
      ShowFileAsItIs();
      return;
    }
    GoToRecord(record, field);
    return;
  }
  m_history.NoteDelete(db, static_cast<WORD>(record), std::move(before), entry);
  const int count = db.GetRecordCount();
  m_grid.m_nRowCount -= 1;
  // The row keeps its place: the record after it in the order shown moves up.
  int row = RowOf(record);
  m_grid.DeleteItem(row);
  OrderAfterDelete(record);
  if (row >= count) row = count - 1;
  GoToRecord(RecordAt(row), 0);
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

void CViewDlg::OnLastRecord() { GoToRecord(RecordAt(QuorvaApp()->m_database.GetRecordCount() - 1), 0); }

void CViewDlg::OnFirstRecord() { GoToRecord(RecordAt(0), 0); }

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
  const int result = dlg.DoModal();
  if (dlg.m_bFileChanged) {
    ShowFileAsItIs();
    return;
  }
  if (result == IDOK) {
    const int record = dlg.m_nRecordIndex;
    if (record != lastRow) {
      FillGridRow(record, FALSE);
      m_grid.m_nRowCount += 1;
      m_history.NoteAdd(QuorvaApp()->m_database, static_cast<WORD>(record));
      if (Sorted()) ApplyOrder();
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
  CPDBDatabase& db = QuorvaApp()->m_database;
  std::vector<BYTE> before = db.GetRecordBytes(static_cast<WORD>(record));
  CUpdateDlg1 dlg(this);
  dlg.m_bModify = 1;
  dlg.m_nRecordIndex = static_cast<WORD>(record);
  const int result = dlg.DoModal();
  if (dlg.m_bFileChanged) {
    ShowFileAsItIs();
    return;
  }
  if (result == IDOK) {
    FillGridRow(record, TRUE);
    // A save that changed no byte leaves nothing to take back.
    if (db.GetRecordBytes(static_cast<WORD>(record)) != before)
      m_history.NoteModify(db, static_cast<WORD>(record), std::move(before));
    if (Sorted()) ApplyOrder();
  }
  GoToRecord(record, 0);
}

void CViewDlg::OnFind() {
  CSearchDlg dlg(this);
  m_search.Reset();
  dlg.m_strSearch = m_search.strText;
  dlg.m_pSearch = &m_search;
  if (dlg.DoModal() == IDOK) {
    // "From the first record" is the first one shown.
    if (Sorted() && !m_search.bFromCursor && m_search.nRecord == 0) m_search.nRecord = RecordAt(0);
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
  if (SearchAndReport(this, QuorvaApp()->m_database, m_search, record, field, Sorted() ? &m_order : nullptr)) {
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
  text = db.GetFieldText(db.GetRecordOffset(static_cast<WORD>(record)), static_cast<WORD>(field), FieldText::kFull);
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

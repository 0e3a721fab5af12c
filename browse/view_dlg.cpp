/*
 * Runs the dialog that browses one database as a grid of records or as a one-record form, and
 * carries the current record and field across when the view changes. Records are named by their
 * number in the file while the grid works in rows: m_order gives the record at a row, m_rowOf the
 * row of a record or kNotShown, and m_hidden the records a filter keeps out. BuildBrowser has to
 * open the file and fill the grid before the other commands can run. A typical command asks
 * GetCurrentPosition, runs a dialog or changes the file, repairs the row maps and ends in
 * GoToRecord, BackTo or FocusView. Adding, modifying and deleting also leave a note in m_history
 * for OnUndo.
 */
#include "browse/view_dlg.h"

#include <cstring>
#include <string_view>

#include "app/quorva_app.h"
#include <numeric>

#include "engine/pdb_format.h"
#include "engine/record_order.h"
#include "engine/value_counts.h"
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
#include "tools/value_counts_dlg.h"

namespace {

const CString kCaption(u"Quorva");
// The strip above the form is 20 pixels high, whatever the screen.
constexpr int kFieldHeaderHeight = 20;

}  // namespace

// Ties the menu and key ids of a command to one handler; a key id of 0 means there is no key for
// it. ID_VIEW_BACK calls CDialog::OnOK directly because OnCommand turns a plain IDOK into the
// detail view.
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
  MapCommands(ID_FILTER, IDK_FILTER, [this] { OnFilter(); });
  MapCommands(ID_COUNT_VALUES, IDK_COUNT_VALUES, [this] { OnCountValues(); });
}

// The key gets a copy of the handler and the menu gets the handler itself; the move has to come
// last, since the handler may be empty after it.
void CViewDlg::MapCommands(UINT menuId, UINT keyId, std::function<void()> handler) {
  if (keyId) MapCommand(keyId, handler);
  MapCommand(menuId, std::move(handler));
}

void CViewDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_GRID, m_grid);
}

// Without a command bar m_bBuilt stays unset. When BuildBrowser fails it has already told the user
// why, so the dialog just ends with IDCANCEL.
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

// Opens the database, fills the grid, then creates the form and the strip. On failure it returns
// false with the database closed and the reason shown.
bool CViewDlg::BuildBrowser() {
  CQuorvaApp* app = QuorvaApp();
  CPDBDatabase& db = app->m_database;
  // Every refusal says why on its second line.
  std::string reason;
  // A failed open may return false or throw, and a file that opens may still have no schema. These
  // outcomes all end as text in reason, and an empty reason afterwards means the file is usable.
  try {
    CFileException error;
    if (!db.OpenDatabase(app->m_strDatabasePath, CFile::modeReadWrite, &error)) {
      reason = error.what();
      // An empty text here would pass for success in the test below, so a general reason takes its
      // place.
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
    // The wait cursor is lifted while the message waits for an answer, then put back to pair with
    // the EndWaitCursor in OnInitDialog.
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
  // FillGrid reads the records from the file, so a read failure surfaces here, before the form
  // exists and before m_bBuilt is set.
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
  // The form gets the addresses of the row maps, not copies, so its moves to the previous and next
  // record follow a later sort or filter at once. The vectors may be reassigned, but the members
  // themselves must outlive the form's use of them.
  m_recordView.m_pOrder = &m_order;
  m_recordView.m_pPositions = &m_rowOf;
  m_fieldHeader.Create(WS_CHILD | WS_VISIBLE, CString(), CRect(), this, IDC_FIELD_HEADER);
  m_fieldHeader.ShowWindow(SW_SHOW);
  m_fieldHeader.MoveWindow(0, 0, client.Width(), kFieldHeaderHeight, TRUE);
  // From here OnCommand lets the other commands through and OnSize places the grid and the form.
  m_bBuilt = true;

  // A default view of 0 means the grid, which also stands in when there is no form.
  m_bGridShown = app->m_nDefaultView == 0 || !HasForm();
  SetView(m_bGridShown, FALSE);
  // A browser that opens on the form shows the first record at once.
  if (!m_bGridShown) GoToRecord(0, 0);
  return true;
}

// Loads the short text of the fields into the grid, one row per record in file order. A
// CFileException raised on the way passes through to BuildBrowser, which closes the database.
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
  // Nothing is sorted or filtered yet, so row and record number agree: three records give 0, 1, 2
  // in both m_order and m_rowOf.
  m_order.resize(records);
  std::iota(m_order.begin(), m_order.end(), WORD{0});
  m_rowOf = m_order;
  m_grid.SetItemCount(records);
  std::string text;
  for (WORD record = 0; record < records; ++record) {
    m_grid.InsertItem(record, CString());
    const DWORD offset = db.GetRecordOffset(record);
    for (WORD field = 0; field < db.m_nFieldCount; ++field) {
      // One buffer serves all the cells, so the previous value has to go before the next one is
      // appended.
      text.clear();
      db.AppendFieldText(offset, field, FieldText::kShort, text);
      m_grid.SetItemTextUtf8(record, field, text);
    }
  }
  db.ConfirmUnchanged();
}

// Returns the record number in the file, not the row, or -1 when there is no current record. With
// no current row in the grid nField is left as it was, so callers give it a value first. In a grid
// ordered 2, 0, 1 the current row 0 yields record 2.
int CViewDlg::GetCurrentPosition(int& nField) {
  if (!m_bGridShown) return FormPosition(nField);
  if (!m_grid.HasCurrentRow()) return -1;
  nField = m_grid.m_nCurrentColumn;
  return RecordAt(m_grid.m_nCurrentRow);
}

// Gives -1 both for a record number out of range and for a record the filter hides, so callers
// need not know kNotShown. With records 1 and 4 of five shown, record 4 is at row 1 and record 2
// gives -1.
int CViewDlg::RowOf(int record) const {
  if (record < 0 || record >= static_cast<int>(m_rowOf.size())) return -1;
  const WORD row = m_rowOf[static_cast<size_t>(record)];
  return row == kNotShown ? -1 : row;
}

// The inverse of RowOf. A row out of range gives -1, so callers can ask for row 0 or for the last
// row of an empty order without a test of their own.
int CViewDlg::RecordAt(int row) const {
  return row >= 0 && row < static_cast<int>(m_order.size()) ? m_order[static_cast<size_t>(row)] : -1;
}

// Switches between grid and form and makes the same record current in the view now shown; without
// bKeepField the field goes back to 0.
void CViewDlg::SetView(BOOL bGrid, BOOL bKeepField) {
  int field = 0;
  // Has to be read before m_bGridShown changes, because GetCurrentPosition asks the view that flag
  // names.
  int record = GetCurrentPosition(field);
  m_bGridShown = bGrid;
  if (bGrid) {
    m_grid.ShowWindow(SW_SHOW);
    m_grid.SetFocus();
    ShowForm(false);
    // Above the grid the strip has nothing to say but the filter, and LayoutViews leaves room for
    // it there under a filter alone.
    m_fieldHeader.ShowWindow(Filtered() ? SW_SHOW : SW_HIDE);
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

// Makes a record, given by its file number, current in the view shown. In the grid, -1, a number
// out of range and a hidden record all end with no current row.
void CViewDlg::GoToRecord(int nRecord, int nField) {
  if (!m_bGridShown) {
    FormGoToRecord(nRecord, nField);
    return;
  }
  // The record's row: the same number unless the rows are sorted or filtered.
  const int row = RowOf(nRecord);
  // The row is stored before HasCurrentRow is asked about it; the -1 that RowOf gives for a
  // missing or hidden record leads into the clearing branch.
  m_grid.m_nCurrentRow = row;
  m_grid.m_nCurrentColumn = nField;
  m_grid.SetFocus();
  if (Filtered()) UpdateHeaderText(nRecord);
  if (!m_grid.HasCurrentRow()) {
    // No record: no row keeps the focus or the selection that would look current.
    m_grid.m_nCurrentRow = -1;
    // For a list view, item -1 addresses all items at once; a state of 0 under this mask clears
    // focus and selection everywhere.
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

// Writes the strip above the view. Record numbers are shown from 1, so index 4 of 12 reads "Record
// 5 of 12", and an index of -1 without a filter reads "Record 0".
void CViewDlg::UpdateHeaderText(int nRecord) {
  CPDBDatabase& db = QuorvaApp()->m_database;
  const char* raw = reinterpret_cast<const char*>(db.GetHeader().name);
  // The name may fill its field to the last byte with no terminating zero, so the length is
  // searched for within kNameSize bytes.
  CString name = CString::FromLatin1(std::string_view(raw, ::strnlen(raw, pdb::kNameSize)));
  if (!Filtered()) {
    m_fieldHeader.m_strText = name + CString::Format(" : Record %d of %d", nRecord + 1, db.GetRecordCount());
  } else {
    m_fieldHeader.m_strText = FilterStripText();
    // The form names the record by its own number, the one Go to takes.
    if (!m_bGridShown && nRecord >= 0) m_fieldHeader.m_strText += CString::Format(" : Record %d", nRecord + 1);
  }
  m_fieldHeader.Invalidate();
}

// Joins the conditions with " + " and adds the count, as in "Filter: abc + x — 3 of 40". An exact
// condition on the empty value is shown as kEmptyValueText, since it would otherwise leave a gap.
// The count comes from m_order, so ShowRecords has to run first.
CString CViewDlg::FilterStripText() const {
  CString text(u"Filter: ");
  for (size_t i = 0; i < m_filter.size(); ++i) {
    if (i) text += CString(u" + ");
    const FilterCondition& c = m_filter[i];
    text += c.bExact && c.options.strText.IsEmpty() ? CString(kEmptyValueText) : c.options.strText;
  }
  return text + CString::Format(" \u2014 %zu of %d", m_order.size(), QuorvaApp()->m_database.GetRecordCount());
}

// Copies a record's fields from the file into its grid row; nRow is the record number, not the
// row. With bExistingRow FALSE the row is inserted first, for a record the file already holds.
// With TRUE the record must be shown, which is why OnUndo calls Reveal before.
void CViewDlg::FillGridRow(int nRow, BOOL bExistingRow) {
  CPDBDatabase& db = QuorvaApp()->m_database;
  int row = RowOf(nRow);
  if (!bExistingRow) {
    // A sorted grid takes the record at its end until ApplyOrder places it;
    // otherwise it goes before the first record shown after it.
    row = Sorted() ? m_grid.GetItemCount()
                   : static_cast<int>(std::lower_bound(m_order.begin(), m_order.end(), nRow) - m_order.begin());
    // The grid and m_order must take the record at the same place. The place was found with the
    // old numbers, which works because the records from nRow on all move up by one together.
    m_grid.InsertItem(row, CString());
    OrderAfterInsert(nRow, row);
    m_grid.m_nRowCount = m_grid.GetItemCount();
  }
  const DWORD offset = db.GetRecordOffset(static_cast<WORD>(nRow));
  for (WORD field = 0; field < db.m_nFieldCount; ++field) {
    CString text = db.GetFieldText(offset, field, FieldText::kShort);
    text.Trim();
    m_grid.SetItemText(row, field, std::move(text));
  }
}

// Recomputes m_rowOf from the two lists. Together they must hold each record number once, so that
// their sizes add up to the record count: order 3, 1 with 0 and 2 hidden gives not shown, 1, not
// shown, 0.
void CViewDlg::RebuildPositions() {
  m_rowOf.assign(m_order.size() + m_hidden.size(), kNotShown);
  for (size_t i = 0; i < m_order.size(); ++i) m_rowOf[m_order[i]] = static_cast<WORD>(i);
}

// Makes room for a new record number, then places it at row. Hidden records are renumbered too, or
// they would name the wrong record later. Inserting record 4 at row 2 of 0, 3, 5 gives 0, 3, 4, 6.
void CViewDlg::OrderAfterInsert(int record, int row) {
  for (std::vector<WORD>* records : {&m_order, &m_hidden})
    for (WORD& r : *records)
      if (r >= record) ++r;
  row = std::clamp(row, 0, static_cast<int>(m_order.size()));
  m_order.insert(m_order.begin() + row, static_cast<WORD>(record));
  RebuildPositions();
}

// Takes a record, given by its number before the deletion, out of whichever list holds it and
// closes the gap in the numbers. Deleting record 1 from the order 4, 1, 3 leaves 4, 3, which
// become 3, 2.
void CViewDlg::OrderAfterDelete(int record) {
  const int row = RowOf(record);
  if (row >= 0) {
    m_order.erase(m_order.begin() + row);
  } else if (auto it = std::find(m_hidden.begin(), m_hidden.end(), record); it != m_hidden.end()) {
    m_hidden.erase(it);
  }
  for (std::vector<WORD>* records : {&m_order, &m_hidden})
    for (WORD& r : *records)
      if (r > record) --r;
  RebuildPositions();
}

// Gives the order of all the file's records, sorted or as stored, without regard to the filter;
// callers narrow it themselves.
std::vector<WORD> CViewDlg::FullOrder() {
  CPDBDatabase& db = QuorvaApp()->m_database;
  if (Sorted()) {
    CWaitCursor wait;
    return SortedRecordOrder(db, static_cast<WORD>(m_nSortField), m_bSortDescending);
  }
  std::vector<WORD> order(db.GetRecordCount());
  std::iota(order.begin(), order.end(), WORD{0});
  return order;
}

// Brings the rows into the current sort order by moving them, without reading their text again,
// and renews the headings. It leaves the current row alone, so callers follow it with GoToRecord.
void CViewDlg::ApplyOrder() {
  std::vector<WORD> order = FullOrder();
  // Under a filter the order covers the records shown only.
  if (!m_hidden.empty())
    std::erase_if(order, [&](WORD r) { return r >= m_rowOf.size() || m_rowOf[r] == kNotShown; });
  // Rows are moved when the new order, m_order and the grid agree in length; otherwise a row would
  // have no source, and the headings alone are renewed.
  if (order.size() == m_order.size() && static_cast<int>(order.size()) == m_grid.GetItemCount()) {
    std::vector<int> from(order.size());
    // Lists, for each new row, the row its record has now, so it needs m_rowOf as it was before
    // RebuildPositions. Going from 1, 0, 2 to 2, 1, 0 gives 2, 0, 1.
    for (size_t i = 0; i < order.size(); ++i) from[i] = RowOf(order[i]);
    m_grid.ReorderItems(from);
    m_order = std::move(order);
    RebuildPositions();
  }
  ShowSortHeading();
}

// Makes the given records the grid's rows, in the given order, and keeps the others aside; shown
// must not name a record twice. With rows 0, 2 and records 1, 3 aside, showing 1, 2 asks the grid
// for its items 2, 1 and leaves 0, 3 aside.
void CViewDlg::ShowRecords(const std::vector<WORD>& shown) {
  // The grid numbers its rows first, then the rows it keeps aside.
  const size_t rows = m_order.size();
  std::vector<int> index(m_rowOf.size(), -1);
  for (size_t i = 0; i < rows; ++i) index[m_order[i]] = static_cast<int>(i);
  for (size_t k = 0; k < m_hidden.size(); ++k) index[m_hidden[k]] = static_cast<int>(rows + k);
  std::vector<int> from;
  from.reserve(shown.size());
  std::vector<bool> isShown(m_rowOf.size());
  for (WORD r : shown) {
    // A number beyond the known records is skipped here and again when order is built, so that
    // from and order stay the same length.
    if (r >= index.size()) continue;
    from.push_back(index[r]);
    isShown[r] = true;
  }
  std::vector<WORD> hidden;
  hidden.reserve(m_rowOf.size() - from.size());
  // Former rows come first, then those already aside. This sequence matters, because the next call
  // computes the grid's item numbers from the places in m_hidden.
  for (const std::vector<WORD>* records : {&m_order, &m_hidden})
    for (WORD r : *records)
      if (!isShown[r]) hidden.push_back(r);
  // The new lists are stored after the grid has accepted them, so a refusal leaves the maps
  // matching the rows on screen.
  if (!m_grid.ShowItems(from)) return;
  std::vector<WORD> order;
  order.reserve(from.size());
  for (WORD r : shown)
    if (r < isShown.size()) order.push_back(r);
  m_order = std::move(order);
  m_hidden = std::move(hidden);
  RebuildPositions();
  m_grid.m_nRowCount = m_grid.GetItemCount();
}

// Brings one hidden record back among the rows while the filter stays set. A record already shown
// or out of range is left alone.
void CViewDlg::Reveal(int record) {
  if (record < 0 || record >= static_cast<int>(m_rowOf.size()) || RowOf(record) >= 0) return;
  const auto hidden = std::find(m_hidden.begin(), m_hidden.end(), record);
  if (hidden == m_hidden.end()) return;
  // Sorted: at the end until ApplyOrder places it; else before the first record after it.
  const size_t place = Sorted() ? m_order.size()
                                : static_cast<size_t>(std::lower_bound(m_order.begin(), m_order.end(), record) -
                                                      m_order.begin());
  std::vector<WORD> shown = m_order;
  // No numbers shift here, unlike in OrderAfterInsert, because the record is already counted:
  // record 4 put into 0, 3, 5 gives 0, 3, 4, 5.
  shown.insert(shown.begin() + static_cast<std::ptrdiff_t>(place), static_cast<WORD>(record));
  ShowRecords(shown);
}

// Under a filter the grid gives up its top 20 pixels to the strip. The form needs no change, since
// it starts below the strip anyway.
void CViewDlg::LayoutViews() {
  CRect client;
  GetClientRect(&client);
  const int top = Filtered() ? kFieldHeaderHeight : 0;
  // In a window lower than the strip the height would turn negative, so it stops at 0.
  m_grid.MoveWindow(0, top, client.Width(), std::max(client.Height() - top, 0), TRUE);
  if (m_bGridShown) m_fieldHeader.ShowWindow(Filtered() ? SW_SHOW : SW_HIDE);
}

// Replaces all conditions, an empty list clearing the filter, and makes a record current again.
// The conditions are stored first because Filtered() is asked from here on.
void CViewDlg::SetFilter(std::vector<FilterCondition> conditions, int current, int field) {
  CPDBDatabase& db = QuorvaApp()->m_database;
  m_filter = std::move(conditions);
  std::vector<WORD> shown = FullOrder();
  if (Filtered()) {
    CWaitCursor wait;
    // The full order goes in as the list to search, so the records that match keep the sort.
    shown = FilterRecords(db, m_filter, &shown);
  }
  ShowRecords(shown);
  LayoutViews();
  // Clearing keeps the record current; a new filter starts at its first record.
  const int record = !Filtered() && RowOf(current) >= 0 ? current : RecordAt(0);
  // When nothing matches, RecordAt(0) is -1 and the view ends with no current record.
  GoToRecord(record, field);
}

// With a filter set, Yes clears it and No goes on to the dialog. A confirmed dialog replaces the
// whole list with one condition, so conditions added from OnCountValues are dropped with it.
void CViewDlg::OnFilter() {
  int field = 0;
  const int current = GetCurrentPosition(field);
  if (Filtered() && MessageBox(CString(u"Clear the filter and show every record?"), kCaption,
                               MB_YESNO | MB_ICONQUESTION) == IDYES) {
    SetFilter({}, current, current >= 0 ? field : 0);
    return;
  }
  // Filled with the condition set last, to change it.
  SearchState options;
  if (Filtered()) options = m_filter.front().options;
  CFilterDlg dlg(this);
  dlg.m_strSearch = options.strText;
  dlg.m_pSearch = &options;
  if (dlg.DoModal() != IDOK) {
    BackTo(current, field);
    return;
  }
  FilterCondition condition;
  condition.options = options;
  // SetFilter tests the whole order from its start, so the condition is kept without a start at
  // the cursor.
  condition.options.bFromCursor = FALSE;
  SetFilter({condition}, current, current >= 0 ? field : 0);
}

// Counts the values of the current field in the records shown; choosing a line narrows the rows to
// that value.
void CViewDlg::OnCountValues() {
  CPDBDatabase& db = QuorvaApp()->m_database;
  // Set beforehand because GetCurrentPosition leaves the field untouched when the grid has no
  // current row; the column can be counted all the same.
  int field = m_bGridShown ? m_grid.m_nCurrentColumn : m_recordView.m_nCurrentField;
  const int current = GetCurrentPosition(field);
  if (field < 0 || field >= db.m_nFieldCount) return;
  if (m_order.empty()) {
    MessageBox(CString(u"There are no records to count."), kCaption, MB_OK | MB_ICONASTERISK);
    BackTo(current, field);
    return;
  }
  ValueTally counts;
  {
    CWaitCursor wait;
    counts = TallyValues(db, static_cast<WORD>(field), &m_order);
  }
  CValueCountsDlg dlg(this);
  // The dialog gets a pointer to the local tally, which lives past DoModal and is read again for
  // the chosen text.
  dlg.m_pCounts = &counts;
  dlg.m_strField = db.GetFieldName(static_cast<WORD>(field));
  const CString values = CString::Format(counts.size() == 1 ? "%zu value" : "%zu values", counts.size());
  dlg.m_strCaption = dlg.m_strField + CString(u" : ") + values +
                     (Filtered() ? CString::Format(" in %zu of %d records", m_order.size(), db.GetRecordCount())
                                 : CString::Format(" in %d records", db.GetRecordCount()));
  if (dlg.DoModal() != IDOK || dlg.m_nChosen < 0) {
    BackTo(current, field);
    return;
  }
  FilterCondition exact;
  exact.bExact = true;
  exact.options.bAllFields = FALSE;
  exact.options.nColumn = field;
  exact.options.strText = CString::FromUtf8(counts.Text(static_cast<size_t>(dlg.m_nChosen)));
  // Of the records shown, those the line counted: the order stays as it is.
  std::vector<WORD> shown;
  {
    CWaitCursor wait;
    // The new condition alone is tested, and on m_order: those records already passed the earlier
    // conditions. The condition joins m_filter afterwards so that the strip names it too.
    shown = FilterRecords(db, {exact}, &m_order);
  }
  m_filter.push_back(std::move(exact));
  ShowRecords(shown);
  LayoutViews();
  GoToRecord(RecordAt(0), field);
}

// Rewrites all the headings, so the column sorted before loses its arrow. A sort field of -1
// matches no column, and no arrow is shown.
void CViewDlg::ShowSortHeading() {
  CPDBDatabase& db = QuorvaApp()->m_database;
  for (WORD field = 0; field < db.m_nFieldCount; ++field) {
    CString heading = db.GetFieldName(field);
    if (field == m_nSortField) heading += m_bSortDescending ? CString(u" \u25BC") : CString(u" \u25B2");
    m_grid.SetColumnHeading(field, heading);
  }
}

// Steps the sort of the current column. The new setting must be stored before ApplyOrder, which
// reads it through FullOrder, and the current record is looked up again afterwards because its row
// may have changed.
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

// Lets m_history change the file back, then brings the grid into line with it. A failed undo
// leaves the rows as they are, unless the file was changed by another, in which case the browser
// is left for reopening.
void CViewDlg::OnUndo() {
  int field = 0;
  const int current = GetCurrentPosition(field);
  if (!m_history.CanUndo()) {
    MessageBox(CString(u"There is nothing to undo."), kCaption, MB_OK | MB_ICONASTERISK);
    BackTo(current, field);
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
    BackTo(current, field);
    return;
  }
  if (result != ChangeHistory::Result::kUndone) {
    MessageBox(ReasonMessage(u"The change could not be undone.", why), kCaption, MB_OK | MB_ICONHAND);
    if (db.WasChangedByAnother()) {
      ShowFileAsItIs();
      return;
    }
    BackTo(current, field);
    return;
  }
  const int record = undone.record;
  // The record taken back is shown, filter or not.
  if (undone.kind != ChangeHistory::Kind::kDelete) Reveal(record);
  switch (undone.kind) {
    case ChangeHistory::Kind::kAdd: {
      // The record is gone: the row that takes its place becomes current.
      if (Sorted()) ApplyOrder();
      // The file has already dropped the record, but the grid and the maps still hold it, so its
      // row is looked up before both let go of it.
      int row = RowOf(record);
      m_grid.DeleteItem(row);
      OrderAfterDelete(record);
      m_grid.m_nRowCount = m_grid.GetItemCount();
      // When the last row went, the one above it becomes current: with three rows left, row 3
      // becomes 2. With none left the result is -1, which means no record.
      row = std::min(row, m_grid.GetItemCount() - 1);
      GoToRecord(RecordAt(row), 0);
      return;
    }
    case ChangeHistory::Kind::kModify: FillGridRow(record, TRUE); break;
    case ChangeHistory::Kind::kDelete: FillGridRow(record, FALSE); break;
  }
  // A restored or changed value may belong elsewhere in the sort, so the row is placed once its
  // text is up to date.
  if (Sorted()) ApplyOrder();
  GoToRecord(record, 0);
}

// Stops commands that would need a finished browser, and makes IDOK show the current field instead
// of closing the dialog.
BOOL CViewDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  // Before the browser is built (or after it failed) only leaving it works.
  if (!m_bBuilt && id != IDCANCEL && id != ID_VIEW_BACK) return TRUE;
  if (id == IDOK) {
    OnDetailView();
    return TRUE;
  }
  // The form has moved by itself, so the strip is rewritten from the form's own position.
  if (id == IDK_RECORD_SHOWN) {
    int field = 0;
    UpdateHeaderText(FormPosition(field));
  }
  return CDialog::OnCommand(wParam, lParam);
}

// May be called before the controls or the browser exist, so each part is tested before it is
// moved.
void CViewDlg::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  if (m_grid.GetSafeHwnd() && m_bBuilt) {
    const int top = Filtered() ? kFieldHeaderHeight : 0;
    m_grid.MoveWindow(0, top, cx, std::max(cy - top, 0), TRUE);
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

// Ends the browser after a failed read. The result is IDCANCEL, not the kReopen of ShowFileAsItIs,
// so it does not ask for the file to be opened again.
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

// Reads the value from the file in its full form, since the grid's cells hold the short one.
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

// Deletes the current record after a question and keeps what an undo needs. The grid and the maps
// change after the file has, so a refused deletion leaves the screen true to the file.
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
      // The bytes and the entry are fetched first, because after DeleteRecord the number belongs
      // to the next record.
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
  // The row keeps its place: the record after it in the order shown moves up.
  int row = RowOf(record);
  // The row was looked up before the maps change. Deleting record 1 from the order 4, 1, 3 leaves
  // 3, 2, and row 1 now shows record 2, the former 3.
  m_grid.DeleteItem(row);
  OrderAfterDelete(record);
  const int rows = m_grid.GetItemCount();
  m_grid.m_nRowCount = rows;
  // After the last row the one above becomes current; an empty grid gives -1 and so no record.
  if (row >= rows) row = rows - 1;
  GoToRecord(RecordAt(row), 0);
}

// The mode must be set before Create, which fixes it, and the database must be open, since the
// form builds its editors from the fields it has then.
void CViewDlg::CreateForm(const CRect& rect) {
  m_recordView.m_bReadOnly = TRUE;
  m_recordView.Create(WS_CHILD | WS_VISIBLE, CString(), rect, this, 0);
}

void CViewDlg::ShowForm(bool show) {
  if (!HasForm()) return;
  m_recordView.ShowWindow(show ? SW_SHOW : SW_HIDE);
  if (show) m_recordView.SetFocus();
}

// Sets nField even when the form shows no record; without a form it returns -1 and leaves nField
// alone.
int CViewDlg::FormPosition(int& nField) {
  if (!HasForm()) return -1;
  nField = m_recordView.m_nCurrentField;
  return m_recordView.m_nCurrentRecord;
}

// Loads a record into the form and makes nField current; an nField of -1 keeps the field
// LoadRecord chose.
void CViewDlg::FormGoToRecord(int nRecord, int nField) {
  if (!HasForm()) return;
  m_recordView.SetFocus();
  m_recordView.LoadRecord(nRecord);
  // The strip takes the record the form ended up with, not the one asked for: a number that does
  // not exist leaves the form at -1.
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

// Last and first follow the order shown, not the file. With no rows, RecordAt gives -1 and no
// record becomes current.
void CViewDlg::OnLastRecord() { GoToRecord(RecordAt(static_cast<int>(m_order.size()) - 1), 0); }

void CViewDlg::OnFirstRecord() { GoToRecord(RecordAt(0), 0); }

// Restores the position a command started from after its dialog or message; with no record current
// it returns just the focus.
void CViewDlg::BackTo(int record, int field) {
  if (record >= 0)
    GoToRecord(record, field);
  else
    FocusView();
}

void CViewDlg::FocusView() {
  if (m_bGridShown) {
    m_grid.SetFocus();
  } else {
    ShowForm(true);
  }
}

// Runs the dialog for a new record and gives the result a row, even when it does not match the
// filter, because FillGridRow does not test it.
void CViewDlg::OnAddRecord() {
  int field = 0;
  const int current = GetCurrentPosition(field);
  CUpdateDlg1 dlg(this);
  dlg.m_bModify = 0;
  dlg.m_nRecordIndex = static_cast<WORD>(current);
  // A failed add reports the last record's index.
  const int lastRecord = QuorvaApp()->m_database.GetRecordCount() - 1;
  const int result = dlg.DoModal();
  if (dlg.m_bFileChanged) {
    ShowFileAsItIs();
    return;
  }
  if (result == IDOK) {
    const int record = dlg.m_nRecordIndex;
    if (record != lastRecord) {
      FillGridRow(record, FALSE);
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

// Edits the current record and refreshes its row. The filter is not tested again, so a record that
// no longer matches stays shown.
void CViewDlg::OnModifyRecord() {
  int field = 0;
  const int record = GetCurrentPosition(field);
  if (record < 0) return;
  CPDBDatabase& db = QuorvaApp()->m_database;
  // The old bytes have to be read before the dialog saves over them; they serve the comparison
  // below and the undo.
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

// Starts a new search from reset settings. The dialog writes into m_search itself, so OnFindNext
// can go on with the same text and options.
void CViewDlg::OnFind() {
  CSearchDlg dlg(this);
  m_search.Reset();
  dlg.m_strSearch = m_search.strText;
  dlg.m_pSearch = &m_search;
  if (dlg.DoModal() == IDOK) {
    // "From the first record" is the first one shown (none: nothing is found).
    if ((Sorted() || Filtered()) && !m_search.bFromCursor && m_search.nRecord == 0) m_search.nRecord = RecordAt(0);
    RunSearch();
  } else {
    FocusView();
  }
}

void CViewDlg::OnFindNext() {
  // A record or field of -1 means there is no earlier match to go on from.
  if (m_search.nRecord == -1 || m_search.nField == -1) return;
  // A filter set since may hide the last match: go on with the first record
  // shown after it, from its first field.
  if (RowOf(m_search.nRecord) < 0 && m_search.nRecord < QuorvaApp()->m_database.GetRecordCount()) {
    // The full order still contains the hidden match and so tells what follows it. In 5, 2, 7, 1
    // with 5 and 1 shown, a last match in record 2 passes 7 and goes on at 1. If no shown record
    // follows, m_search stays as it was.
    const std::vector<WORD> order = FullOrder();
    auto at = std::find(order.begin(), order.end(), static_cast<WORD>(m_search.nRecord));
    while (at != order.end() && RowOf(*at) < 0) ++at;
    if (at != order.end()) {
      m_search.nRecord = *at;
      m_search.nField = 0;
      m_search.nMatchPos = -1;
    }
  }
  RunSearch();
}

// Searches on from m_search and goes to the match, which SearchAndReport leaves in m_search.
// Without a sort or filter the rows are in file order, so no order is passed.
void CViewDlg::RunSearch() {
  int field = 0;
  const int record = GetCurrentPosition(field);
  const bool ordered = Sorted() || Filtered();
  if (SearchAndReport(this, QuorvaApp()->m_database, m_search, record, field, ordered ? &m_order : nullptr)) {
    GoToRecord(m_search.nRecord, m_search.nField);
  } else {
    FocusView();
  }
}

// Goes to a record by its number in the file, counted from 1, whatever the sort: 12 means index
// 11. A hidden record is refused with a message and the old position comes back.
void CViewDlg::OnRecordNumber() {
  int field = 0;
  const int current = GetCurrentPosition(field);
  CGotoDlg dlg(this);
  if (dlg.DoModal() == IDOK) {
    CString number = dlg.m_strRecordNumber;
    const int record = static_cast<int>(platform::WcsToL(number.Trim())) - 1;
    if (!Filtered() || RowOf(record) >= 0) {
      GoToRecord(record, 0);
      return;
    }
    MessageBox(CString::Format("Record %d is hidden by the filter.", record + 1), kCaption, MB_OK | MB_ICONASTERISK);
    BackTo(current, field);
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
  // A sort alone leaves the set of records whole, so the order is passed just when a filter
  // narrows it.
  if (Filtered()) {
    dlg.m_pOrder = &m_order;
    dlg.m_strRecords =
        CString::Format("%zu of %d records", m_order.size(), QuorvaApp()->m_database.GetRecordCount());
  }
  dlg.DoModal();
  if (current != -1) {
    GoToRecord(current, field);
  } else {
    FocusView();
  }
}

// Fetches the full text of the current field for the link, mail and call commands. Without a
// current record it returns false and leaves text alone, and those commands do nothing.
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

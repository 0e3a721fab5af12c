// The record browser: the records of one database as a grid of all records or
// as a one-record form, with the soft-key menu and the number keys that act on
// the current record and field.
#pragma once

#include "browse/grid_list_ctrl.h"
#include "browse/record_view_ctrl.h"
#include "engine/change_history.h"
#include "engine/record_filter.h"
#include "engine/search.h"
#include "platform/core/file.h"
#include "platform/ui/commandbar.h"
#include "platform/ui/dialog.h"

class CViewDlg : public CDialog {
 public:
  // Runs on the database at the application object's m_strDatabasePath,
  // which it opens into the application's m_database (left open at the end).
  // Ends with IDOK through the soft key "Back", IDCANCEL through the Back key
  // or when the database could not be opened or read, kReopen (the database
  // closed) when a save found the file changed by another program: the
  // caller opens the browser again, on the file as it now is.
  explicit CViewDlg(CWnd* parent = nullptr);
  static constexpr int kReopen = IDRETRY;

  BOOL m_bGridShown = FALSE;  // TRUE while the grid is the visible view
  CCommandBar m_commandBar;
  CRecordViewCtrl m_recordView;  // the form, read-only
  // Find's settings, reset by every Find; Find Next goes on from them.
  SearchState m_search;
  CGridListCtrl m_grid;
  CFieldHeader m_fieldHeader;  // above the form: name, record number and count

  // The current record of the visible view (-1 for none) and, through
  // nField, its current field; nField is left alone when there is none.
  int GetCurrentPosition(int& nField);
  // Shows the grid (bGrid) or the form and carries the current record into
  // it, with its field when bKeepField, else field 0.
  void SetView(BOOL bGrid, BOOL bKeepField);
  // Makes a record and a field current in the visible view.
  void GoToRecord(int nRecord, int nField);
  // The strip's text: the database name, then " : Record n of count"; while
  // a filter is on, the filter and its counts (in the form, then the record's
  // own number).
  void UpdateHeaderText(int nRecord);
  // Inserts (bExistingRow FALSE) or refills grid row nRow from the database,
  // each text trimmed of white space.
  void FillGridRow(int nRow, BOOL bExistingRow);

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  // The action key shows the detail message; 105 updates the strip; the key
  // commands 106 to 119 run the command of their menu item.
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnSize(UINT type, int cx, int cy) override;
  // A file error while the browser runs ends it with a message.
  bool OnFileException(const CFileException& e) override;

  void OnDetailView();
  void OnChangeView();
  void OnDeleteRecord();
  void OnLastRecord();
  void OnFirstRecord();
  // The record tools, each followed by GoToRecord so that the view takes the
  // focus again (Add and Modify: the record written, field 0; Cancel, Record
  // Number's Cancel and Arithmetic: the record and field current before).
  void OnAddRecord();
  void OnModifyRecord();
  void ShowFileAsItIs();
  void OnFind();
  void OnFindNext();
  void OnRecordNumber();
  void OnArithmetic();
  // The current field's full text handed to the browser, mail or phone; with
  // no current record nothing happens.
  void OnOpenUrl();
  void OnSendMail();
  void OnCall();
  // One search run with m_search; a match becomes the current record and field.
  void RunSearch();
  // Beyond the phone's menu. Sort by Column orders the rows by the current
  // column: ascending, descending, then the file's order again; the file is
  // never reordered. Undo takes back the last Add, Modify or Delete made in
  // this browser, one after another back to its start.
  void OnSortColumn();
  void OnUndo();
  // Filter shows only the records that match a text as Find matches it (or,
  // while a filter is on, offers to show every record again). Count Values
  // lists the current column's display texts over the records shown, each
  // with its count; choosing one adds "exactly that value" to the filter.
  // The file is never changed by either.
  void OnFilter();
  void OnCountValues();

  // The field the rows are ordered by (-1: the file's order) and how.
  int m_nSortField = -1;
  bool m_bSortDescending = false;
  // Every condition a shown record met when the filter was set; empty: every
  // record is shown. Records added or changed since stay shown all the same.
  std::vector<FilterCondition> m_filter;

 private:
  // Opens the database and fills the grid; false (after telling the user)
  // when the browser cannot run.
  bool BuildBrowser();
  void FillGrid();
  // Menu id and key command id reach the same handler.
  void MapCommands(UINT menuId, UINT keyId, std::function<void()> handler);
  void ReportFileError(const CFileException& e);
  // The current field's full display text; false when there is no current record.
  bool CurrentFieldText(CString& text);
  // Gives the focus back to the visible view.
  void FocusView();
  // After a tool: the record and field current before it (none: the focus only).
  void BackTo(int record, int field);

  // The form view's half of the browser (the one-record form below the
  // strip). The grid is the only view until the form exists.
  bool HasForm() const { return m_recordView.GetSafeHwnd() != nullptr; }
  void CreateForm(const CRect& rect);
  void ShowForm(bool show);
  int FormPosition(int& nField);
  void FormGoToRecord(int nRecord, int nField);
  void LayoutForm(int cx, int cy);

  // Rows and records: row i of the grid shows record m_order[i], and record r
  // stands in row m_rowOf[r] (kNotShown while a filter hides it); the grid
  // keeps the hidden records' rows aside, in the order of m_hidden. All are
  // the identity in the file's order without a filter.
  static constexpr WORD kNotShown = 0xFFFF;
  int RowOf(int record) const;   // -1: no such record, or hidden
  int RecordAt(int row) const;   // -1: no such row
  bool Sorted() const { return m_nSortField >= 0; }
  bool Filtered() const { return !m_filter.empty(); }
  // Every record in the order the sort asks for (the file's with none).
  std::vector<WORD> FullOrder();
  // The rows in the order the sort asks for, the grid's items moved to
  // match; the records shown stay the same.
  void ApplyOrder();
  // Shows exactly the records of `shown`, in that order; the grid's rows of
  // the others are kept aside.
  void ShowRecords(const std::vector<WORD>& shown);
  // Shows a hidden record in the place the order gives it.
  void Reveal(int record);
  void RebuildPositions();
  // Record numbers after a record was put in at or taken out of `record`.
  void OrderAfterInsert(int record, int row);
  void OrderAfterDelete(int record);
  void ShowSortHeading();
  // Sets the filter (none: every record) and shows what it keeps.
  void SetFilter(std::vector<FilterCondition> conditions, int current, int field);
  // "Filter: TEXT — 12 of 64001"
  CString FilterStripText() const;
  // Places the grid below the strip while a filter is on (the strip says so).
  void LayoutViews();

  bool m_bBuilt = false;  // the database is open and the views exist
  std::vector<WORD> m_order;
  std::vector<WORD> m_rowOf;
  std::vector<WORD> m_hidden;
  ChangeHistory m_history;  // lives as long as the browser
};

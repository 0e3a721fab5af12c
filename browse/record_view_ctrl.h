// CRecordViewCtrl: one record of the open database as a form. A column of
// label boxes with the field names, one editor per field beside them (see
// field_editors.h), and a scroll bar at the right edge when the rows do not
// fit. Two modes, fixed before Create:
// - read-only (the record browser): every value is its display text in a
//   read-only edit; the form keeps the focus and marks the current field by
//   selecting its text; arrows move between fields and records, and the
//   number, letter and Talk keys send the browser's commands;
// - edit (the record edit dialog, m_bReadOnly FALSE): each field gets the
//   editor of its type, the current field's editor has the focus, and the
//   arrows move between fields.
//
// The form reads QuorvaApp()->m_database; it builds its editors for the
// fields the database has when the window is created.
//
// Reading values back in edit mode (the record edit dialog), by
// m_pFieldTypes[i]:
//   PDB_TEXT and the number types  m_pEditors[i]'s window text (CMyEdit,
//                                  CNumericalEdit; lines end in "\r\n")
//   PDB_BOOLEAN                    CB_GETCURSEL: 0 "FALSE", 1 "TRUE", -1 none
//   PDB_DATE, PDB_TIME,            DTM_GETSYSTEMTIME into a SYSTEMTIME
//   PDB_TIMESTAMP
// A new record's editors start empty, the pickers at the current local time
// and the TRUE/FALSE lists without a selection.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/scrollbar.h"
#include "platform/ui/wnd.h"

inline constexpr UINT IDC_RECORD_VIEW_SCROLLBAR = 35002;

// The command (IDK_ in resource.h) a key release sends from the form, 0 for
// none: the grid's key commands, of which an edit form sends only First,
// Last and Record Number and the Talk key.
UINT FormKeyCommand(UINT vk, bool editMode);

class CRecordViewCtrl : public CWnd {
 public:
  CRecordViewCtrl() = default;
  ~CRecordViewCtrl() override;

  // Puts record nRecord's stored values into the editors. A record that does
  // not exist empties them and leaves m_nCurrentRecord at -1. Read-only:
  // field 0 becomes current, its text selected. Edit: the focus goes to the
  // current field's editor.
  void LoadRecord(int nRecord);
  // Places the editors for m_nScrollPos and the window's width; shows the
  // scroll bar only when the rows do not fit.
  void LayoutEditors();

  // Read-only marking: removes the selection of field's editor, or selects
  // its whole text. Fields without an editor are ignored.
  void Unmark(int field);
  void Mark(int field);

  CScrollBar m_scrollBar;
  WORD m_nContentHeight = 0;  // pixels, all rows
  CRect m_rcClient;
  int m_nScrollPos = 0;  // content pixel row at the window's top
  std::vector<WORD> m_pFieldTypes;
  WORD m_nEditorCount = 0;
  int m_nCurrentRecord = -1;
  BOOL m_bReadOnly = TRUE;
  int m_nTextRowHeight = 20;
  std::vector<std::unique_ptr<CWnd>> m_pEditors;  // one per field, owned
  int m_nCurrentField = 0;
  int m_nLabelWidth = 70;  // 96-DPI values until created
  int m_nScrollBarWidth = 8;
  int m_nRowHeight = 20;
  // Set by the browser while it shows the records in an order of its own, or
  // only some of them: the record numbers shown, in that order, and each
  // record's place in it (a place past the order's end: not shown). Read-only
  // moves to the previous or next record follow it. Null: the file's order.
  const std::vector<WORD>* m_pOrder = nullptr;
  const std::vector<WORD>* m_pPositions = nullptr;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // In edit mode Tab and Shift+Tab move to the next and the previous field's
  // editor (round the ends), scrolled into view, and change no value: unlike
  // Up and Down, which a picker or a drop-down list uses first.
  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  int OnCreate() override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnVScroll(UINT code, UINT pos, CWnd* bar) override;
  BOOL OnMouseWheel(UINT flags, short delta, CPoint pt) override;
  void OnPaint(CDC& dc) override;
  void OnKeyUp(UINT vk, UINT repeat, UINT flags) override;
  UINT OnGetDlgCode(UINT) override { return DLGC_WANTARROWS | DLGC_WANTCHARS; }

 private:
  int RowHeight(int field) const;
  // Scrolls to pos (clamped); true when the position changed.
  bool ScrollTo(int pos);
  void MoveToField(int field);
  // Scrolls the least that shows all of field's row (its top, when the row
  // is taller than the window).
  void ScrollToField(int field);
  void StepRecord(int delta);
  void SendCommand(UINT id);
  // A click on an editor makes its field current.
  void OnEditorClicked(CWnd* editor);
};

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

// Commands the form sends its parent (WM_COMMAND, id in wParam, lParam 0).
inline constexpr UINT ID_VIEW_RECORD_CHANGED = 105;  // moved to another record by itself
inline constexpr UINT ID_VIEW_CHANGE_VIEW = 106;
inline constexpr UINT ID_VIEW_FIND = 107;
inline constexpr UINT ID_VIEW_FIND_NEXT = 108;
inline constexpr UINT ID_VIEW_ADD_RECORD = 109;
inline constexpr UINT ID_VIEW_MODIFY_RECORD = 110;
inline constexpr UINT ID_VIEW_DELETE_RECORD = 111;
inline constexpr UINT ID_VIEW_LAST_RECORD = 112;
inline constexpr UINT ID_VIEW_FIRST_RECORD = 113;
inline constexpr UINT ID_VIEW_RECORD_NUMBER = 114;
inline constexpr UINT ID_VIEW_CALL = 119;
inline constexpr UINT IDC_RECORD_VIEW_SCROLLBAR = 35002;

// The command a key release sends from a view (read-only form or grid), 0
// for none: digits 1-9 and the letters that carry them (W E R, S D F, Z X C),
// and the Talk key. editMode keeps only those an edit form sends.
UINT ViewKeyCommand(UINT vk, bool editMode = false);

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

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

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
  void StepRecord(int delta);
  void SendCommand(UINT id);
  // A click on an editor makes its field current.
  void OnEditorClicked(CWnd* editor);
};

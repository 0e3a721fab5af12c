// The edit control, single-line or multi-line (ES_MULTILINE). The caret and
// the selection are UTF-16 positions; lines of a multi-line text end in "\r\n".
// A single-line edit, and a multi-line one with ES_AUTOHSCROLL, scroll
// sideways to keep the caret in view; other multi-line edits wrap. ES_NUMBER
// takes digits only, ES_READONLY nothing, ES_WANTRETURN takes Enter as a line
// break. The selection shows only while focused unless ES_NOHIDESEL.
// A read-only edit shows its text from the start after WM_SETTEXT and keeps
// the start of its selection in view (it has no caret to follow). An edit
// without the focus shows the start of its text (of its selection, when it
// shows one), and a text that does not fit ends in "…".
// ES_AUTOVSCROLL: a multi-line edit scrolls by lines to keep the caret in
// view (it always does here). Drawing is clipped to every parent, so an edit
// moved partly out of a scrolled parent shows only its visible rows.
#pragma once

#include <utility>
#include <vector>

#include "platform/ui/wnd.h"

class CEdit : public CWnd {
 public:
  void GetSel(int& start, int& end) const {
    start = std::min(m_nAnchor, m_nCaret), end = std::max(m_nAnchor, m_nCaret);
  }
  // end -1: to the end of the text; start -1: no selection (caret kept).
  void SetSel(int start, int end, BOOL noScroll = FALSE);
  void ReplaceSel(const CString& text, BOOL canUndo = FALSE);
  BOOL SetReadOnly(BOOL readOnly = TRUE) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, readOnly)); }
  void SetLimitText(UINT max) { SendMessage(EM_LIMITTEXT, max); }
  int GetLineCount() const { return static_cast<int>(const_cast<CEdit*>(this)->SendMessage(EM_GETLINECOUNT)); }
  int GetCaretPos() const { return m_nCaret; }
  // The first visible unit (sideways scrolling) and line.
  int GetScrollColumn() const { return m_nScroll; }
  int GetFirstVisibleLine() const { return m_nFirstLine; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  void OnPaint(CDC& dc) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnChar(UINT ch, UINT repeat, UINT flags) override;
  void OnSetFocus(CWnd* old) override;
  void OnKillFocus(CWnd* next) override;
  void OnLButtonDown(UINT flags, CPoint pt) override;
  UINT OnGetDlgCode(UINT vk) override;

  bool IsMultiLine() const { return (m_dwStyle & ES_MULTILINE) != 0; }
  bool IsReadOnly() const { return (m_dwStyle & ES_READONLY) != 0; }

 private:
  using Line = std::pair<int, int>;  // [start, end) in units, without the line break
  std::vector<Line> Lines() const;
  int LineOf(int pos) const;
  // The text area in screen cells (inside the border).
  CRect TextCells() const;
  void MoveCaret(int pos, bool extend);
  void Insert(const CString& text);
  void ScrollToCaret();

  int m_nCaret = 0;
  int m_nAnchor = 0;
  int m_nScroll = 0;
  int m_nFirstLine = 0;
  int m_nLimit = 0;  // 0: none
};

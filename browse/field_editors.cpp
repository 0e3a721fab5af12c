/*
 * Sits between the system's messages and the standard controls, deciding for each message whether
 * the control, the form or both get to see it. The form gets an arrow release through a
 * synchronous call, so its whole reaction, even a change of field or record, has run when Forward
 * returns. CMyCombo also follows its list's notifications to know when arrows belong to the list.
 */
#include "browse/field_editors.h"

namespace {

void Forward(CWnd& editor, UINT vk) {
  if (CWnd* parent = editor.GetParent()) parent->SendMessage(WM_KEYUP, vk, 0);
}

}  // namespace

namespace {
// A click on a read-only editor only tells the form (which marks the field);
// it must not collapse the marking selection.
bool IsReadOnlyClick(const CWnd& editor, UINT message) {
  // The form hears of the click through WM_PARENTNOTIFY, which CRecordViewCtrl::WindowProc turns
  // into a change of field.
  return message == WM_LBUTTONDOWN && (editor.GetStyle() & ES_READONLY);
}
}  // namespace

LRESULT CMyEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (IsReadOnlyClick(*this, message)) return 0;
  if (message == WM_KEYUP && browse::IsArrowKey(static_cast<UINT>(wParam))) {
    Forward(*this, static_cast<UINT>(wParam));
    if (!m_hWnd) return 0;  // the form's handling may have ended this window
  }
  return CEdit::WindowProc(message, wParam, lParam);
}

LRESULT CNumericalEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (IsReadOnlyClick(*this, message)) return 0;
  if (message == WM_CHAR) {
    auto ch = static_cast<char16_t>(wParam);
    // Filters single characters, not the whole text, so "1-2" can be typed. Text set by LoadRecord
    // does not come as WM_CHAR and is not filtered.
    bool typed = ch == 8 || ch == u'-' || ch == u'.' || (ch >= u'0' && ch <= u'9');
    return typed ? CEdit::WindowProc(message, wParam, lParam) : 0;
  }
  LRESULT result = CEdit::WindowProc(message, wParam, lParam);
  // The result is already taken, so nothing of this editor is used after the form has acted.
  if (message == WM_KEYUP && browse::IsArrowKey(static_cast<UINT>(wParam))) Forward(*this, static_cast<UINT>(wParam));
  return result;
}

LRESULT CMyDateTimeCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = CDateTimeCtrl::WindowProc(message, wParam, lParam);
  if (message == WM_KEYUP && (wParam == VK_UP || wParam == VK_DOWN)) Forward(*this, static_cast<UINT>(wParam));
  return result;
}

LRESULT CMyCombo::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = CComboBox::WindowProc(message, wParam, lParam);
  if (message == WM_KEYUP && m_bListClosed && browse::IsArrowKey(static_cast<UINT>(wParam)))
    Forward(*this, static_cast<UINT>(wParam));
  return result;
}

// Keeps the flag that WindowProc tests.
BOOL CMyCombo::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_COMMAND) {
    if (HIWORD(wParam) == CBN_DROPDOWN) m_bListClosed = FALSE;
    if (HIWORD(wParam) == CBN_CLOSEUP) m_bListClosed = TRUE;
  }
  return CComboBox::OnChildNotify(message, wParam, lParam, result);
}

// The editors of the record form, one per field: standard controls that pass
// the arrow keys they do not need to their parent, the form, as a sent
// WM_KEYUP (same key code, lParam 0), so that the form moves between fields
// and records once the editor has had the key press. Each wants Up and Down
// from its dialog (DLGC_WANTARROWS) so that the release reaches it at all.
#pragma once

#include "platform/ui/combobox.h"
#include "platform/ui/datetime.h"
#include "platform/ui/edit.h"

// TEXT fields (multi-line). Forwards every arrow release before its own
// handling; Up and Down have already moved the caret on the press.
class CMyEdit : public CEdit {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  UINT OnGetDlgCode(UINT vk) override { return CEdit::OnGetDlgCode(vk) | DLGC_WANTARROWS; }
};

// Numbers and every other type without its own editor. Types only
// backspace, '-', '.' and the digits; whether the text is a number is
// decided on saving. Forwards arrow releases after its own handling.
class CNumericalEdit : public CEdit {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  UINT OnGetDlgCode(UINT vk) override { return CEdit::OnGetDlgCode(vk) | DLGC_WANTARROWS; }
};

// DATE, TIME and DATE/TIME fields. Left and Right stay with the picker (they
// move between its parts); Up and Down are forwarded after the picker has
// stepped the focused part.
class CMyDateTimeCtrl : public CDateTimeCtrl {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// TRUE/FALSE fields. Arrow releases are forwarded only while the drop-down
// list is closed; in the open list they move its selection.
class CMyCombo : public CComboBox {
 public:
  BOOL m_bListClosed = TRUE;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  UINT OnGetDlgCode(UINT vk) override { return CComboBox::OnGetDlgCode(vk) | DLGC_WANTARROWS; }
};

namespace browse {
constexpr bool IsArrowKey(UINT vk) { return vk >= VK_LEFT && vk <= VK_DOWN; }
}  // namespace browse

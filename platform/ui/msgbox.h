// Message boxes: a modal box over the screen with its buttons on the soft keys.
// OK alone is on the left; Yes left and No right; OK left and Cancel right.
// Enter presses the left one; the Back key answers No, Cancel, or OK where OK
// is the only button; Y and N answer Yes and No.
#pragma once

#include "platform/ui/wnd.h"

namespace ui {
// An empty caption shows "Error". Returns IDOK, IDCANCEL, IDYES or IDNO, or
// IDABORT when the device has no more input.
int RunMessageBox(const CString& text, const CString& caption, UINT type, CWnd* owner);
}  // namespace ui

int MessageBox(HWND owner, const CString& text, const CString& caption, UINT type);
// The application's title (AfxGetApp) as caption.
int AfxMessageBox(const CString& text, UINT type = MB_OK);

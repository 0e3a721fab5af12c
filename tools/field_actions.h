// The record browser's field actions: a field's full display text handed to
// the web browser, to mail as an address, or to the phone as a number. When
// nothing could be started (a refused address, no program, a failing one)
// each says so in a message box instead of staying silent.
#pragma once

#include "platform/ui/wnd.h"

extern const char16_t kNoProgramMessage[];  // "No program could be opened for this field."

// The web browser on text as a typed address (see platform::WebTarget).
void OpenUrlAction(CWnd* owner, const CString& text);
// "mailto:" + text.
void SendMailAction(CWnd* owner, const CString& text);
// The digits of text, as a call request.
void CallAction(CWnd* owner, const CString& text);

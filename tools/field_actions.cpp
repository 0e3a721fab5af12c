/*
 * Turns a field's text into a request to the platform and reduces each result to started or not,
 * which ReportFailure turns into a message or silence.
 */
#include "tools/field_actions.h"

#include "engine/field_actions.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/shell.h"

// The header's extern declaration gives this constant external linkage; inside the unnamed
// namespace below it would be a different object.
const char16_t kNoProgramMessage[] = u"No program could be opened for this field.";

namespace {

void ReportFailure(CWnd* owner, bool started) {
  if (!started) MessageBox(owner, CString(kNoProgramMessage), CString(u"Quorva"), MB_OK | MB_ICONASTERISK);
}

BOOL Shell(const CString& file, const CString* parameters) {
  SHELLEXECUTEINFO info;
  info.fMask = SEE_MASK_FLAG_NO_UI;
  info.lpVerb = u"open";
  info.lpFile = file;
  // Borrowed from the caller's string, which lives until the call returns.
  info.lpParameters = parameters ? parameters->GetString() : nullptr;
  info.nShow = 11;
  return ShellExecuteEx(&info);
}

}  // namespace

void OpenUrlAction(CWnd* owner, const CString& text) { ReportFailure(owner, Shell(CString(u"iexplore.exe"), &text)); }

void SendMailAction(CWnd* owner, const CString& text) {
  ReportFailure(owner, Shell(CString(u"mailto:") + text, nullptr));
}

void CallAction(CWnd* owner, const CString& text) {
  const CString number = CallNumberDigits(text);
  ReportFailure(owner, tapiRequestMakeCall(number, nullptr, nullptr, nullptr) == 0);
}

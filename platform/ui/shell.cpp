/*
 * Turns requests to open a web address, write a mail or call a number into a launch target and
 * runs it. RunHandedOver suspends the current desktop's device before the program starts, then
 * resumes it and forces a redraw whether or not the program succeeded. Without a desktop the
 * program still runs.
 */
#include "platform/ui/shell.h"

#include "platform/core/launcher.h"
#include "platform/ui/desktop.h"

namespace {

bool RunHandedOver(const platform::LaunchTarget& target) {
  ui::Desktop* desktop = ui::Desktop::Current();
  if (desktop) desktop->Device().Suspend();
  const bool ok = platform::Launcher::Current().Run(target.program, target.operand);
  if (desktop) {
    desktop->Device().Resume();
    desktop->Invalidate();
    desktop->Refresh(true);
  }
  return ok;
}

}  // namespace

BOOL ShellExecuteEx(SHELLEXECUTEINFO* info) {
  if (!info || !info->lpFile) return FALSE;
  const CString file(info->lpFile);
  static const CString kBrowser(u"iexplore.exe");
  static const CString kMailto(u"mailto:");
  if (file.CompareNoCase(kBrowser) == 0) {
    const std::optional<platform::LaunchTarget> target =
        platform::WebTarget(CString(info->lpParameters ? info->lpParameters : u""));
    // An empty target means the address was refused, and the screen is then never suspended.
    return target && RunHandedOver(*target) ? TRUE : FALSE;
  }
  // Only the prefix is compared, ignoring case; what follows it becomes the operand.
  if (file.Left(kMailto.GetLength()).CompareNoCase(kMailto) == 0 && !info->lpParameters) {
    return RunHandedOver(platform::MailTarget(file.Mid(kMailto.GetLength()))) ? TRUE : FALSE;
  }
  return FALSE;
}

LONG tapiRequestMakeCall(LPCWSTR destination, LPCWSTR, LPCWSTR, LPCWSTR) {
  const CString number(destination ? destination : u"");
  if (number.IsEmpty()) return TAPIERR_REQUESTFAILED;  // nothing to call
  return RunHandedOver(platform::CallTarget(number)) ? 0 : TAPIERR_REQUESTFAILED;
}

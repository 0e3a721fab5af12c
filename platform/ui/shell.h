// The device's shell execution service and telephony call request, carried
// out by the current platform::Launcher. The screen is handed back to the
// terminal while the program runs and restored after.
#pragma once

#include "platform/core/system.h"
#include "platform/ui/messages.h"

inline constexpr ULONG SEE_MASK_FLAG_NO_UI = 0x400;
inline constexpr int SW_SHOWNORMAL = 1;

struct SHELLEXECUTEINFO {
  DWORD cbSize = sizeof(SHELLEXECUTEINFO);
  ULONG fMask = 0;
  HWND hwnd = nullptr;
  LPCWSTR lpVerb = nullptr;
  LPCWSTR lpFile = nullptr;
  LPCWSTR lpParameters = nullptr;
  LPCWSTR lpDirectory = nullptr;
  int nShow = 0;
};

// Two requests are understood, each mapped to one program and one operand
// (platform/core/launcher.h):
//  - lpFile "iexplore.exe" (any letter case) with the address in
//    lpParameters: the web browser on WebTarget(address);
//  - lpFile "mailto:ADDRESS" without parameters: xdg-open on MailTarget.
// TRUE when the program ran and ended with success; FALSE when the request is
// none of these, the address is refused, or the program could not be started
// or failed.
BOOL ShellExecuteEx(SHELLEXECUTEINFO* info);

// xdg-open on CallTarget(destination). 0 when it ran and ended with success,
// otherwise a negative error code. The other three arguments are not used.
LONG tapiRequestMakeCall(LPCWSTR destination, LPCWSTR appName, LPCWSTR calledParty, LPCWSTR comment);
inline constexpr LONG TAPIERR_REQUESTFAILED = -16;

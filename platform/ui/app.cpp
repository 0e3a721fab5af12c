/*
 * Keeps a pointer to the most recently constructed application object, runs its start and exit
 * steps, and passes wait-cursor calls to the current desktop if there is one.
 */
#include "platform/ui/app.h"

#include "platform/ui/desktop.h"

static CWinApp*& CurrentApp() {
  static CWinApp* app = nullptr;
  return app;
}

CWinApp::CWinApp(const char16_t* appName) : m_pszAppName(appName ? appName : u"Quorva") { CurrentApp() = this; }

CWinApp::~CWinApp() {
  // A newer object may have taken the slot, so only its present holder clears it.
  if (CurrentApp() == this) CurrentApp() = nullptr;
}

void CWinApp::BeginWaitCursor() {
  if (ui::Desktop* desktop = ui::Desktop::Current()) desktop->BeginWaitCursor();
}

void CWinApp::EndWaitCursor() {
  if (ui::Desktop* desktop = ui::Desktop::Current()) desktop->EndWaitCursor();
}

CWinApp* AfxGetApp() { return CurrentApp(); }

int AfxWinMain(CWinApp& app) {
  app.InitInstance();
  return app.ExitInstance();
}

ui::Resources& ui::Resources::Get() {
  static Resources resources;
  return resources;
}

#include "app/about_dlg.h"

#include "platform/ui/static.h"
#include "resources/app_resources.h"
#include "resources/resource.h"

CAboutDlg::CAboutDlg(CWnd* parent) : CDialog(IDD_ABOUTBOX, parent) {
  resources::RegisterAppResources();
  MapCommand(ID_ABOUT_OK, [this] { EndDialog(IDOK); });
  // The right soft key "Cancel" (ID_ABOUT_CANCEL) has no action; the Back key closes the box.
}

BOOL CAboutDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (!m_commandBar.Create(this) || !m_commandBar.InsertMenuBar(IDR_MENU_ABOUT)) return FALSE;
  if (auto* icon = dynamic_cast<CStatic*>(GetDlgItem(IDC_ABOUT_ICON)))
    icon->SetIcon(ui::Resources::Get().FindIcon(IDR_MAINFRAME));
  return TRUE;
}

// The About box: the program's name and version.
#pragma once

#include "platform/ui/commandbar.h"
#include "platform/ui/dialog.h"

class CAboutDlg : public CDialog {
 public:
  explicit CAboutDlg(CWnd* parent = nullptr);

  CCommandBar m_commandBar;

 protected:
  BOOL OnInitDialog() override;
};

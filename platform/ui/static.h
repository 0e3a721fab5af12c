// Static text (left, centred or right, wrapped at blanks, or one line ending in
// "…" where cut with SS_ENDELLIPSIS) and the icon (SS_ICON).
#pragma once

#include "platform/ui/resources.h"
#include "platform/ui/wnd.h"

class CStatic : public CWnd {
 public:
  HICON SetIcon(HICON icon);
  HICON GetIcon() const { return m_hIcon; }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  void OnPaint(CDC& dc) override;

 private:
  HICON m_hIcon = nullptr;
};

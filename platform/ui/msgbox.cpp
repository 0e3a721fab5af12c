#include "platform/ui/msgbox.h"

#include "platform/ui/app.h"
#include "platform/ui/desktop.h"

namespace {

class MessageBoxWnd : public CWnd {
 public:
  MessageBoxWnd(CString text, CString caption, UINT type)
      : m_text(std::move(text)), m_caption(std::move(caption)), m_type(type) {}

  CRect Layout(const CRect& area) const {
    int cols = area.Width() / ui::kCellWidth, rows = area.Height() / ui::kCellHeight;
    int w = std::min(std::max(ui::TextCells(Body()) + 4, 20), std::max(cols - 2, 1));
    CDC probe(const_cast<ui::Surface&>(ui::Desktop::Current()->Screen()), {0, 0}, {});
    CRect measure(0, 0, (w - 4) * ui::kCellWidth, 0);
    int h = probe.DrawText(Body(), measure, DT_WORDBREAK | DT_CALCRECT) / ui::kCellHeight + 2;
    h = std::min(h, rows);
    int x = (cols - w) / 2, y = (rows - h) / 2;
    return CRect(x * ui::kCellWidth, area.top + y * ui::kCellHeight, (x + w) * ui::kCellWidth,
                 area.top + (y + h) * ui::kCellHeight);
  }
  void OnScreenResized(const CRect& area) override { MoveWindow(Layout(area)); }
  CString GetCaption() const override { return m_caption; }
  bool GetSoftKeys(CString& left, CString& right) const override {
    switch (m_type & MB_TYPEMASK) {
      case MB_YESNO:
      case MB_YESNOCANCEL: left = u"Yes", right = u"No"; break;
      case MB_OKCANCEL: left = u"OK", right = u"Cancel"; break;
      default: left = u"OK", right = CString(); break;
    }
    return true;
  }

  bool m_done = false;
  int m_result = IDABORT;

 protected:
  void OnPaint(CDC& dc) override {
    CRect client;
    GetClientRect(&client);
    ui::PaintPopupBox(dc, client);
    CRect text = client;
    text.DeflateRect(2 * ui::kCellWidth, ui::kCellHeight);
    dc.DrawText(Body(), text, DT_LEFT | DT_WORDBREAK);
  }

  void OnKeyDown(UINT vk, UINT, UINT) override {
    UINT kind = m_type & MB_TYPEMASK;
    bool yesNo = kind == MB_YESNO || kind == MB_YESNOCANCEL;
    int left = yesNo ? IDYES : IDOK;
    int right = yesNo ? IDNO : (kind == MB_OKCANCEL ? IDCANCEL : 0);
    int back = kind == MB_YESNO ? IDNO : (kind == MB_OK ? IDOK : IDCANCEL);
    switch (vk) {
      case VK_F1:
      case VK_RETURN: return Finish(left);
      case VK_F2:
        if (right) Finish(right);
        return;
      case VK_BACK:
      case VK_ESCAPE: return Finish(back);
      case 'Y':
        if (yesNo) Finish(IDYES);
        return;
      case 'N':
        if (yesNo) Finish(IDNO);
        return;
      default: return;
    }
  }

 private:
  CString Body() const {
    switch (m_type & MB_ICONMASK) {
      case MB_ICONHAND: return CString(u"(X) ") + m_text;
      case MB_ICONQUESTION: return CString(u"(?) ") + m_text;
      case MB_ICONEXCLAMATION: return CString(u"(!) ") + m_text;
      case MB_ICONASTERISK: return CString(u"(i) ") + m_text;
      default: return m_text;
    }
  }
  void Finish(int result) {
    m_result = result;
    m_done = true;
  }

  CString m_text;
  CString m_caption;
  UINT m_type;
};

}  // namespace

namespace ui {

int RunMessageBox(const CString& text, const CString& caption, UINT type, CWnd* /*owner*/) {
  Desktop* desktop = Desktop::Current();
  if (!desktop || desktop->InputEnded()) return IDABORT;
  CString shownCaption = caption.IsEmpty() ? CString(u"Error") : caption;
  MessageBoxWnd box(text, shownCaption, type);
  if (!box.Create(WS_POPUP | WS_VISIBLE, CString(), box.Layout(desktop->DialogArea()), nullptr, 0)) return IDABORT;
  desktop->PushTopLevel(&box);
  CWnd* previous = desktop->SetFocus(&box);
  desktop->Device().MessageBoxShown({text, shownCaption, type});
  desktop->RunModalLoop([&] { return box.m_done; });
  int result = box.m_done ? box.m_result : IDABORT;
  box.DestroyWindow();
  if (previous && desktop->IsLive(previous)) desktop->SetFocus(previous);
  return result;
}

}  // namespace ui

int MessageBox(HWND owner, const CString& text, const CString& caption, UINT type) {
  return ui::RunMessageBox(text, caption, type, owner);
}

int AfxMessageBox(const CString& text, UINT type) {
  CWinApp* app = AfxGetApp();
  return ui::RunMessageBox(text, app ? app->m_pszAppName : CString(u"Quorva"), type, nullptr);
}

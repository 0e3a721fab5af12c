// CDialog: a modal screen made from a template in dialog units (4 horizontal
// units are one cell width, 8 vertical units one cell height). Every dialog
// fills the dialog area; the template's size is kept for reference only.
//
// DoModal creates the window and its template controls, sends WM_INITDIALOG
// and runs a nested loop over device events until EndDialog. Controls that
// DoDataExchange binds with DDX_Control are created as those member objects;
// the others are created by the dialog and owned by it.
//
// Keys. Each press reaches the focused window as WM_KEYDOWN, WM_CHAR, then
// WM_KEYUP, after the dialog's IsDialogMessage has seen the WM_KEYDOWN:
// - Up and Down: a control that wants them answers WM_GETDLGCODE with
//   DLGC_WANTARROWS (or DLGC_WANTALLKEYS); it then gets the press and its
//   release. Otherwise the dialog takes the press and moves the focus to the
//   previous or next control, and the release goes nowhere: no control sees
//   half a key. A control that leaves the focus itself on the release (a
//   field of a form) must therefore want the arrows.
// - Tab likewise with DLGC_WANTTAB; Enter and the Back key with
//   DLGC_WANTALLKEYS, else they are the OK and Cancel commands.
// - Left, Right, digits and letters always reach the focused control.
// - F1 and F2 press the soft keys.
//
// A template with WS_VSCROLL scrolls when its controls reach below the dialog
// area: the focused control is brought into view, a scroll bar in the right
// cell column shows where the view stands, and the wheel scrolls it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/ui/resources.h"
#include "platform/ui/wnd.h"

class CDialog;
class CScrollBar;

class CDataExchange {
 public:
  CDataExchange(CDialog* dialog, BOOL saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
  CDialog* m_pDlgWnd;
  BOOL m_bSaveAndValidate;
  // Set while DoModal learns which template controls are members.
  std::map<UINT, CWnd*>* m_pBindings = nullptr;
};

void DDX_Control(CDataExchange* pDX, int id, CWnd& control);
void DDX_Text(CDataExchange* pDX, int id, CString& value);
// The selected entry's text ("" with none); loading selects the first entry
// that begins with the value, case-insensitively.
void DDX_CBString(CDataExchange* pDX, int id, CString& value);

namespace ui {
// Pixels of dialog units.
int DluToPixelsX(int dlu);
int DluToPixelsY(int dlu);

using ControlFactory = std::function<std::unique_ptr<CWnd>()>;
// Makes template items of this class name create controls from factory.
void RegisterControlClass(const std::string& className, ControlFactory factory);
}  // namespace ui

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT templateId, CWnd* parent = nullptr) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}
  // REQUIRES: tpl outlives the dialog's DoModal.
  explicit CDialog(const ui::DialogTemplate* tpl, CWnd* parent = nullptr) : m_pTemplate(tpl), m_pParentWnd(parent) {}

  // The EndDialog result; -1 when the template is missing or no Desktop is
  // current, IDABORT when the device ran out of input.
  virtual int DoModal();
  void EndDialog(int result);
  BOOL UpdateData(BOOL saveAndValidate = TRUE);

  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();

  void SetIcon(HICON icon, BOOL big) { (big ? m_hIconBig : m_hIconSmall) = icon; }
  HICON GetIcon(BOOL big) const { return big ? m_hIconBig : m_hIconSmall; }
  // Focus to the next (or previous) focusable control in template order.
  void NextDlgCtrl() { MoveFocus(true, true); }
  void PrevDlgCtrl() { MoveFocus(false, true); }
  void GotoDlgCtrl(CWnd* control) {
    if (control) control->SetFocus();
  }
  bool IsModalRunning() const { return m_bRunning; }

  BOOL IsDialogMessage(MSG* msg) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnScreenResized(const CRect& area) override { MoveWindow(area); }
  void OnDescendantFocused(CWnd* focus) override;
  // How far a WS_VSCROLL dialog is scrolled down, in pixels.
  int GetScrollOffset() const { return m_nScrollY; }

 protected:
  virtual void DoDataExchange(CDataExchange* /*pDX*/) {}
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  // Up/Down stop at the first and last control; Tab wraps.
  void MoveFocus(bool forward, bool wrap);
  void OnVScroll(UINT code, UINT pos, CWnd* bar) override;
  BOOL OnMouseWheel(UINT flags, short delta, CPoint pt) override;

  UINT m_nIDTemplate = 0;
  const ui::DialogTemplate* m_pTemplate = nullptr;
  CWnd* m_pParentWnd = nullptr;

 private:
  void CreateControls(const ui::DialogTemplate& tpl);
  // WS_VSCROLL: clamps the offset to the controls' extent and updates the bar.
  void UpdateScroll();
  void ScrollTo(int offset);

  HICON m_hIconBig = nullptr;
  HICON m_hIconSmall = nullptr;
  int m_nModalResult = -1;
  bool m_bEnded = false;
  bool m_bRunning = false;
  CScrollBar* m_pScrollBar = nullptr;  // WS_VSCROLL templates; owned as a child
  int m_nScrollY = 0;
};

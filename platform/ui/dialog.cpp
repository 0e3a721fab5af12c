/*
 * Builds modal dialogs from templates and handles their data exchange, scrolling and keyboard.
 * DoModal creates the window, then its controls, sends WM_INITDIALOG, and runs the desktop's loop
 * until EndDialog sets a flag. DoDataExchange serves three passes: one before the controls exist,
 * which only collects the members bound to ids, and then one for each direction of data. Scrolling
 * moves the child windows themselves, so m_nScrollY must be added to a child's position to get its
 * place in the full content.
 */
#include "platform/ui/dialog.h"

#include "platform/ui/button.h"
#include "platform/ui/combobox.h"
#include "platform/ui/commandbar.h"
#include "platform/ui/desktop.h"
#include "platform/ui/edit.h"
#include "platform/ui/listctrl.h"
#include "platform/ui/scrollbar.h"
#include "platform/ui/static.h"

namespace ui {

// Adding half the divisor rounds to the nearest pixel: 10 units give 124 / 8 = 15 pixels across,
// and vertically 3 units give 128 / 16 = 8.
int DluToPixelsX(int dlu) { return (dlu * kCellWidth * 2 + 4) / 8; }    // 4 units per cell width
int DluToPixelsY(int dlu) { return (dlu * kCellHeight * 2 + 8) / 16; }  // 8 units per cell height

static std::map<std::string, ControlFactory>& Factories() {
  // Built on first use, so a class can be registered even during static initialisation.
  // Registering a known name replaces its factory for controls created later.
  static std::map<std::string, ControlFactory> factories = {
      {kStaticClass, [] { return std::make_unique<CStatic>(); }},
      {kEditClass, [] { return std::make_unique<CEdit>(); }},
      {kButtonClass, [] { return std::make_unique<CButton>(); }},
      {kComboBoxClass, [] { return std::make_unique<CComboBox>(); }},
      {kListViewClass, [] { return std::make_unique<CListCtrl>(); }},
  };
  return factories;
}

void RegisterControlClass(const std::string& className, ControlFactory factory) {
  Factories()[className] = std::move(factory);
}

}  // namespace ui

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
  // Acts only in the collecting pass; the DDX functions that move data return in that pass, as
  // there are no controls to read yet.
  if (pDX->m_pBindings) (*pDX->m_pBindings)[static_cast<UINT>(id)] = &control;
}

void DDX_Text(CDataExchange* pDX, int id, CString& value) {
  if (pDX->m_pBindings) return;
  CWnd* control = pDX->m_pDlgWnd->GetDlgItem(id);
  if (!control) return;
  if (pDX->m_bSaveAndValidate)
    control->GetWindowText(value);
  else
    control->SetWindowText(value);
}

void DDX_CBString(CDataExchange* pDX, int id, CString& value) {
  if (pDX->m_pBindings) return;
  CWnd* combo = pDX->m_pDlgWnd->GetDlgItem(id);
  if (!combo) return;
  if (pDX->m_bSaveAndValidate) {
    auto sel = combo->SendMessage(CB_GETCURSEL);
    value = CString();
    // A negative index means that nothing is selected, and the value stays empty.
    if (sel >= 0) {
      auto length = combo->SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(sel));
      // One unit more for the terminator that CB_GETLBTEXT writes; the resize below takes it off
      // again.
      std::u16string buffer(static_cast<size_t>(length) + 1, u'\0');
      combo->SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(buffer.data()));
      buffer.resize(static_cast<size_t>(length));
      value = CString(buffer);
    }
  } else if (!value.IsEmpty()) {
    combo->SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.GetString()));
  }
}

int CDialog::DoModal() {
  ui::Desktop* desktop = ui::Desktop::Current();
  const ui::DialogTemplate* tpl = m_pTemplate ? m_pTemplate : ui::Resources::Get().FindDialog(m_nIDTemplate);
  // A dialog that already has a window cannot be run a second time until that one is gone.
  if (!desktop || !tpl || m_hWnd) return -1;
  if (desktop->InputEnded()) return IDABORT;
  // State from an earlier run is reset, so the same object can be shown again.
  m_bEnded = false;
  m_nModalResult = -1;
  CWnd* previousFocus = desktop->Focus();
  m_pScrollBar = nullptr;
  m_nScrollY = 0;
  if (!CreateEx(0, WS_POPUP | WS_VISIBLE, tpl->caption, desktop->DialogArea(), nullptr, 0)) return -1;
  desktop->PushTopLevel(this);
  // The size is announced before any control exists; UpdateScroll does nothing then, and
  // CreateControls calls it again at its end.
  SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(m_rect.Width(), m_rect.Height()));
  CreateControls(*tpl);
  // A nonzero result asks for the default focus, but a focus the handler has already placed inside
  // this dialog is kept.
  if (SendMessage(WM_INITDIALOG)) {
    CWnd* focus = desktop->Focus();
    if (!focus || focus->GetTopLevel() != this) MoveFocus(true, true);
  }
  m_bRunning = true;
  // EndDialog called during initialisation skips the loop altogether.
  if (!m_bEnded) desktop->RunModalLoop([this] { return m_bEnded; });
  m_bRunning = false;
  // The loop can also stop because input ended, with no result set; that is reported as IDABORT.
  int result = m_bEnded ? m_nModalResult : IDABORT;
  DestroyWindow();
  m_pScrollBar = nullptr;
  // The earlier focus may have been destroyed while the dialog ran, so it is checked before it is
  // restored.
  if (previousFocus && desktop->IsLive(previousFocus)) desktop->SetFocus(previousFocus);
  return result;
}

void CDialog::CreateControls(const ui::DialogTemplate& tpl) {
  std::map<UINT, CWnd*> bindings;
  CDataExchange collect(this, FALSE);
  collect.m_pBindings = &bindings;
  DoDataExchange(&collect);
  for (const ui::DialogItemTemplate& item : tpl.items) {
    // The far edges are converted as positions, not as sizes, so adjoining items meet exactly. An
    // item at x = 1 with cx = 1 ends at pixel 3, where an item at x = 2 begins; adding the two
    // rounded values would give 4.
    CRect rect(ui::DluToPixelsX(item.x), ui::DluToPixelsY(item.y), ui::DluToPixelsX(item.x + item.cx),
               ui::DluToPixelsY(item.y + item.cy));
    DWORD style = item.style | WS_CHILD | WS_VISIBLE;
    if (item.className != ui::kStaticClass) style |= WS_TABSTOP;
    CWnd* control = nullptr;
    auto bound = bindings.find(item.id);
    // Ids 0 and 0xFFFF are never bound, so items with these ids get a control of their own.
    if (item.id != 0 && item.id != 0xFFFF && bound != bindings.end()) {
      // A bound control is the object passed to DDX_Control and is not adopted; the others are
      // created here and handed to Adopt. An unknown class name falls back to a static.
      control = bound->second;
    } else {
      auto& factories = ui::Factories();
      auto factory = factories.find(item.className);
      control = Adopt(factory != factories.end() ? factory->second() : std::make_unique<CStatic>());
    }
    control->CreateEx(0, style, item.text, rect, this, item.id);
  }
  if (tpl.style & WS_VSCROLL) {
    // Last, so that it paints over any control reaching into its column.
    auto bar = std::make_unique<CScrollBar>();
    // The plain pointer is taken before ownership moves to Adopt, and DoModal clears it once the
    // window is destroyed.
    m_pScrollBar = bar.get();
    Adopt(std::move(bar));
    // Created without WS_VISIBLE; UpdateScroll shows it only when the content is taller than the
    // dialog.
    m_pScrollBar->Create(WS_CHILD | SBS_VERT, CRect(), this, 0);
    UpdateScroll();
  }
}

void CDialog::UpdateScroll() {
  if (!m_pScrollBar || !m_pScrollBar->m_hWnd) return;
  int bottom = 0;
  // Adding m_nScrollY undoes the shift made by ScrollTo, so the result does not depend on the
  // current position.
  for (CWnd* child : Children())
    if (child != m_pScrollBar) bottom = std::max(bottom, child->GetRectInParent().bottom + m_nScrollY);
  int height = m_rect.Height();
  int limit = std::max(bottom - height, 0);
  // If the dialog grew or its content shrank, the position is pulled back so that no empty space
  // remains below. Content of 600 pixels in a height of 460 allows at most 140.
  if (m_nScrollY > limit) ScrollTo(limit);
  m_pScrollBar->MoveWindow(m_rect.Width() - ui::kCellWidth, 0, ui::kCellWidth, height);
  SCROLLINFO info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  // nMax is inclusive, hence the minus one: the last position is nMax - nPage + 1, which equals
  // limit.
  info.nMax = std::max(bottom - 1, 0);
  info.nPage = static_cast<UINT>(std::max(height, 0));
  info.nPos = m_nScrollY;
  m_pScrollBar->SetScrollInfo(&info);
  m_pScrollBar->ShowWindow(bottom > height ? SW_SHOW : SW_HIDE);
}

void CDialog::ScrollTo(int offset) {
  // Only the lower end is bounded here; callers have to respect the upper one.
  offset = std::max(offset, 0);
  int delta = offset - m_nScrollY;
  if (delta == 0) return;
  m_nScrollY = offset;
  std::vector<CWnd*> children = Children();
  for (CWnd* child : children) {
    if (child == m_pScrollBar) continue;
    CRect r = child->GetRectInParent();
    // Moving from offset 0 to 40 puts a control at 100 to 60, where HitTest then finds it. The bar
    // itself stays in place.
    child->MoveWindow(r.left, r.top - delta, r.Width(), r.Height());
  }
  if (m_pScrollBar) m_pScrollBar->SetScrollPos(m_nScrollY);
  Invalidate();
}

void CDialog::OnDescendantFocused(CWnd* focus) {
  if (!m_pScrollBar) return;
  CWnd* child = focus;
  while (child && child->GetParent() != this) child = child->GetParent();
  if (!child || child == m_pScrollBar) return;
  CRect r = child->GetRectInParent();
  int height = m_rect.Height();
  if (r.bottom > height) ScrollTo(m_nScrollY + r.bottom - height);
  // Read again, since ScrollTo may have moved it. The upper edge is handled last, so a control
  // taller than the dialog shows its top.
  r = child->GetRectInParent();
  // Going up, the label just above a control comes into view with it.
  int top = r.top;
  for (CWnd* other : Children())
    if (other != child && other != m_pScrollBar && !other->IsFocusable()) {
      CRect o = other->GetRectInParent();
      // Only a label ending within two rows above the control counts.
      if (o.bottom <= r.top && o.bottom >= r.top - 2 * ui::kCellHeight) top = std::min(top, o.top);
    }
  // top is negative here, so adding it scrolls up: offset 100 with top -30 becomes 70.
  if (top < 0) ScrollTo(m_nScrollY + top);
}

void CDialog::OnVScroll(UINT code, UINT pos, CWnd* bar) {
  if (!m_pScrollBar || bar != m_pScrollBar) return;
  // A page keeps one line of overlap and is never less than a line.
  int line = ui::kCellHeight, page = std::max(m_rect.Height() - line, line);
  int limit = m_pScrollBar->GetScrollLimit();
  int target = m_nScrollY;
  switch (code) {
    case SB_LINEUP: target -= line; break;
    case SB_LINEDOWN: target += line; break;
    case SB_PAGEUP: target -= page; break;
    case SB_PAGEDOWN: target += page; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: target = static_cast<int>(pos); break;
    case SB_TOP: target = 0; break;
    case SB_BOTTOM: target = limit; break;
    default: return;
  }
  ScrollTo(std::clamp(target, 0, limit));
}

BOOL CDialog::OnMouseWheel(UINT, short delta, CPoint) {
  // FALSE lets the desktop try further and finally send arrow keys. A dialog that can scroll takes
  // the wheel even at either end of its range.
  if (!m_pScrollBar || !m_pScrollBar->CanScroll()) return FALSE;
  int notches = delta / WHEEL_DELTA;
  for (int i = 0; i < (notches < 0 ? -notches : notches); ++i)
    OnVScroll(notches > 0 ? SB_LINEUP : SB_LINEDOWN, 0, m_pScrollBar);
  return TRUE;
}

void CDialog::EndDialog(int result) {
  m_nModalResult = result;
  // Only raises the flag: the window lives on until the handler returns and the loop tests it. If
  // called twice, the later result wins.
  m_bEnded = true;
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
  if (!m_hWnd) return FALSE;
  CDataExchange dx(this, saveAndValidate);
  DoDataExchange(&dx);
  return TRUE;
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  if (UpdateData(TRUE)) EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) return OnInitDialog();
  LRESULT result = CWnd::WindowProc(message, wParam, lParam);
  // After the base class, so that any layout done there is included in the content height.
  if (message == WM_SIZE) UpdateScroll();
  return result;
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  // Handlers of the derived class come first, so one for IDOK or IDCANCEL replaces the default
  // below.
  if (CWnd::OnCommand(wParam, lParam)) return TRUE;
  UINT code = HIWORD(wParam);
  // In WM_COMMAND these codes stand for a click or menu choice and an accelerator; other
  // notifications must not close the dialog.
  if (code != 0 && code != 1) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK: OnOK(); return TRUE;
    case IDCANCEL: OnCancel(); return TRUE;
    default: return FALSE;
  }
}

static void CollectFocusable(CWnd* wnd, std::vector<CWnd*>& out) {
  for (CWnd* child : wnd->Children()) {
    if (!child->IsWindowVisible()) continue;
    // The children of a focusable control are not visited, so a compound control is one stop. A
    // hidden window leaves out its whole subtree.
    if (child->IsFocusable())
      out.push_back(child);
    else
      CollectFocusable(child, out);
  }
}

void CDialog::MoveFocus(bool forward, bool wrap) {
  std::vector<CWnd*> order;
  CollectFocusable(this, order);
  if (order.empty()) return;
  CWnd* focus = GetFocus();
  auto it = std::find(order.begin(), order.end(), focus);
  if (it == order.end()) {
    (forward ? order.front() : order.back())->SetFocus();
    return;
  }
  long i = it - order.begin() + (forward ? 1 : -1);
  long n = static_cast<long>(order.size());
  if (i < 0 || i >= n) {
    if (!wrap) return;
    // With three controls, going forward from the last gives (3 + 3) % 3 = 0, and back from the
    // first (-1 + 3) % 3 = 2.
    i = (i + n) % n;
  }
  order[static_cast<size_t>(i)]->SetFocus();
}

BOOL CDialog::IsDialogMessage(MSG* msg) {
  if (msg->message != WM_KEYDOWN) return FALSE;
  UINT vk = static_cast<UINT>(msg->wParam);
  if (vk == VK_F1 || vk == VK_F2) {
    if (CCommandBar* bar = GetCommandBar()) bar->PressSoftKey(vk == VK_F1 ? 0 : 1);
    // Taken even without a command bar, so the soft keys never reach a control as ordinary keys.
    return TRUE;
  }
  CWnd* focus = GetFocus();
  bool inside = focus && focus != this && focus->GetTopLevel() == this;
  // The focused control says which keys it wants for itself. FALSE then lets DispatchKey send the
  // key on to it, while TRUE also drops the characters of the same press.
  UINT code = inside ? static_cast<UINT>(focus->SendMessage(WM_GETDLGCODE, vk)) : 0;
  switch (vk) {
    case VK_UP:
    case VK_DOWN:
      if (code & (DLGC_WANTARROWS | DLGC_WANTALLKEYS)) return FALSE;
      // Arrows stop at the first and last control, whereas Tab wraps around.
      MoveFocus(vk == VK_DOWN, false);
      return TRUE;
    case VK_TAB:
      if (code & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) return FALSE;
      MoveFocus((msg->lParam & ui::kModShift) == 0, true);
      return TRUE;
    case VK_RETURN:
      if (code & DLGC_WANTALLKEYS) return FALSE;
      // Sent as a command, so it takes the same path through OnCommand as a press of the button.
      SendMessage(WM_COMMAND, IDOK, 0);
      return TRUE;
    case VK_BACK:
    case VK_ESCAPE:
      // A control that edits text has to claim all keys, or Backspace would cancel the dialog.
      if (code & DLGC_WANTALLKEYS) return FALSE;
      SendMessage(WM_COMMAND, IDCANCEL, 0);
      return TRUE;
    default: return FALSE;
  }
}

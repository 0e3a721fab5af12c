/*
 * Gives windows their life cycle, message dispatch, geometry and painting. CreateEx sets the
 * handle, registers with the current Desktop and links the parent before WM_CREATE; DestroyWindow
 * takes this apart again, children first. A sent message is a direct call into the virtual
 * WindowProc, which unpacks it for the handlers, while a posted one is left with the Desktop.
 * Controls report upward through NotifyParent and NotifyParentCommand, and the parent offers the
 * message back to the control before it looks in its own handler maps. A window without a handle
 * answers sent messages with 0.
 */
#include "platform/ui/wnd.h"

#include <algorithm>
#include <cstring>

#include "platform/ui/commandbar.h"
#include "platform/ui/desktop.h"
#include "platform/ui/msgbox.h"

using ui::Desktop;

// Derived parts are already gone here, so WM_DESTROY reaches CWnd's own handlers and no override.
// A class that needs its OnDestroy to run must be destroyed before its destructor ends.
CWnd::~CWnd() { DestroyWindow(); }

BOOL CWnd::CreateEx(DWORD exStyle, DWORD style, const CString& text, const CRect& rect, CWnd* parent, UINT id) {
  Desktop* desktop = Desktop::Current();
  // Refuses a second creation of a live window, and a parent that has no window yet: parents come
  // first.
  if (!desktop || m_hWnd || (parent && !parent->m_hWnd)) return FALSE;
  m_dwExStyle = exStyle;
  m_dwStyle = style;
  m_strText = text;
  m_nID = id;
  m_rect = rect;
  PreCreateRect(m_rect);
  m_pParent = parent;
  // The handle is the object itself. It must be set before WM_CREATE, since SendMessage drops
  // messages while it is null.
  m_hWnd = this;
  desktop->WindowCreated(this);
  if (parent) parent->m_children.push_back(this);
  // A WM_CREATE answer of -1 vetoes the window; by now it is registered and linked, so
  // DestroyWindow has to undo both.
  if (SendMessage(WM_CREATE) == -1) {
    DestroyWindow();
    return FALSE;
  }
  if ((m_dwStyle & WS_CHILD) && m_hWnd)
    SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(m_rect.Width(), m_rect.Height()));
  desktop->Invalidate();
  return TRUE;
}

// Unlinks this window from its parent's list. While the parent is destroying its children the list
// is left alone, and the null m_pParent marks the entry for removal.
void CWnd::DetachFromParent() {
  if (!m_pParent) return;
  if (m_pParent->m_bDestroyingChildren) {
    m_pParent = nullptr;  // the parent drops every detached child at once
    return;
  }
  auto& siblings = m_pParent->m_children;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  m_pParent = nullptr;
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  // Sent while the handle, the children and their texts still exist, so OnDestroy can read the
  // controls one last time.
  SendMessage(WM_DESTROY);
  // Looping over a copy keeps the iteration valid if a handler adds a child to m_children
  // meanwhile.
  std::vector<CWnd*> children = m_children;
  // Taken out one by one, 65,535 children would cost their square.
  m_bDestroyingChildren = true;
  for (CWnd* child : children) child->DestroyWindow();
  m_bDestroyingChildren = false;
  // Reads each child's m_pParent, so it must run before m_owned.clear() frees the adopted ones.
  std::erase_if(m_children, [this](const CWnd* child) { return child->m_pParent != this; });
  m_owned.clear();
  if (m_pCommandBar) {
    // The bar's handle is cleared directly, not through DestroyWindow, so no WM_DESTROY is sent to
    // it from here.
    m_pCommandBar->m_hWnd = nullptr;
    m_pCommandBar = nullptr;
  }
  DetachFromParent();
  if (Desktop* desktop = Desktop::Current()) desktop->WindowDestroyed(this);
  m_hWnd = nullptr;
  return TRUE;
}

// Takes ownership without creating or linking the window. The returned pointer holds until
// DestroyWindow empties m_owned.
CWnd* CWnd::Adopt(std::unique_ptr<CWnd> child) {
  m_owned.push_back(std::move(child));
  return m_owned.back().get();
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!m_hWnd) return 0;
  return WindowProc(message, wParam, lParam);
}

// Queues the message and returns before it is handled, so pointers in wParam or lParam must
// outlive this call.
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  Desktop* desktop = Desktop::Current();
  if (!desktop || !m_hWnd) return FALSE;
  desktop->Post({this, message, wParam, lParam});
  return TRUE;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return hwnd ? hwnd->SendMessage(message, wParam, lParam) : 0;
}
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return hwnd ? hwnd->PostMessage(message, wParam, lParam) : FALSE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: return OnCreate();
    case WM_DESTROY: OnDestroy(); return 0;
    case WM_PAINT: OnPaint(*reinterpret_cast<CDC*>(wParam)); return 0;
    case WM_SIZE:
      OnSize(static_cast<UINT>(wParam), LOWORD(static_cast<WPARAM>(lParam)), HIWORD(static_cast<WPARAM>(lParam)));
      return 0;
    case WM_SETFOCUS: OnSetFocus(reinterpret_cast<CWnd*>(wParam)); return 0;
    case WM_KILLFOCUS: OnKillFocus(reinterpret_cast<CWnd*>(wParam)); return 0;
    case WM_KEYDOWN: OnKeyDown(static_cast<UINT>(wParam), 1, 0); return 0;
    case WM_KEYUP: OnKeyUp(static_cast<UINT>(wParam), 1, 0); return 0;
    case WM_CHAR: OnChar(static_cast<UINT>(wParam), 1, 0); return 0;
    case WM_LBUTTONDOWN:
      // The casts to short keep the sign of positions left of or above the window: a low word of
      // 0xFFFF is x = -1, not 65535.
      OnLButtonDown(static_cast<UINT>(wParam), CPoint(static_cast<short>(LOWORD(static_cast<WPARAM>(lParam))),
                                                      static_cast<short>(HIWORD(static_cast<WPARAM>(lParam)))));
      return 0;
    case WM_LBUTTONUP:
      OnLButtonUp(static_cast<UINT>(wParam), CPoint(static_cast<short>(LOWORD(static_cast<WPARAM>(lParam))),
                                                    static_cast<short>(HIWORD(static_cast<WPARAM>(lParam)))));
      return 0;
    case WM_GETDLGCODE: return OnGetDlgCode(static_cast<UINT>(wParam));
    case WM_HSCROLL: OnHScroll(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<CWnd*>(lParam)); return 0;
    case WM_VSCROLL: OnVScroll(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<CWnd*>(lParam)); return 0;
    case WM_MOUSEWHEEL:
      // The wheel distance is the signed high word: 0xFF88 becomes -120.
      return OnMouseWheel(LOWORD(wParam), static_cast<short>(HIWORD(wParam)),
                          CPoint(static_cast<short>(LOWORD(static_cast<WPARAM>(lParam))),
                                 static_cast<short>(HIWORD(static_cast<WPARAM>(lParam)))));
    case WM_COMMAND: return OnCommand(wParam, lParam);
    case WM_NOTIFY: {
      LRESULT result = 0;
      OnNotify(wParam, lParam, &result);
      // The sender gets what the handler wrote to result, or 0; whether a handler was found is not
      // passed on.
      return result;
    }
    case WM_SETTEXT:
      m_strText = CString(reinterpret_cast<const char16_t*>(lParam));
      Invalidate();
      return TRUE;
    case WM_GETTEXTLENGTH: return m_strText.GetLength();
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<char16_t*>(lParam);
      size_t size = static_cast<size_t>(wParam);
      if (!buffer || size == 0) return 0;
      // One place is kept for the terminator: five characters into a buffer of four copies three,
      // adds the zero and returns 3.
      size_t n = std::min(size - 1, static_cast<size_t>(m_strText.GetLength()));
      std::copy_n(m_strText.GetString(), n, buffer);
      buffer[n] = 0;
      return static_cast<LRESULT>(n);
    }
    // Notices only: ShowWindow, EnableWindow and MoveWindow have changed the state before they
    // send these.
    case WM_SHOWWINDOW:
    case WM_ENABLE:
    case WM_MOVE:
    default: return 0;
  }
}

BOOL CWnd::PreTranslateMessage(MSG* /*msg*/) { return FALSE; }
BOOL CWnd::IsDialogMessage(MSG* /*msg*/) { return FALSE; }

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  auto* control = reinterpret_cast<CWnd*>(lParam);
  Desktop* desktop = Desktop::Current();
  // lParam is a bare pointer and a posted command may outlive its control, so IsLive must be asked
  // before m_pParent is read. Just a direct child gets the message back.
  if (control && desktop && desktop->IsLive(control) && control->m_pParent == this) {
    LRESULT ignored = 0;
    if (control->OnChildNotify(WM_COMMAND, wParam, lParam, &ignored)) return TRUE;
  }
  UINT id = LOWORD(wParam), code = HIWORD(wParam);
  // Code 1, which Windows uses for accelerators, is looked up as 0, the menu code: id 40 with code
  // 1 finds the handler stored under {40, 0}.
  auto it = m_commandMap.find({id, code == 1 ? 0u : code});
  if (it == m_commandMap.end()) return FALSE;
  auto handler = it->second;  // a handler may remap
  handler();
  return TRUE;
}

BOOL CWnd::OnNotify(WPARAM /*wParam*/, LPARAM lParam, LRESULT* result) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  if (!hdr) return FALSE;
  Desktop* desktop = Desktop::Current();
  CWnd* control = hdr->hwndFrom;
  if (control && desktop && desktop->IsLive(control) && control->m_pParent == this &&
      control->OnChildNotify(WM_NOTIFY, static_cast<WPARAM>(hdr->idFrom), lParam, result))
    return TRUE;
  // Reached when the control declined the notification or is not a live child of this window. The
  // key is the exact pair of id and code.
  auto it = m_notifyMap.find({static_cast<UINT>(hdr->idFrom), hdr->code});
  if (it == m_notifyMap.end()) return FALSE;
  auto handler = it->second;
  handler(hdr, result);
  return TRUE;
}

BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) { return FALSE; }

// Fills in the header and returns the parent's result. The call is synchronous, so hdr may live on
// the caller's stack.
LRESULT CWnd::NotifyParent(NMHDR& hdr, UINT code) {
  hdr.hwndFrom = this;
  hdr.idFrom = m_nID;
  hdr.code = code;
  if (!m_pParent) return 0;
  return m_pParent->SendMessage(WM_NOTIFY, m_nID, reinterpret_cast<LPARAM>(&hdr));
}

void CWnd::NotifyParentCommand(UINT code) {
  if (m_pParent)
    m_pParent->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<int>(m_nID), static_cast<int>(code)),
                           reinterpret_cast<LPARAM>(this));
}

// Climbs only through WS_CHILD windows; a popup that has a parent is its own top level.
CWnd* CWnd::GetTopLevel() {
  CWnd* w = this;
  while (w->m_pParent && (w->m_dwStyle & WS_CHILD)) w = w->m_pParent;
  return w;
}

// Searches direct children in creation order; where ids repeat, the first one wins.
CWnd* CWnd::GetDlgItem(int id) const {
  for (CWnd* child : m_children)
    if (child->GetDlgCtrlID() == id) return child;
  return nullptr;
}

void CWnd::GetWindowRect(CRect* rect) const {
  CPoint origin(0, 0);
  ClientToScreen(&origin);
  *rect = CRect(origin, m_rect.Size());
}

void CWnd::ClientToScreen(CPoint* pt) const {
  // Each m_rect is relative to the parent until a window without WS_CHILD ends the sum. Point
  // (1,1) in a child at (3,2) of a dialog at (10,5) gives (14,8).
  for (const CWnd* w = this; w; w = (w->m_dwStyle & WS_CHILD) ? w->m_pParent : nullptr) {
    pt->x += w->m_rect.left;
    pt->y += w->m_rect.top;
  }
}

void CWnd::ScreenToClient(CPoint* pt) const {
  CPoint origin(0, 0);
  ClientToScreen(&origin);
  pt->x -= origin.x;
  pt->y -= origin.y;
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
  CRect old = m_rect;
  // Negative sizes become 0. The new rectangle is stored before WM_MOVE and WM_SIZE go out, so
  // their handlers see it, and each is sent only if its part changed.
  m_rect = CRect(x, y, x + std::max(width, 0), y + std::max(height, 0));
  if (!m_hWnd) return;
  if (old.TopLeft() != m_rect.TopLeft()) SendMessage(WM_MOVE, 0, MAKELPARAM(x, y));
  if (old.Size() != m_rect.Size()) SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(m_rect.Width(), m_rect.Height()));
  if (repaint) Invalidate();
}

// Returns whether the window's own visible bit was set before, whatever its parents show.
BOOL CWnd::ShowWindow(int cmd) {
  BOOL was = (m_dwStyle & WS_VISIBLE) != 0;
  bool show = cmd != SW_HIDE;
  if (show)
    m_dwStyle |= WS_VISIBLE;
  else
    m_dwStyle &= ~WS_VISIBLE;
  if (m_hWnd && was != static_cast<BOOL>(show)) {
    SendMessage(WM_SHOWWINDOW, show);
    if (!show) {
      // A hidden window cannot keep the focus.
      Desktop* desktop = Desktop::Current();
      // Climbs from the focused window: if this one is met on the way, the focus lies in it or
      // below, and moves to the parent's top level, or to none without a parent.
      for (CWnd* f = desktop ? desktop->Focus() : nullptr; f; f = f->m_pParent)
        if (f == this) {
          desktop->SetFocus(m_pParent ? m_pParent->GetTopLevel() : nullptr);
          break;
        }
    }
    Invalidate();
  }
  return was;
}

BOOL CWnd::IsWindowVisible() const {
  // One hidden or destroyed window up the chain is enough for FALSE. The climb does not stop at
  // popups, so a popup is hidden with its parent.
  for (const CWnd* w = this; w; w = w->m_pParent)
    if (!(w->m_dwStyle & WS_VISIBLE) || !w->m_hWnd) return FALSE;
  return TRUE;
}

// Returns TRUE if the window was disabled before. WM_ENABLE is sent even when the state stays the
// same.
BOOL CWnd::EnableWindow(BOOL enable) {
  BOOL wasDisabled = !IsWindowEnabled();
  if (enable)
    m_dwStyle &= ~WS_DISABLED;
  else
    m_dwStyle |= WS_DISABLED;
  if (m_hWnd) {
    SendMessage(WM_ENABLE, enable);
    Invalidate();
  }
  return wasDisabled;
}

// Changes the bits alone: setting or clearing WS_VISIBLE here sends no WM_SHOWWINDOW and leaves
// the focus where it is, unlike ShowWindow.
BOOL CWnd::ModifyStyle(DWORD remove, DWORD add) {
  DWORD old = m_dwStyle;
  m_dwStyle = (m_dwStyle & ~remove) | add;
  if (old != m_dwStyle) Invalidate();
  return old != m_dwStyle;
}

void CWnd::GetWindowText(CString& text) const {
  auto* self = const_cast<CWnd*>(this);
  // Asks by message, so a class that answers WM_GETTEXT itself is heard. For "abc" the length is 3
  // and the buffer 4, with room for the terminator.
  auto length = static_cast<size_t>(self->SendMessage(WM_GETTEXTLENGTH));
  std::u16string buffer(length + 1, u'\0');
  auto n = static_cast<size_t>(self->SendMessage(WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(buffer.data())));
  buffer.resize(std::min(n, length));
  text = CString(std::move(buffer));
}

CWnd* CWnd::SetFocus() {
  Desktop* desktop = Desktop::Current();
  if (!desktop || !m_hWnd) return nullptr;
  return desktop->SetFocus(this);
}

CWnd* CWnd::GetFocus() {
  Desktop* desktop = Desktop::Current();
  return desktop ? desktop->Focus() : nullptr;
}

bool CWnd::IsFocusable() const { return m_hWnd && (m_dwStyle & WS_TABSTOP) && IsWindowVisible() && IsWindowEnabled(); }

// No dirty region is kept per window: the argument is ignored and the Desktop is not told which
// window changed.
void CWnd::Invalidate(BOOL) {
  if (Desktop* desktop = Desktop::Current()) desktop->Invalidate();
}

void CWnd::UpdateWindow() {
  if (Desktop* desktop = Desktop::Current()) desktop->Refresh();
}

static CDC DcFor(CWnd* wnd) {
  // An empty surface for a DC without a window or Desktop, so that the CDC still has one to refer
  // to.
  static ui::Surface none;
  Desktop* desktop = Desktop::Current();
  if (!desktop || !wnd || !wnd->m_hWnd) return CDC(none, {}, {});
  CRect screen;
  wnd->GetWindowRect(&screen);
  // Drawing outside painting lands on the live surface and is redrawn at the
  // next repaint; measurement (GetDeviceCaps, GetTextExtent) is what it is for.
  return CDC(const_cast<ui::Surface&>(desktop->Screen()), screen.TopLeft(), screen, desktop->Dpi(), desktop->Dpi());
}

// The caller owns the DC and must hand it to ReleaseDC, which deletes it; a DC not made by GetDC
// must not go there.
CDC* CWnd::GetDC() { return new CDC(DcFor(this)); }

int CWnd::ReleaseDC(CDC* dc) {
  delete dc;
  return 1;
}

CClientDC::CClientDC(CWnd* wnd) : CDC(DcFor(wnd)) {}

void CWnd::OnPaint(CDC& dc) {
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(client, ui::kWindowColor);
}

void CWnd::OnSize(UINT, int, int) {}

void CWnd::PaintTree(ui::Surface& surface, const CRect& clip, int dpiX, int dpiY) {
  if (!m_hWnd || !(m_dwStyle & WS_VISIBLE)) return;
  CRect screen;
  GetWindowRect(&screen);
  CRect mine;
  // Children are clipped to what is left of the parent, so none draws outside it; with an empty
  // intersection the whole subtree is skipped.
  if (!mine.IntersectRect(screen, clip)) return;
  CDC dc(surface, screen.TopLeft(), mine, dpiX, dpiY);
  SendMessage(WM_PAINT, reinterpret_cast<WPARAM>(&dc));
  std::vector<CWnd*> children = m_children;
  // Children paint after their parent and in list order, so a later sibling covers an earlier one
  // where they overlap.
  for (CWnd* child : children) child->PaintTree(surface, mine, dpiX, dpiY);
}

int CWnd::MessageBox(const CString& text, const CString& caption, UINT type) {
  return ui::RunMessageBox(text, caption, type, this);
}

void CWnd::BeginWaitCursor() {
  if (Desktop* desktop = Desktop::Current()) desktop->BeginWaitCursor();
}
void CWnd::EndWaitCursor() {
  if (Desktop* desktop = Desktop::Current()) desktop->EndWaitCursor();
}

// Without a command bar the result is false and both strings stay as they were.
bool CWnd::GetSoftKeys(CString& left, CString& right) const {
  if (!m_pCommandBar) return false;
  left = m_pCommandBar->SoftKeyText(0);
  right = m_pCommandBar->SoftKeyText(1);
  return true;
}

// CWnd: a window with real message dispatch. SendMessage reaches the
// window's WindowProc; a derived class handles what it adds and passes the rest
// to its base, down to CWnd::WindowProc, which is default handling and calls
// the On... virtuals. Notifications go to the parent, which first offers them
// back to the control (reflection, OnChildNotify).
//
// A window object is "created" between Create and DestroyWindow (or its
// destructor); m_hWnd is then the object itself. A parent lists its children
// in creation order, which is also the focus order; it owns only the children
// it adopted with Adopt (dialog template controls that no member is bound to).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/core/cstring.h"
#include "platform/core/file.h"
#include "platform/ui/dc.h"
#include "platform/ui/keys.h"
#include "platform/ui/messages.h"

class CCommandBar;
namespace ui {
class Desktop;
}

struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

class CWnd {
 public:
  CWnd() = default;
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND m_hWnd = nullptr;
  HWND GetSafeHwnd() const { return m_hWnd; }

  // Creates the window: rect in the parent's client pixels (screen pixels for
  // a window without parent). FALSE when no Desktop is current. A child then
  // hears WM_SIZE with its size, as after any resize.
  virtual BOOL CreateEx(DWORD exStyle, DWORD style, const CString& text, const CRect& rect, CWnd* parent, UINT id);
  BOOL Create(DWORD style, const CString& text, const CRect& rect, CWnd* parent, UINT id) {
    return CreateEx(0, style, text, rect, parent, id);
  }
  virtual BOOL DestroyWindow();
  // Makes child owned by this window: it is deleted when this window is
  // destroyed.
  CWnd* Adopt(std::unique_ptr<CWnd> child);

  // Messages.
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam) { return CWnd::WindowProc(message, wParam, lParam); }
  // Called for each key message before it is dispatched, from the target
  // window up to its top-level window; TRUE eats the message.
  virtual BOOL PreTranslateMessage(MSG* msg);
  // The dialog-level handling of a key message (focus movement, OK, Cancel,
  // soft keys); TRUE when it took the key press.
  virtual BOOL IsDialogMessage(MSG* msg);

  // Tree.
  CWnd* GetParent() const { return m_pParent; }
  CWnd* GetTopLevel();
  CWnd* GetDlgItem(int id) const;
  int GetDlgCtrlID() const { return static_cast<int>(m_nID); }
  void SetDlgCtrlID(int id) { m_nID = static_cast<UINT>(id); }
  const std::vector<CWnd*>& Children() const { return m_children; }

  // Geometry (pixels).
  void GetClientRect(CRect* rect) const { *rect = CRect(0, 0, m_rect.Width(), m_rect.Height()); }
  void GetWindowRect(CRect* rect) const;  // screen
  const CRect& GetRectInParent() const { return m_rect; }
  void ClientToScreen(CPoint* pt) const;
  void ScreenToClient(CPoint* pt) const;
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
  void MoveWindow(const CRect& rect, BOOL repaint = TRUE) {
    MoveWindow(rect.left, rect.top, rect.Width(), rect.Height(), repaint);
  }

  // State.
  BOOL ShowWindow(int cmd);
  BOOL IsWindowVisible() const;  // this and every parent visible
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL IsWindowEnabled() const { return (m_dwStyle & WS_DISABLED) == 0; }
  DWORD GetStyle() const { return m_dwStyle; }
  DWORD GetExStyle() const { return m_dwExStyle; }
  BOOL ModifyStyle(DWORD remove, DWORD add);
  void SetWindowText(const CString& text) { SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.GetString())); }
  void GetWindowText(CString& text) const;
  CString GetWindowTextString() const {
    CString s;
    GetWindowText(s);
    return s;
  }
  int GetWindowTextLength() const { return static_cast<int>(const_cast<CWnd*>(this)->SendMessage(WM_GETTEXTLENGTH)); }

  // Focus.
  CWnd* SetFocus();
  static CWnd* GetFocus();
  bool HasFocus() const { return GetFocus() == this; }
  // Whether dialog navigation may give this window the focus.
  virtual bool IsFocusable() const;

  // Painting.
  void Invalidate(BOOL erase = TRUE);
  void InvalidateRect(const CRect* /*rect*/, BOOL erase = TRUE) { Invalidate(erase); }
  void UpdateWindow();
  // A device context on this window's client area; ReleaseDC frees it.
  CDC* GetDC();
  int ReleaseDC(CDC* dc);
  // Paints this window and its visible children onto the surface.
  void PaintTree(ui::Surface& surface, const CRect& clip, int dpiX, int dpiY);
  // Drawing over everything else while registered with Desktop::AddOverlay;
  // dc has this window's origin and the dialog area as clip.
  virtual void PaintOverlay(CDC& /*dc*/) {}

  // Message boxes and the wait cursor.
  int MessageBox(const CString& text, const CString& caption = CString(), UINT type = MB_OK);
  void BeginWaitCursor();
  void EndWaitCursor();

  // The soft-key bar of this (top-level) window, if it has one.
  CCommandBar* GetCommandBar() const { return m_pCommandBar; }
  void SetCommandBar(CCommandBar* bar) { m_pCommandBar = bar; }
  // The text of the caption bar while this top-level window is on top.
  virtual CString GetCaption() const { return m_strText; }
  // The soft-key labels while this top-level window is on top; false when it
  // has none of its own.
  virtual bool GetSoftKeys(CString& left, CString& right) const;
  // A window inside this top-level one took the focus (a scrolled dialog
  // brings it into view).
  virtual void OnDescendantFocused(CWnd* /*focus*/) {}
  // The terminal changed size; dialogArea is the new dialog area (screen pixels).
  virtual void OnScreenResized(const CRect& /*dialogArea*/) {}
  // A file error escaped the handling of an input event while this top-level
  // window was on top. TRUE when the window dealt with it (told the user,
  // ended itself); FALSE lets it leave the modal loop, to the screen below
  // and at last to the program's own handler.
  virtual bool OnFileException(const CFileException& /*e*/) { return false; }

  // Command and notification handlers, the run-time form of a message map.
  // A handler registered for a command id runs on WM_COMMAND with code 0 or 1.
  void MapCommand(UINT id, std::function<void()> handler) { m_commandMap[{id, 0}] = std::move(handler); }
  void MapCommandNotify(UINT id, UINT code, std::function<void()> handler) {
    m_commandMap[{id, code}] = std::move(handler);
  }
  void MapNotify(UINT id, UINT code, std::function<void(NMHDR*, LRESULT*)> handler) {
    m_notifyMap[{id, code}] = std::move(handler);
  }

  // Sends a WM_NOTIFY from this control to its parent.
  LRESULT NotifyParent(NMHDR& hdr, UINT code);
  // Sends a WM_COMMAND with a notification code from this control to its parent.
  void NotifyParentCommand(UINT code);

 protected:
  // Default handling calls these.
  virtual int OnCreate() { return 0; }
  virtual void OnDestroy() {}
  virtual void OnPaint(CDC& dc);
  virtual void OnSize(UINT type, int cx, int cy);
  virtual void OnSetFocus(CWnd* /*oldWnd*/) {}
  virtual void OnKillFocus(CWnd* /*newWnd*/) {}
  virtual void OnKeyDown(UINT /*vk*/, UINT /*repeat*/, UINT /*flags*/) {}
  virtual void OnKeyUp(UINT /*vk*/, UINT /*repeat*/, UINT /*flags*/) {}
  virtual void OnChar(UINT /*ch*/, UINT /*repeat*/, UINT /*flags*/) {}
  virtual void OnLButtonDown(UINT /*flags*/, CPoint /*pt*/) {}
  virtual void OnLButtonUp(UINT /*flags*/, CPoint /*pt*/) {}
  virtual UINT OnGetDlgCode(UINT /*vk*/) { return 0; }
  virtual void OnHScroll(UINT /*code*/, UINT /*pos*/, CWnd* /*bar*/) {}
  virtual void OnVScroll(UINT /*code*/, UINT /*pos*/, CWnd* /*bar*/) {}
  // delta: WHEEL_DELTA per notch, positive away from the user; pt in screen
  // pixels. TRUE when taken; FALSE passes it to the parent.
  virtual BOOL OnMouseWheel(UINT /*flags*/, short /*delta*/, CPoint /*pt*/) { return FALSE; }
  // WM_COMMAND: offers it to the control it came from, then the command map.
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  // WM_NOTIFY: offers it to the control it came from, then the notify map.
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
  // A notification this control sent to its parent, offered back to it first:
  // TRUE takes it and the parent does not see it.
  virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  // Changes the window's rect before it is created (e.g. a combo box takes
  // one line, its template height being that of its open list).
  virtual void PreCreateRect(CRect& /*rect*/) {}

  CString m_strText;
  DWORD m_dwStyle = 0;
  DWORD m_dwExStyle = 0;
  UINT m_nID = 0;
  CRect m_rect;  // in the parent's client pixels

 private:
  friend class ui::Desktop;
  void DetachFromParent();

  CWnd* m_pParent = nullptr;
  std::vector<CWnd*> m_children;
  bool m_bDestroyingChildren = false;  // DestroyWindow is taking them all
  std::vector<std::unique_ptr<CWnd>> m_owned;
  CCommandBar* m_pCommandBar = nullptr;
  std::map<std::pair<UINT, UINT>, std::function<void()>> m_commandMap;
  std::map<std::pair<UINT, UINT>, std::function<void(NMHDR*, LRESULT*)>> m_notifyMap;
};

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

// A device context on a window's client area for the length of a scope.
class CClientDC : public CDC {
 public:
  explicit CClientDC(CWnd* wnd);
};

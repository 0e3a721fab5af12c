// The Desktop puts windows on a ScreenDevice: it owns the cell surface, the
// stack of top-level windows (the dialog on top receives the input), the
// focus, the wait cursor and the modal loops. One is current at a time, for
// its lifetime, like platform::ScopedDevice.
//
// Screen layout: row 0 is the caption bar, the last row the soft-key bar; the
// rows between are the dialog area that every dialog fills.
#pragma once

#include <deque>
#include <functional>
#include <set>
#include <vector>

#include "platform/ui/screen_device.h"
#include "platform/ui/wnd.h"

namespace ui {

class Desktop {
 public:
  explicit Desktop(ScreenDevice& device);
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // The current desktop, or nullptr.
  static Desktop* Current();

  ScreenDevice& Device() { return m_device; }
  const Surface& Screen() const { return m_surface; }
  int Dpi() const { return m_device.Dpi(); }
  // The dialog area in screen pixels.
  CRect DialogArea() const;
  int Columns() const { return m_surface.Width(); }
  int Rows() const { return m_surface.Height(); }

  // Top-level windows, bottom first. The last one receives input.
  void PushTopLevel(CWnd* wnd);
  void RemoveTopLevel(CWnd* wnd);
  CWnd* ActiveWindow() const { return m_topLevel.empty() ? nullptr : m_topLevel.back(); }

  // Windows drawn over everything else (an open drop-down list); their
  // PaintOverlay gets a dc on the dialog area with the window's origin.
  void AddOverlay(CWnd* wnd);
  void RemoveOverlay(CWnd* wnd);

  CWnd* Focus() const { return m_focus; }
  CWnd* SetFocus(CWnd* wnd);
  void WindowCreated(CWnd* wnd) { m_live.insert(wnd); }
  // Forgets a window that is going away.
  void WindowDestroyed(CWnd* wnd);
  bool IsLive(const CWnd* wnd) const { return m_live.count(const_cast<CWnd*>(wnd)) != 0; }

  void Invalidate() { m_dirty = true; }
  // Repaints when something changed and hands the surface to the device.
  void Refresh(bool force = false);

  void BeginWaitCursor();
  void EndWaitCursor();
  bool IsBusy() const { return m_busy > 0; }

  void Post(const MSG& msg) { m_posted.push_back(msg); }

  // Runs events until done() is true. Returns false when the device has no
  // more input; from then on every modal loop ends at once. A CFileException
  // that escapes an event goes to the active window's OnFileException; when
  // that does not take it, it leaves the loop.
  bool RunModalLoop(const std::function<bool()>& done);
  bool InputEnded() const { return m_inputEnded; }

  // One event, as the loop dispatches it (also for tests that pump by hand).
  void Dispatch(const InputEvent& event);

 private:
  void DispatchKey(const InputEvent& event);
  void DispatchClick(int x, int y);
  // To the window under the cell, then up its parents until one takes it;
  // when none does, the arrow key of its direction goes to the focus.
  void DispatchWheel(int x, int y, int notches);
  // The deepest visible, enabled window of the active one under pt (screen pixels).
  CWnd* HitTest(CWnd* active, CPoint pt) const;
  void Resize(int cols, int rows);
  void Paint();
  void PaintBars();
  void DeliverPosted();

  ScreenDevice& m_device;
  Desktop* m_previous;
  Surface m_surface;
  std::vector<CWnd*> m_topLevel;
  std::vector<CWnd*> m_overlays;
  std::set<CWnd*> m_live;
  CWnd* m_focus = nullptr;
  std::deque<MSG> m_posted;
  int m_busy = 0;
  bool m_dirty = true;
  bool m_inputEnded = false;
  int m_modalRuns = 0;  // counts modal loops started, to drop the rest of a key press that opened one
};

}  // namespace ui

// Wait cursor for a scope.
class CWaitCursor {
 public:
  CWaitCursor();
  ~CWaitCursor();
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
  void Restore() {}
};

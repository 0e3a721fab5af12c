/*
 * Runs the user interface: it paints the windows onto one surface, turns device events into window
 * messages and hosts the nested modal loops. Each turn of RunModalLoop delivers posted messages,
 * repaints if something was invalidated, waits for an event and dispatches it. Windows are held as
 * plain pointers that are not owned, and a handler may destroy any of them or start another loop.
 * So the dispatch code asks IsLive before using a window again, and compares m_modalRuns to notice
 * that a modal loop ran in between.
 */
#include "platform/ui/desktop.h"

#include <algorithm>

#include "platform/ui/commandbar.h"

namespace ui {

static Desktop*& CurrentSlot() {
  static Desktop* current = nullptr;
  return current;
}

// The previous desktop is saved before the slot is overwritten, so desktops nest and must be
// destroyed in reverse order of creation.
Desktop::Desktop(ScreenDevice& device) : m_device(device), m_previous(CurrentSlot()) {
  CurrentSlot() = this;
  m_surface.Resize(device.Columns(), device.Rows());
}

Desktop::~Desktop() {
  // Windows still on screen belong to code that outlives us; forget them.
  CurrentSlot() = m_previous;
}

Desktop* Desktop::Current() { return CurrentSlot(); }

CRect Desktop::DialogArea() const {
  int rows = std::max(m_surface.Height() - 2, 0);
  // Both bars are left out: 25 rows give 23 rows of dialog area, from pixel 20 to 480. With fewer
  // than two rows the area is empty.
  return CRect(0, kCellHeight, m_surface.Width() * kCellWidth, kCellHeight + rows * kCellHeight);
}

void Desktop::PushTopLevel(CWnd* wnd) {
  m_topLevel.push_back(wnd);
  Invalidate();
}

void Desktop::RemoveTopLevel(CWnd* wnd) {
  m_topLevel.erase(std::remove(m_topLevel.begin(), m_topLevel.end(), wnd), m_topLevel.end());
  Invalidate();
}

void Desktop::AddOverlay(CWnd* wnd) {
  // Adding a window again moves it to the top instead of listing it twice.
  RemoveOverlay(wnd);
  m_overlays.push_back(wnd);
  Invalidate();
}

void Desktop::RemoveOverlay(CWnd* wnd) {
  m_overlays.erase(std::remove(m_overlays.begin(), m_overlays.end(), wnd), m_overlays.end());
  Invalidate();
}

CWnd* Desktop::SetFocus(CWnd* wnd) {
  CWnd* old = m_focus;
  if (wnd == old) return old;
  // Set before any message goes out, so handlers already see the new focus. A handler may move it
  // again or destroy wnd, which clears m_focus; the tests below then skip the remaining notices
  // for wnd.
  m_focus = wnd;
  if (old && IsLive(old)) old->SendMessage(WM_KILLFOCUS, reinterpret_cast<WPARAM>(wnd));
  if (wnd && m_focus == wnd) wnd->SendMessage(WM_SETFOCUS, reinterpret_cast<WPARAM>(IsLive(old) ? old : nullptr));
  if (wnd && m_focus == wnd) {
    CWnd* top = wnd->GetTopLevel();
    // Gives a dialog the chance to scroll the focused control into view.
    if (top != wnd && IsLive(top)) top->OnDescendantFocused(wnd);
  }
  Invalidate();
  return old;
}

void Desktop::WindowDestroyed(CWnd* wnd) {
  m_live.erase(wnd);
  // The focus is dropped without WM_KILLFOCUS, because the window is already out of the live set.
  if (m_focus == wnd) m_focus = nullptr;
  RemoveTopLevel(wnd);
  RemoveOverlay(wnd);
  // Messages left in the queue could otherwise reach a later window created at the same address,
  // which would pass the IsLive test.
  std::erase_if(m_posted, [wnd](const MSG& m) { return m.hwnd == wnd; });
}

void Desktop::BeginWaitCursor() {
  // Calls nest; only the outermost pair switches the device and repaints.
  if (m_busy++ == 0) {
    m_device.SetBusy(true);
    // Long work follows without a wait for input: show the mark now.
    Refresh(true);
  }
}

void Desktop::EndWaitCursor() {
  if (m_busy == 0) return;
  if (--m_busy == 0) {
    m_device.SetBusy(false);
    Refresh(true);
  }
}

void Desktop::Refresh(bool force) {
  if (!m_dirty && !force) return;
  Paint();
  m_dirty = false;
  m_device.Present(m_surface);
}

void Desktop::Paint() {
  for (int y = 0; y < m_surface.Height(); ++y)
    for (int x = 0; x < m_surface.Width(); ++x) m_surface.At(x, y) = Cell{};
  CRect area = DialogArea();
  // A copy, so that a paint handler that changes the stack does not upset the iteration. The order
  // is bottom window to top, then overlays, then the bars over all of them.
  std::vector<CWnd*> windows = m_topLevel;
  for (CWnd* wnd : windows) wnd->PaintTree(m_surface, area, Dpi(), Dpi());
  std::vector<CWnd*> overlays = m_overlays;
  for (CWnd* wnd : overlays) {
    if (!IsLive(wnd)) continue;
    CRect screen;
    wnd->GetWindowRect(&screen);
    // The clip is the whole dialog area rather than the window, so a list can extend beyond its
    // control but not over the bars.
    CDC dc(m_surface, screen.TopLeft(), area, Dpi(), Dpi());
    wnd->PaintOverlay(dc);
  }
  PaintBars();
}

void Desktop::PaintBars() {
  int cols = m_surface.Width(), rows = m_surface.Height();
  if (rows < 1) return;
  CString caption, left, right;
  // Caption and soft keys are searched for separately from the top down, so a window that lacks
  // one of them shows that of a window beneath it.
  for (auto it = m_topLevel.rbegin(); it != m_topLevel.rend(); ++it)
    if (!(caption = (*it)->GetCaption()).IsEmpty()) break;
  for (auto it = m_topLevel.rbegin(); it != m_topLevel.rend(); ++it)
    if ((*it)->GetSoftKeys(left, right)) break;

  CRect all(0, 0, cols * kCellWidth, rows * kCellHeight);
  CDC dc(m_surface, {0, 0}, all, Dpi(), Dpi());
  CRect top(0, 0, cols * kCellWidth, kCellHeight);
  dc.FillSolidRect(top, kHighlightColor);
  dc.SetTextColor(kHighlightTextColor);
  dc.SetBkColor(kHighlightColor);
  CRect text = top;
  text.left += kCellWidth;
  if (m_busy > 0) {
    // The mark takes six cells and leaves one blank at the edge: on 80 columns it fills 73 to 78,
    // and the caption ends at 72.
    text.right -= 7 * kCellWidth;
    dc.DrawText(CString(u"[busy]"), CRect(text.right, 0, top.right, kCellHeight), DT_LEFT | DT_SINGLELINE);
  }
  dc.DrawText(caption, text, DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS);
  if (rows < 2) return;
  CRect bar(0, (rows - 1) * kCellHeight, cols * kCellWidth, rows * kCellHeight);
  dc.FillSolidRect(bar, kButtonFaceColor);
  dc.SetTextColor(kTextColor);
  dc.SetBkColor(kButtonFaceColor);
  if (!left.IsEmpty()) dc.DrawText(CString(u"F1 ") + left, bar, DT_LEFT | DT_SINGLELINE);
  if (!right.IsEmpty()) dc.DrawText(right + CString(u" F2"), bar, DT_RIGHT | DT_SINGLELINE);
}

void Desktop::DeliverPosted() {
  while (!m_posted.empty()) {
    MSG msg = m_posted.front();
    // Removed before it is sent, because the handler may run a modal loop that drains this same
    // queue. Messages posted meanwhile are delivered in this pass too.
    m_posted.pop_front();
    if (IsLive(msg.hwnd)) msg.hwnd->SendMessage(msg.message, msg.wParam, msg.lParam);
  }
}

bool Desktop::RunModalLoop(const std::function<bool()>& done) {
  ++m_modalRuns;
  // Wraps one step, so that after an exception the window has accepted the loop goes on. The
  // active window is looked up at the time of the failure, since the step may have changed it.
  auto guarded = [this](const std::function<void()>& step) {
    try {
      step();
    } catch (const CFileException& e) {
      CWnd* active = ActiveWindow();
      if (!active || !active->OnFileException(e)) throw;
    }
  };
  while (!done()) {
    if (m_inputEnded) return false;
    guarded([this] { DeliverPosted(); });
    // A posted message may have ended the loop; without this test it would wait for one more event
    // first.
    if (done()) break;
    Refresh();
    InputEvent event;
    if (!m_device.WaitEvent(event)) {
      // Stays set, so the enclosing loops end as well as this one.
      m_inputEnded = true;
      return false;
    }
    guarded([&] { Dispatch(event); });
  }
  Invalidate();
  return true;
}

void Desktop::Dispatch(const InputEvent& event) {
  switch (event.type) {
    case InputEvent::Type::Key: DispatchKey(event); break;
    case InputEvent::Type::Click: DispatchClick(event.x, event.y); break;
    case InputEvent::Type::Resize: Resize(event.cols, event.rows); break;
    case InputEvent::Type::Wheel: DispatchWheel(event.x, event.y, event.notches); break;
  }
}

void Desktop::DispatchKey(const InputEvent& event) {
  std::vector<MSG> press;
  press.push_back({nullptr, WM_KEYDOWN, event.vk, static_cast<LPARAM>(event.modifiers)});
  if (event.ch) {
    if (event.ch >= 0x10000) {
      char32_t v = event.ch - 0x10000;
      // Characters beyond 16 bits go out as a surrogate pair: U+1F600 gives v = 0xF600, then
      // 0xD83D and 0xDE00.
      press.push_back({nullptr, WM_CHAR, static_cast<WPARAM>(0xD800 + (v >> 10)), 0});
      press.push_back({nullptr, WM_CHAR, static_cast<WPARAM>(0xDC00 + (v & 0x3FF)), 0});
    } else {
      press.push_back({nullptr, WM_CHAR, static_cast<WPARAM>(event.ch), 0});
    }
  }
  press.push_back({nullptr, WM_KEYUP, event.vk, static_cast<LPARAM>(event.modifiers)});

  int runs = m_modalRuns;
  for (MSG msg : press) {
    // A key that opened a modal window ends there: the rest of its press
    // belongs to no window of that moment.
    if (m_modalRuns != runs || m_inputEnded) return;
    CWnd* active = ActiveWindow();
    if (!active) return;
    CWnd* target = active;
    // A focus left in a window below the active one gets no keys; the active window takes them
    // itself.
    if (m_focus && IsLive(m_focus) && m_focus->GetTopLevel() == active) target = m_focus;
    msg.hwnd = target;
    bool eaten = false;
    // The target is asked first, then its parents up to and including the active window.
    for (CWnd* w = target; w && !eaten; w = (w == active) ? nullptr : w->GetParent())
      if (w->PreTranslateMessage(&msg)) eaten = true;
    if (eaten) {
      if (msg.message == WM_KEYDOWN) std::erase_if(press, [](const MSG& m) { return m.message == WM_CHAR; });
      continue;
    }
    if (IsLive(active) && active->IsDialogMessage(&msg)) {
      if (msg.message == WM_KEYDOWN) return;  // the dialog took the whole press
      continue;
    }
    if (IsLive(msg.hwnd)) msg.hwnd->SendMessage(msg.message, msg.wParam, msg.lParam);
  }
}

void Desktop::DispatchClick(int x, int y) {
  int rows = m_surface.Height();
  if (y == rows - 1 && rows >= 2) {
    // On 80 columns, columns 0 to 39 act as F1 and the rest as F2, matching the labels in
    // PaintBars.
    bool left = x < m_surface.Width() / 2;
    DispatchKey(InputEvent::Key(left ? VK_F1 : VK_F2));
    return;
  }
  CWnd* active = ActiveWindow();
  if (!active || y <= 0) return;
  // The centre of the cell is used because it lies in a rectangle exactly when that rectangle
  // covers the cell.
  CPoint pt(x * kCellWidth + kCellWidth / 2, y * kCellHeight + kCellHeight / 2);
  // An open overlay of the active window takes the click wherever it lands, with coordinates
  // relative to its owner, which can then tell a click outside. The loop returns after sending, as
  // the handler may change m_overlays.
  for (auto it = m_overlays.rbegin(); it != m_overlays.rend(); ++it) {
    CWnd* owner = *it;
    if (owner->GetTopLevel() != active) continue;
    CPoint local = pt;
    owner->ScreenToClient(&local);
    owner->SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(local.x, local.y));
    if (IsLive(owner)) owner->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(local.x, local.y));
    return;
  }
  CWnd* hit = HitTest(active, pt);
  if (!hit) return;
  if (hit != active && hit->IsFocusable()) hit->SetFocus();
  int runs = m_modalRuns;
  for (CWnd* parent = hit->GetParent(); parent && hit != active; parent = parent->GetParent()) {
    CPoint at = pt;
    parent->ScreenToClient(&at);
    parent->SendMessage(WM_PARENTNOTIFY, MAKEWPARAM(WM_LBUTTONDOWN, 0), MAKELPARAM(at.x, at.y));
    // A parent's handler may have destroyed the target or run a modal loop; the click then goes no
    // further.
    if (!IsLive(hit) || runs != m_modalRuns) return;
    if (parent == active) break;
  }
  CPoint local = pt;
  hit->ScreenToClient(&local);
  hit->SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(local.x, local.y));
  // The release is withheld if the press destroyed the window or ran a modal loop.
  if (IsLive(hit) && runs == m_modalRuns) hit->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(local.x, local.y));
}

CWnd* Desktop::HitTest(CWnd* active, CPoint pt) const {
  CRect rect;
  active->GetWindowRect(&rect);
  if (!rect.PtInRect(pt)) return nullptr;
  CWnd* hit = active;
  for (bool deeper = true; deeper;) {
    deeper = false;
    const auto& children = hit->Children();
    // Later children lie on top, so they are tested first. A hidden or disabled child is passed
    // over, and the point falls to what lies beneath it.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      CWnd* child = *it;
      CRect r;
      child->GetWindowRect(&r);
      if (child->IsWindowVisible() && child->IsWindowEnabled() && r.PtInRect(pt)) {
        hit = child;
        deeper = true;
        break;
      }
    }
  }
  return hit;
}

void Desktop::DispatchWheel(int x, int y, int notches) {
  CWnd* active = ActiveWindow();
  if (!active || notches == 0) return;
  // An open drop-down list keeps the wheel for itself, as its arrow keys.
  bool overlay =
      std::any_of(m_overlays.begin(), m_overlays.end(), [active](CWnd* w) { return w->GetTopLevel() == active; });
  CPoint pt(x * kCellWidth + kCellWidth / 2, y * kCellHeight + kCellHeight / 2);
  CWnd* hit = overlay ? nullptr : HitTest(active, pt);
  for (CWnd* w = hit; w && IsLive(w); w = (w == active) ? nullptr : w->GetParent()) {
    // Unlike clicks, the wheel carries screen pixels, so the same point serves each window on the
    // way up. A nonzero result ends the search.
    if (w->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, notches * WHEEL_DELTA), MAKELPARAM(pt.x, pt.y))) return;
  }
  UINT vk = notches > 0 ? VK_UP : VK_DOWN;
  // One arrow key press per notch: three notches down send VK_DOWN three times.
  for (int i = 0; i < (notches > 0 ? notches : -notches); ++i) DispatchKey(InputEvent::Key(vk));
}

void Desktop::Resize(int cols, int rows) {
  m_surface.Resize(cols, rows);
  std::vector<CWnd*> windows = m_topLevel;
  for (CWnd* wnd : windows)
    if (IsLive(wnd)) wnd->OnScreenResized(DialogArea());
  Invalidate();
}

}  // namespace ui

// Both ends look up the current desktop afresh, so the same one must be current at each for the
// busy count to balance.
CWaitCursor::CWaitCursor() {
  if (ui::Desktop* desktop = ui::Desktop::Current()) desktop->BeginWaitCursor();
}
CWaitCursor::~CWaitCursor() {
  if (ui::Desktop* desktop = ui::Desktop::Current()) desktop->EndWaitCursor();
}

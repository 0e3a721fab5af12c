/*
 * Keeps a list of strings with at most one selected, shown as a one-row field that can open a list
 * over the dialog. Messages change the items and m_nCurSel directly; while the list is open, keys
 * and clicks move m_nHot, which becomes the selection only through Close(true). An open list is
 * registered with the desktop as an overlay. BoxRect places it relative to the control, and
 * painting and hit testing share that geometry through ListRect.
 */
#include "platform/ui/combobox.h"

#include <algorithm>

#include "platform/ui/desktop.h"

// The height given at creation covers field and open list together. A rectangle seven cells high
// leaves a field of one cell and a list height of six; the list height is at least one cell.
void CComboBox::PreCreateRect(CRect& rect) {
  m_nListHeight = std::max(rect.Height() - ui::kCellHeight, ui::kCellHeight);
  rect.bottom = rect.top + ui::kCellHeight;
}

// The search begins after start, wraps round and tests start itself last: with three items and
// start 1 the order is 2, 0, 1. A negative start searches from the first item. An empty list skips
// the loop, so the modulo never divides by zero.
int CComboBox::FindStringExact(int start, const CString& text) const {
  int n = GetCount();
  for (int k = 1; k <= n; ++k) {
    int i = (start + k) % n;
    if (start < 0) i = k - 1;
    if (m_items[static_cast<size_t>(i)].CompareNoCase(text) == 0) return i;
  }
  return static_cast<int>(CB_ERR);
}

int CComboBox::FindPrefix(int start, const CString& text) const {
  int n = GetCount();
  for (int k = 1; k <= n; ++k) {
    int i = start < 0 ? k - 1 : (start + k) % n;
    // An item shorter than the text cannot match, while an empty text matches the first item
    // tested.
    if (m_items[static_cast<size_t>(i)].Left(text.GetLength()).CompareNoCase(text) == 0) return i;
  }
  return static_cast<int>(CB_ERR);
}

void CComboBox::Select(int index, bool notify) {
  // Choosing the current item again does nothing, so the parent gets no CBN_SELCHANGE for it.
  // Selections made by message pass notify as false; those made by the user pass true.
  if (index == m_nCurSel) return;
  m_nCurSel = index;
  Invalidate();
  if (notify) NotifyParentCommand(CBN_SELCHANGE);
}

LRESULT CComboBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  auto text = [lParam] { return CString(reinterpret_cast<const char16_t*>(lParam)); };
  // The cast through the signed LPARAM brings a -1 passed in wParam back as -1, which the searches
  // and range checks rely on.
  int index = static_cast<int>(static_cast<LPARAM>(wParam));
  switch (message) {
    case CB_ADDSTRING: {
      CString s = text();
      auto at = m_items.end();
      // Looking for the first greater item puts a new string after those equal to it, ignoring
      // case.
      if (m_dwStyle & CBS_SORT)
        at = std::find_if(m_items.begin(), m_items.end(), [&](const CString& e) { return e.CompareNoCase(s) > 0; });
      // The position is taken before the insert, which may invalidate the iterator.
      int i = static_cast<int>(at - m_items.begin());
      m_items.insert(at, s);
      // The same item stays selected: with "a" and "c" and "c" selected, adding "b" in sorted
      // order gives i = 1 and moves the selection from 1 to 2. No selection, -1, is never moved.
      if (m_nCurSel >= i) ++m_nCurSel;
      Invalidate();
      return i;
    }
    case CB_INSERTSTRING: {
      // An index out of range, -1 included, appends.
      if (index < 0 || index > GetCount()) index = GetCount();
      m_items.insert(m_items.begin() + index, text());
      if (m_nCurSel >= index) ++m_nCurSel;
      Invalidate();
      return index;
    }
    case CB_DELETESTRING:
      if (index < 0 || index >= GetCount()) return CB_ERR;
      m_items.erase(m_items.begin() + index);
      // Deleting the selected item clears the selection; deleting one before it shifts the index
      // down. Neither notifies the parent.
      if (m_nCurSel == index)
        m_nCurSel = -1;
      else if (m_nCurSel > index)
        --m_nCurSel;
      Invalidate();
      return GetCount();
    case CB_RESETCONTENT:
      m_items.clear();
      m_nCurSel = -1;
      Invalidate();
      return 0;
    case CB_GETCOUNT: return GetCount();
    case CB_GETCURSEL: return m_nCurSel;
    case CB_SETCURSEL:
      // Out of range clears the selection, as -1 does.
      if (index < 0 || index >= GetCount()) {
        Select(-1, false);
        return CB_ERR;
      }
      Select(index, false);
      return index;
    case CB_GETLBTEXTLEN:
      return index >= 0 && index < GetCount() ? m_items[static_cast<size_t>(index)].GetLength() : CB_ERR;
    case CB_GETLBTEXT: {
      if (index < 0 || index >= GetCount() || !lParam) return CB_ERR;
      const CString& s = m_items[static_cast<size_t>(index)];
      auto* out = reinterpret_cast<char16_t*>(lParam);
      // The terminating null is copied too, so the caller's buffer needs one character more than
      // CB_GETLBTEXTLEN reports.
      std::copy_n(s.GetString(), s.GetLength() + 1, out);
      return s.GetLength();
    }
    case CB_FINDSTRINGEXACT: return FindStringExact(index, text());
    case CB_FINDSTRING: return FindPrefix(index, text());
    case CB_SELECTSTRING: {
      int found = FindPrefix(index, text());
      if (found >= 0) Select(found, false);
      return found;
    }
    case CB_SHOWDROPDOWN:
      if (wParam)
        Open();
      else
        Close(false);
      return TRUE;
    case CB_GETDROPPEDSTATE: return m_bDropped;
    case WM_GETTEXTLENGTH: return m_nCurSel >= 0 ? m_items[static_cast<size_t>(m_nCurSel)].GetLength() : 0;
    case WM_GETTEXT: {
      // Select does not update m_strText, so it is refreshed from the selection before the base
      // class handles the message.
      m_strText = m_nCurSel >= 0 ? m_items[static_cast<size_t>(m_nCurSel)] : CString();
      return CWnd::WindowProc(message, wParam, lParam);
    }
    default: return CWnd::WindowProc(message, wParam, lParam);
  }
}

UINT CComboBox::OnGetDlgCode(UINT vk) {
  if (m_bDropped) return DLGC_WANTALLKEYS | DLGC_WANTARROWS;
  return vk == VK_RETURN ? DLGC_WANTALLKEYS : 0;
}

void CComboBox::Open() {
  if (m_bDropped) return;
  // The parent hears of the opening first, so a handler that fills the list or changes the
  // selection does so before m_nHot is taken from it.
  NotifyParentCommand(CBN_DROPDOWN);
  m_bDropped = true;
  m_nHot = m_nCurSel >= 0 ? m_nCurSel : 0;
  if (ui::Desktop* desktop = ui::Desktop::Current()) desktop->AddOverlay(this);
}

void CComboBox::Close(bool choose) {
  if (!m_bDropped) return;
  // Cleared before any notification: if a handler moves the focus away, the Close from OnKillFocus
  // returns at once. A choice is reported by CBN_SELCHANGE before CBN_CLOSEUP.
  m_bDropped = false;
  if (ui::Desktop* desktop = ui::Desktop::Current()) desktop->RemoveOverlay(this);
  if (choose && m_nHot >= 0 && m_nHot < GetCount()) Select(m_nHot, true);
  NotifyParentCommand(CBN_CLOSEUP);
}

void CComboBox::OnKeyDown(UINT vk, UINT, UINT) {
  int n = GetCount();
  // With the list closed, Left and Right step the selection itself, stop at the ends and notify
  // the parent at each step.
  if (!m_bDropped) {
    if (vk == VK_LEFT && m_nCurSel > 0)
      Select(m_nCurSel - 1, true);
    else if (vk == VK_RIGHT && m_nCurSel + 1 < n)
      Select(m_nCurSel + 1, true);
    else if (vk == VK_RETURN)
      Open();
    return;
  }
  switch (vk) {
    case VK_UP: m_nHot = std::max(m_nHot - 1, 0); break;
    case VK_DOWN: m_nHot = std::min(m_nHot + 1, n - 1); break;
    case VK_RETURN: Close(true); break;
    case VK_BACK:
    case VK_ESCAPE: Close(false); break;
    default: return;
  }
  Invalidate();
}

void CComboBox::OnSetFocus(CWnd*) {
  Invalidate();
  NotifyParentCommand(CBN_SETFOCUS);
}

void CComboBox::OnKillFocus(CWnd*) {
  // An open list is dropped without a choice, and its CBN_CLOSEUP comes before CBN_KILLFOCUS.
  Close(false);
  Invalidate();
  NotifyParentCommand(CBN_KILLFOCUS);
}

void CComboBox::OnDestroy() {
  // Unlike Close, this sends the parent nothing; it only takes back the pointer the desktop was
  // given in Open.
  if (ui::Desktop* desktop = ui::Desktop::Current()) desktop->RemoveOverlay(this);
  m_bDropped = false;
}

CRect CComboBox::BoxRect() const {
  const int h = ui::kCellHeight, w = ui::kCellWidth;
  // Wanted rows: one per item, at least one and no more than the list height holds, so ten items
  // in a height of six cells give six.
  const int want = std::min(std::max(GetCount(), 1), std::max(m_nListHeight / h, 1));
  int widest = 0;
  for (const CString& item : m_items) widest = std::max(widest, ui::TextCells(item));
  int width = std::max(m_rect.Width(), (widest + 3) * w);  // the frame and a blank before the text
  CRect screen;
  GetWindowRect(&screen);
  CRect area = screen;
  // Without a desktop the area is stretched to fit the whole box below, so the list opens
  // downwards.
  area.bottom += (want + 2) * h;
  if (ui::Desktop* desktop = ui::Desktop::Current()) area = desktop->DialogArea();
  // Below the combo when the whole list fits there, else above; failing
  // both, on the side with more room, with fewer rows.
  const int below = (area.bottom - screen.bottom) / h - 2;
  const int above = (screen.top - area.top) / h - 2;
  // Say six rows are wanted and three fit below: with room for ten above, the list opens upwards
  // with six; with room for four, upwards with four.
  bool down = want <= below || (want > above && below >= above);
  int rows = std::max(std::min(want, down ? below : above), 1);
  width = std::min(width, std::max(area.Width(), m_rect.Width()));
  // A box that would pass the right edge moves left by the excess: starting at cell 70, 15 wide,
  // in an area ending at 80, it gets -5. The next line stops it at the left edge.
  int left = std::min(0, area.right - (screen.left + width));  // kept on the screen
  left = std::max(left, area.left - screen.left);
  const int height = (rows + 2) * h;
  return down ? CRect(left, m_rect.Height(), left + width, m_rect.Height() + height) : CRect(left, -height, left + width, 0);
}

CRect CComboBox::ListRect() const {
  CRect list = BoxRect();
  list.DeflateRect(ui::kCellWidth, ui::kCellHeight);
  return list;
}

void CComboBox::OnLButtonDown(UINT, CPoint pt) {
  if (!m_bDropped) {
    Open();
    return;
  }
  CRect list = ListRect();
  if (list.PtInRect(pt)) {
    // m_nTop is the first visible item as last painted, so a click on the second row with m_nTop
    // at 3 picks item 4.
    int i = m_nTop + (pt.y - list.top) / ui::kCellHeight;
    if (i >= 0 && i < GetCount()) m_nHot = i;
    Close(true);
  } else {
    Close(false);
  }
}

void CComboBox::OnPaint(CDC& dc) {
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(client, ui::kWindowColor);
  bool focused = HasFocus();
  dc.SetBkColor(ui::kWindowColor);
  dc.SetTextColor(ui::kTextColor);
  dc.DrawText(CString(u"◂"), client, DT_LEFT | DT_SINGLELINE);
  dc.DrawText(CString(u"▸"), client, DT_RIGHT | DT_SINGLELINE);
  CRect text = client;
  // One cell on each side is left to the arrows, so neither the highlight nor a long text covers
  // them.
  text.DeflateRect(ui::kCellWidth, 0);
  if (focused) {
    dc.FillSolidRect(text, ui::kHighlightColor);
    dc.SetBkColor(ui::kHighlightColor);
    dc.SetTextColor(ui::kHighlightTextColor);
  }
  if (m_nCurSel >= 0)
    dc.DrawText(m_items[static_cast<size_t>(m_nCurSel)], text, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  dc.SetBkColor(ui::kWindowColor);
  dc.SetTextColor(ui::kTextColor);
}

void CComboBox::PaintOverlay(CDC& dc) {
  if (!m_bDropped) return;
  CRect list = ListRect();
  int rows = list.Height() / ui::kCellHeight;
  // Scrolls just far enough to show m_nHot: with six rows and m_nTop at 0, moving to item 8 makes
  // m_nTop 3, showing items 3 to 8.
  if (m_nHot < m_nTop) m_nTop = m_nHot;
  if (m_nHot >= m_nTop + rows) m_nTop = m_nHot - rows + 1;
  // A box of its own: nothing of the dialog beneath shows through.
  ui::PaintPopupBox(dc, BoxRect());
  dc.FillSolidRect(list, ui::kButtonFaceColor);
  for (int r = 0; r < rows && m_nTop + r < GetCount(); ++r) {
    int i = m_nTop + r;
    CRect line(list.left, list.top + r * ui::kCellHeight, list.right, list.top + (r + 1) * ui::kCellHeight);
    bool hot = i == m_nHot;
    dc.SetBkColor(hot ? ui::kHighlightColor : ui::kButtonFaceColor);
    dc.SetTextColor(hot ? ui::kHighlightTextColor : ui::kTextColor);
    dc.FillSolidRect(line, dc.GetBkColor());
    // The bar is filled before the indent, so the blank cell ahead of the text is highlighted too.
    line.left += ui::kCellWidth;
    dc.DrawText(m_items[static_cast<size_t>(i)], line, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
  }
  dc.SetBkColor(ui::kWindowColor);
  dc.SetTextColor(ui::kTextColor);
}

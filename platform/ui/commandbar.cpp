/*
 * Shows a soft key's menu as a stack of modal popups and sends the chosen command to the bar's
 * top-level window. PressSoftKey either takes an item's id directly or opens its submenu, and each
 * submenu level runs its own modal loop inside the key or mouse handler of the level above. The
 * result travels back up through those nested calls as one number: a command id, 0 for a level
 * closed without a choice, or kCloseAll to unwind the whole stack.
 */
#include "platform/ui/commandbar.h"

#include "platform/ui/desktop.h"

namespace {

// Shares the result range with command ids, so no menu item may use this value or 0 as its id.
constexpr UINT kCloseAll = 0xFFFFFFFF;

CString WithoutAmpersands(const CString& text) {
  CString out = text;
  out.Remove(u'&');
  return out;
}

// The key of an item whose text ends in "[ k ]" (trailing blanks ignored), a
// digit or a capital letter, or 0.
char16_t ShortcutKey(const CString& text) {
  CString t = text;
  t.TrimRight();
  int n = t.GetLength();
  // The length test comes first because the indexes count back from the end. "Open [ 5 ]" has n =
  // 10: "[ " sits at 5, the key at 7 and " ]" at 8.
  if (n < 5 || t.Mid(n - 5, 2) != CString(u"[ ") || t.Right(2) != CString(u" ]")) return 0;
  char16_t k = t[n - 3];
  return (k >= u'0' && k <= u'9') || (k >= u'A' && k <= u'Z') ? k : 0;
}

// An item's text as two parts: the label, and its key's "[ k ]" (empty when
// it has none), which the menu lines up at its right edge.
struct ItemParts {
  CString label, key;
};
ItemParts PartsOf(const ui::MenuItemTemplate& item) {
  CString shown = WithoutAmpersands(item.text);
  // Trailing blanks show nothing: only a cut of what shows earns the "…".
  shown.TrimRight();
  // The trim above matters here too: with trailing blanks gone, the key is exactly the last five
  // characters. "Open  [ 5 ]" gives "Open" and "[ 5 ]".
  if (!ShortcutKey(shown)) return {shown, CString()};
  CString label = shown.Left(shown.GetLength() - 5);
  label.TrimRight();
  return {label, shown.Right(5)};
}
constexpr int kKeyCells = 5;  // "[ k ]"
constexpr int kKeyGap = 2;    // blanks between the longest label and its key

class PopupMenuWnd : public CWnd {
 public:
  PopupMenuWnd(const std::vector<ui::MenuItemTemplate>& items, bool alignRight, int indent)
      : m_items(items), m_alignRight(alignRight), m_indent(indent) {
    for (size_t i = 0; i < m_items.size(); ++i)
      if (!m_items[i].separator) {
        m_current = static_cast<int>(i);
        break;
      }
  }

  CRect Layout(const CRect& area) const {
    int widest = 0;
    for (const auto& item : m_items) {
      const ItemParts parts = PartsOf(item);
      widest = std::max(widest, ui::TextCells(parts.label) + (parts.key.IsEmpty() ? 0 : kKeyGap + kKeyCells));
    }
    int cols = area.Width() / ui::kCellWidth, rows = area.Height() / ui::kCellHeight;
    // Two cells go to the frame, one to the submenu arrow and one stays spare. A 4-cell label with
    // a key needs 4 + 2 + 5 = 11, so the box is 15 wide.
    int w = std::min(widest + 4, cols);
    // One row per item plus the frame's two; when the area has fewer rows, OnPaint scrolls the
    // list.
    int h = std::min(static_cast<int>(m_items.size()) + 2, rows);
    int x = m_alignRight ? cols - w - m_indent : m_indent;
    x = std::clamp(x, 0, std::max(cols - w, 0));
    return CRect(x * ui::kCellWidth, area.bottom - h * ui::kCellHeight, (x + w) * ui::kCellWidth, area.bottom);
  }
  void OnScreenResized(const CRect& area) override { MoveWindow(Layout(area)); }
  CString GetCaption() const override { return {}; }

  // Polled by the modal loop in TrackPopup; m_result means something only once this is true.
  bool m_done = false;
  UINT m_result = 0;

 protected:
  void OnPaint(CDC& dc) override {
    CRect client;
    GetClientRect(&client);
    ui::PaintPopupBox(dc, client);
    int visible = client.Height() / ui::kCellHeight - 2;
    // Scrolls just far enough to show the current item: with 5 visible rows, m_top 0 and item 7
    // current, m_top becomes 3. Key handlers therefore move m_current only.
    if (m_current >= m_top + visible) m_top = m_current - visible + 1;
    if (m_current < m_top) m_top = m_current;
    for (int row = 0; row < visible && m_top + row < static_cast<int>(m_items.size()); ++row) {
      int i = m_top + row;
      const auto& item = m_items[static_cast<size_t>(i)];
      CRect line(ui::kCellWidth, (row + 1) * ui::kCellHeight, client.right - ui::kCellWidth,
                 (row + 2) * ui::kCellHeight);
      if (item.separator) {
        dc.SetTextColor(ui::kTextColor);
        dc.SetBkColor(ui::kWindowColor);
        dc.DrawText(CString(u'─', line.Width() / ui::kCellWidth), line, DT_LEFT | DT_SINGLELINE);
        continue;
      }
      bool current = i == m_current;
      dc.SetTextColor(current ? ui::kHighlightTextColor : ui::kTextColor);
      dc.SetBkColor(current ? ui::kHighlightColor : ui::kWindowColor);
      dc.FillSolidRect(line, dc.GetBkColor());
      CRect text = line;
      text.right -= ui::kCellWidth;
      const ItemParts parts = PartsOf(item);
      // The separate key column needs room for the key, the gap and at least one label cell, 8 in
      // all. In a narrower box label and key are drawn as one text and cut together.
      if (!parts.key.IsEmpty() && text.Width() >= (kKeyCells + kKeyGap + 1) * ui::kCellWidth) {
        CRect key = text;
        key.left = text.right - kKeyCells * ui::kCellWidth;
        dc.DrawText(parts.key, key, DT_LEFT | DT_SINGLELINE);
        text.right = key.left - kKeyGap * ui::kCellWidth;
        dc.DrawText(parts.label, text, DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS);
      } else {
        dc.DrawText(parts.key.IsEmpty() ? parts.label : parts.label + CString(u" ") + parts.key, text,
                    DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS);
      }
      if (item.IsPopup()) dc.DrawText(CString(u"▸"), line, DT_RIGHT | DT_SINGLELINE);
    }
    dc.SetTextColor(ui::kTextColor);
    dc.SetBkColor(ui::kWindowColor);
  }

  void OnKeyDown(UINT vk, UINT, UINT) override {
    int n = static_cast<int>(m_items.size());
    switch (vk) {
      case VK_UP:
      case VK_DOWN: {
        if (m_current < 0) return;
        int step = vk == VK_UP ? -1 : 1;
        for (int k = 1; k <= n; ++k) {
          // The second "+ n" keeps the index positive, as % of a negative number is negative: Up
          // from item 0 of 4 gives (-1 + 4) % 4 = 3. At k = n the search is back at the current
          // item, so a lone entry stays selected.
          int i = ((m_current + step * k) % n + n) % n;
          if (!m_items[static_cast<size_t>(i)].separator) {
            m_current = i;
            break;
          }
        }
        Invalidate();
        return;
      }
      case VK_RETURN:
      case VK_RIGHT:
        if (m_current >= 0) Choose(m_current);
        return;
      case VK_LEFT:
      case VK_BACK:
      case VK_ESCAPE: Finish(0); return;
      // Unlike Back or Left, which return to the level above, these close every open level.
      case VK_F1:
      case VK_F2: Finish(kCloseAll); return;
      default:
        if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) {
          for (int i = 0; i < n; ++i)
            if (!m_items[static_cast<size_t>(i)].separator &&
                ShortcutKey(m_items[static_cast<size_t>(i)].text) == static_cast<char16_t>(vk)) {
              m_current = i;
              Choose(i);
              return;
            }
        }
    }
  }

  void OnLButtonDown(UINT, CPoint pt) override {
    int row = pt.y / ui::kCellHeight - 1 + m_top;
    CRect client;
    GetClientRect(&client);
    if (!client.PtInRect(pt)) return Finish(0);
    if (row >= 0 && row < static_cast<int>(m_items.size()) && !m_items[static_cast<size_t>(row)].separator) {
      m_current = row;
      Choose(row);
    }
  }

 private:
  // Only records the outcome. TrackPopup destroys the window after its loop ends, so the handler
  // calling this can still return through a live object.
  void Finish(UINT result) {
    m_result = result;
    m_done = true;
  }
  void Choose(int i) {
    const auto& item = m_items[static_cast<size_t>(i)];
    if (!item.IsPopup()) return Finish(item.id);
    // Blocks until the submenu closes. A result of 0 means the user backed out, and this level
    // stays open.
    UINT sub = ui::TrackPopupMenu(item.popup, m_alignRight, this);
    if (sub != 0) Finish(sub);  // a command, or close all
  }

  std::vector<ui::MenuItemTemplate> m_items;
  bool m_alignRight;
  int m_indent;
  int m_current = -1;
  int m_top = 0;
};

}  // namespace

namespace ui {

static UINT TrackPopup(const std::vector<MenuItemTemplate>& items, bool alignRight, int indent) {
  Desktop* desktop = Desktop::Current();
  if (!desktop || items.empty()) return 0;
  PopupMenuWnd popup(items, alignRight, indent);
  if (!popup.Create(WS_POPUP | WS_VISIBLE, CString(), popup.Layout(desktop->DialogArea()), nullptr, 0)) return 0;
  desktop->PushTopLevel(&popup);
  CWnd* previous = desktop->SetFocus(&popup);
  desktop->RunModalLoop([&] { return popup.m_done; });
  // The loop can also end without a choice here; reporting kCloseAll then makes the outer levels
  // close as well.
  UINT result = popup.m_done ? popup.m_result : kCloseAll;
  popup.DestroyWindow();
  // Messages handled during the loop may have destroyed the window that had the focus.
  if (previous && desktop->IsLive(previous)) desktop->SetFocus(previous);
  return result;
}

static int g_popupDepth = 0;

UINT TrackPopupMenu(const std::vector<MenuItemTemplate>& items, bool alignRight, CWnd* /*owner*/) {
  ++g_popupDepth;
  // Each nested level is shifted 3 cells, so the edge of the one beneath stays visible: 0, 3, 6.
  UINT result = TrackPopup(items, alignRight, (g_popupDepth - 1) * 3);
  --g_popupDepth;
  // Only the outermost level turns "close all" into "nothing chosen".
  if (g_popupDepth == 0 && result == kCloseAll) return 0;
  return result;
}

}  // namespace ui

CCommandBar::~CCommandBar() {
  // If another bar has since taken this one's place, it is left attached.
  if (m_owner && m_hWnd && m_owner->GetCommandBar() == this) m_owner->SetCommandBar(nullptr);
}

BOOL CCommandBar::Create(CWnd* parent) {
  if (!parent || !parent->m_hWnd) return FALSE;
  m_owner = parent->GetTopLevel();
  m_owner->SetCommandBar(this);
  // The bar has no window of its own; borrowing the owner's handle marks it as created, which the
  // methods below check.
  m_hWnd = m_owner;
  return TRUE;
}

BOOL CCommandBar::InsertMenuBar(UINT menuId) {
  const ui::MenuTemplate* menu = ui::Resources::Get().FindMenu(menuId);
  return menu ? InsertMenuBar(*menu) : FALSE;
}

BOOL CCommandBar::InsertMenuBar(const ui::MenuTemplate& menu) {
  if (!m_owner || !m_hWnd) return FALSE;
  m_menu = menu;
  m_owner->Invalidate();
  return TRUE;
}

CString CCommandBar::SoftKeyText(int which) const {
  if (which < 0 || which >= static_cast<int>(m_menu.items.size())) return {};
  return WithoutAmpersands(m_menu.items[static_cast<size_t>(which)].text);
}

void CCommandBar::PressSoftKey(int which) {
  if (!m_owner || !m_hWnd || which < 0 || which >= static_cast<int>(m_menu.items.size())) return;
  // The item is copied and the owner kept in a local because the menu's modal loop runs other
  // handlers, which may replace m_menu or destroy windows. After it returns, no member is touched
  // and the owner must still be live to get the command.
  ui::MenuItemTemplate item = m_menu.items[static_cast<size_t>(which)];
  CWnd* owner = m_owner;
  UINT id = item.IsPopup() ? ui::TrackPopupMenu(item.popup, which == 1, owner) : item.id;
  if (id != 0 && ui::Desktop::Current() && ui::Desktop::Current()->IsLive(owner)) owner->SendMessage(WM_COMMAND, id, 0);
}

// The soft-key bar of a screen, made from a menu resource: the first top-level
// item is the left soft key (F1), the second the right soft key (F2). An item
// with a popup opens it above the bar; a command item sends WM_COMMAND to the
// window the bar belongs to.
#pragma once

#include "platform/ui/resources.h"
#include "platform/ui/wnd.h"

class CCommandBar {
 public:
  CCommandBar() = default;
  ~CCommandBar();
  CCommandBar(const CCommandBar&) = delete;
  CCommandBar& operator=(const CCommandBar&) = delete;

  HWND m_hWnd = nullptr;  // the owner while the bar exists

  // Attaches the bar to parent's top-level window. FALSE without a parent window.
  BOOL Create(CWnd* parent);
  // Loads the menu; FALSE when the bar was not created or the menu does not exist.
  BOOL InsertMenuBar(UINT menuId);
  BOOL InsertMenuBar(const ui::MenuTemplate& menu);
  BOOL AddAdornments() { return m_owner != nullptr; }

  // The soft key's text without '&', "" when there is none.
  CString SoftKeyText(int which) const;
  // Presses soft key 0 (left) or 1 (right): opens its popup or sends its command.
  void PressSoftKey(int which);
  const ui::MenuTemplate& Menu() const { return m_menu; }

 private:
  CWnd* m_owner = nullptr;
  ui::MenuTemplate m_menu;
};

namespace ui {

// Runs a popup menu modally above the soft-key bar, anchored at the left or
// the right edge of the screen. Returns the chosen command id, 0 when closed.
// Up and Down move (separators skipped), Enter or Right chooses (Right opens a
// sub-popup), Left or the Back key close this level, the left soft key closes
// the menu, a digit chooses the item whose text ends in "[ digit ]".
UINT TrackPopupMenu(const std::vector<MenuItemTemplate>& items, bool alignRight, CWnd* owner);

}  // namespace ui

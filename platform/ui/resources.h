// Resources the screens declare in C++ data: dialog templates (in dialog
// units), menus for the soft-key bar, icons. resources/ registers the
// program's; tests register their own.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/core/cstring.h"
#include "platform/ui/wintypes.h"

namespace ui {

// Control classes a template item can name; more register with
// RegisterControlClass (dialog.h).
inline constexpr const char* kStaticClass = "STATIC";
inline constexpr const char* kEditClass = "EDIT";
inline constexpr const char* kButtonClass = "BUTTON";
inline constexpr const char* kComboBoxClass = "COMBOBOX";
inline constexpr const char* kListViewClass = "LISTVIEW";

// One control of a dialog template; position and size in dialog units.
struct DialogItemTemplate {
  std::string className;
  CString text;
  UINT id = 0;  // 0 or 0xFFFF: a control no code refers to
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
  DWORD style = 0;  // WS_VISIBLE and WS_CHILD are implied; focusable kinds get WS_TABSTOP
};

struct DialogTemplate {
  CString caption;
  CString fontName;
  int pointSize = 0;
  int cx = 0;  // dialog units; a dialog fills the dialog area whatever its size
  int cy = 0;
  DWORD style = 0;
  std::vector<DialogItemTemplate> items;  // in focus order
};

// A menu item: a command (id), a popup (items), or a separator.
struct MenuItemTemplate {
  CString text;
  UINT id = 0;
  std::vector<MenuItemTemplate> popup;
  bool separator = false;

  bool IsPopup() const { return !popup.empty(); }
  static MenuItemTemplate Separator() {
    MenuItemTemplate item;
    item.separator = true;
    return item;
  }
};

// A soft-key menu: the first item is the left soft key, the second the right.
struct MenuTemplate {
  std::vector<MenuItemTemplate> items;
};

class Resources {
 public:
  static Resources& Get();

  void AddDialog(UINT id, DialogTemplate dialog) { m_dialogs[id] = std::move(dialog); }
  void AddMenu(UINT id, MenuTemplate menu) { m_menus[id] = std::move(menu); }
  // An icon is shown as a short text (e.g. "[Q]").
  void AddIcon(UINT id, CString glyph) { m_icons[id] = std::move(glyph); }
  void AddString(UINT id, CString text) { m_strings[id] = std::move(text); }

  // nullptr when absent. Pointers stay valid until the entry is replaced.
  const DialogTemplate* FindDialog(UINT id) const { return Find(m_dialogs, id); }
  const MenuTemplate* FindMenu(UINT id) const { return Find(m_menus, id); }
  const CString* FindIcon(UINT id) const { return Find(m_icons, id); }
  const CString* FindString(UINT id) const { return Find(m_strings, id); }

 private:
  template <typename T>
  static const T* Find(const std::map<UINT, T>& map, UINT id) {
    auto it = map.find(id);
    return it == map.end() ? nullptr : &it->second;
  }
  std::map<UINT, DialogTemplate> m_dialogs;
  std::map<UINT, MenuTemplate> m_menus;
  std::map<UINT, CString> m_icons;
  std::map<UINT, CString> m_strings;
};

}  // namespace ui

// An icon handle: the icon's glyph text, owned by the resources.
using HICON = const CString*;

/*
 * Fills the shared ui::Resources registry with the program icon, three dialog templates and their
 * menus, all built from literals. RegisterAppResources runs Register once, and the helpers above
 * it turn texts, ids and positions into the structures the registry takes. Screens are looked up
 * by the ids in resource.h, so registration has to come before the first lookup.
 */
#include "resources/app_resources.h"

#include "platform/ui/resources.h"
#include "resources/label_fit.h"
#include "resources/resource.h"

namespace resources {

namespace {

ui::MenuItemTemplate Command(const char16_t* text, UINT id) { return {CString(text), id, {}, false}; }

// The popup itself carries id 0; the command ids sit on the items moved into it.
ui::MenuItemTemplate Popup(const char16_t* text, std::vector<ui::MenuItemTemplate> items) {
  return {CString(text), 0, std::move(items), false};
}

ui::DialogItemTemplate Control(const char* cls, UINT id, int x, int y, int cx, int cy, DWORD style,
                               const char16_t* text = u"") {
  return {cls, CString(text), id, x, y, cx, cy, style};
}

void Register() {
  ui::Resources& res = ui::Resources::Get();
  res.AddIcon(IDR_MAINFRAME, CString(u"[Q]"));

  // The list leaves a margin of 7 units on each side: 7 + 99 + 7 = 113 across and 7 + 102 + 7 =
  // 116 down. Change the dialog and the list together.
  res.AddDialog(
      IDD_QUORVA_DIALOG,
      {CString(u"Quorva"),
       CString(u"Tahoma"),
       9,
       113,
       116,
       0,
       {Control(ui::kListViewClass, IDC_LIST_DATABASES, 7, 7, 99, 102, LVS_REPORT | LVS_SINGLESEL | WS_BORDER)}});
  res.AddMenu(IDR_MENU_DATABASES,
              {{Popup(u"Menu", {Command(u"New Database           [ 1 ]", ID_NEW_DATABASE),
                                Command(u"Delete Database        [ 2 ] ", ID_DELETE_DATABASE),
                                Command(u"Open Database                ", ID_OPEN_DATABASE),
                                Command(u"Design View              [ 3 ]", ID_DESIGN_VIEW),
                                Command(u"Preferences", ID_PREFERENCES), Command(u"About...", ID_ABOUT)}),
                Command(u"Exit", ID_EXIT)}});

  res.AddDialog(IDD_ABOUTBOX, {CString(u"Quorva"),
                               CString(u"Tahoma"),
                               10,
                               133,
                               116,
                               0,
                               {Control(ui::kStaticClass, IDC_ABOUT_ICON, 8, 12, 16, 8, SS_ICON),
                                Control(ui::kStaticClass, 0, 32, 12, 90, 8, SS_LEFT, u"Quorva"),
                                Control(ui::kStaticClass, 0, 32, 28, 90, 8, SS_LEFT, u"Version 1.0")}});
  res.AddMenu(IDR_MENU_ABOUT, {{Command(u"OK", ID_ABOUT_OK), Command(u"Cancel", ID_ABOUT_CANCEL)}});

  // The label's 18 characters need 18 * 4 + 2 = 74 units, so FittedLabel widens it from 68 to 74.
  // Centered text keeps its x of 2 and grows to the right.
  res.AddDialog(
      IDD_NEW_PROFILE,
      {CString(u"Quorva"),
       CString(u"Tahoma"),
       10,
       114,
       106,
       0,
       {FittedLabel(u"Enter Table Name :", SS_CENTER, 2, 27, 68, 8),
        Control(ui::kEditClass, IDC_EDIT_DATABASE_NAME, 26, 38, 73, 13, WS_BORDER | ES_AUTOHSCROLL | ES_MULTILINE)}});
  res.AddMenu(IDR_MENU_NEW_PROFILE, {{Command(u"Ok", ID_NEW_PROFILE_OK), Command(u"Cancel", ID_NEW_PROFILE_CANCEL)}});
}

}  // namespace

void RegisterAppResources() {
  // The comma expression gives the void call a value to initialize the static with. If Register
  // throws, the static stays uninitialized and the next call tries again.
  static const bool registered = (Register(), true);
  (void)registered;
}

}  // namespace resources

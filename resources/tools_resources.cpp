/*
 * Builds the dialog templates and soft-key menus for the preferences and the record tools, such as
 * find, filter, value counts and column statistics. RegisterToolsResources runs the Add functions
 * once, and each stores its part in the shared ui::Resources registry under ids from resource.h.
 * Small helpers make the labels, combo boxes and check boxes, and widen a label or check box whose
 * text would not fit in terminal cells. Registration has to come before a dialog looks up its
 * template.
 */
#include "resources/tools_resources.h"

#include <algorithm>
#include <string>

#include "platform/ui/messages.h"
#include "platform/ui/resources.h"
#include "resources/label_fit.h"
#include "resources/resource.h"

namespace resources {

namespace {

// Left-aligned, so a label that is too narrow grows to the right and x stays put. The width given
// is a minimum: "Options :" needs 9 * 4 + 2 = 38 units and keeps its 61.
ui::DialogItemTemplate Label(const char16_t* text, int x, int y, int cx, int cy) {
  return FittedLabel(text, SS_LEFT, x, y, cx, cy);
}

// cy is the height of the open list; the closed box takes one line. That is why boxes may seem to
// overlap what follows: the first one in Preferences spans 22 to 98, though the next label is at
// 39.
ui::DialogItemTemplate DropDownList(UINT id, int x, int y, int cx, int cy) {
  return {ui::kComboBoxClass, CString(), id, x, y, cx, cy, CBS_DROPDOWNLIST};
}

void AddPreferences(ui::Resources& res) {
  ui::DialogTemplate dlg{CString(u"Quorva"), CString(u"Tahoma"), 9, 115, 127, WS_VSCROLL, {}};
  dlg.items = {
      Label(u"Default View : ", 7, 10, 81, 8),
      DropDownList(IDC_COMBO_DEFAULT_VIEW, 10, 22, 88, 76),
      Label(u"Decimal Digit To View :", 7, 39, 91, 8),
      DropDownList(IDC_COMBO_DECIMAL_DIGITS, 10, 51, 88, 63),
      Label(u"Text Field Height in Record View :", 7, 67, 91, 8),
      DropDownList(IDC_COMBO_TEXT_HEIGHT, 10, 79, 88, 33),
      Label(u"Column Width in Grid View :", 7, 94, 93, 8),
      DropDownList(IDC_COMBO_COLUMN_WIDTH, 10, 106, 88, 120),
  };
  res.AddDialog(IDD_PREFERENCES, std::move(dlg));
  res.AddMenu(IDR_MENU_PREFERENCES, {{{CString(u"Ok "), ID_PREFERENCES_OK, {}, false},
                                      {CString(u"Cancel"), ID_PREFERENCES_CANCEL, {}, false}}});
}

// The unnamed namespace keeps this apart from the function of the same name in
// browse_resources.cpp.
ui::MenuItemTemplate Command(const char16_t* text, UINT id) { return {CString(text), id, {}, false}; }

// A check box draws "[ ] " before its text; it grows to show the text whole.
ui::DialogItemTemplate CheckBox(const char16_t* text, UINT id, int x, int y, int cx, int cy) {
  // The 4 added to the length are the cells of "[ ] ", and each cell is 4 units wide. "From Cursor
  // Position" has 20 characters and needs 24 * 4 = 96, more than the 82 it is given; "Case
  // Sensitive" needs 72 and keeps 76.
  const int needed = (static_cast<int>(std::char_traits<char16_t>::length(text)) + 4) * 4;
  return {ui::kButtonClass, CString(text), id, x, y, std::max(cx, needed), cy, BS_AUTOCHECKBOX};
}

void AddToolMenus(ui::Resources& res) {
  // The About box uses the same menu id, so the menu may be there already. Its commands have the
  // same values, so either registration serves both.
  if (!res.FindMenu(IDR_MENU_TOOL_OK_CANCEL)) {
    res.AddMenu(IDR_MENU_TOOL_OK_CANCEL, {{Command(u"OK", ID_TOOL_OK), Command(u"Cancel", ID_TOOL_CANCEL)}});
  }
  res.AddMenu(IDR_MENU_EDIT_OK_CANCEL, {{Command(u"Ok", ID_EDIT_OK), Command(u"Cancel", ID_EDIT_CANCEL)}});
}

// Find's text, field and options; Filter's the same but From Cursor Position.
std::vector<ui::DialogItemTemplate> SearchItems(const char16_t* label, int labelWidth) {
  return {
      Label(label, 7, 2, labelWidth, 8),
      // One line high: a taller box would put the text on its frame.
      {ui::kEditClass, CString(), IDC_EDIT_SEARCH, 21, 11, 73, 8, WS_BORDER | ES_AUTOHSCROLL},
      Label(u"Options :", 7, 29, 61, 8),
      DropDownList(IDC_COMBO_SEARCH_FIELDS, 21, 41, 73, 86),
      CheckBox(u"Case Sensitive", IDC_CHECK_CASE_SENSITIVE, 21, 57, 76, 8),
      CheckBox(u"Begin With", IDC_CHECK_BEGIN_WITH, 21, 69, 56, 8),
      CheckBox(u"Whole Word Only", IDC_CHECK_WHOLE_WORD, 21, 81, 76, 8),
  };
}

void AddSearch(ui::Resources& res) {
  // Scrolls: on a short terminal the last check boxes lie below the screen.
  ui::DialogTemplate dlg{CString(u"Quorva"), CString(u"Tahoma"), 9, 119, 114, WS_VSCROLL, {}};
  dlg.items = SearchItems(u"Search For :", 61);
  // Follows the shared rows at the same 12-unit step: 57, 69, 81, then 93.
  dlg.items.push_back(CheckBox(u"From Cursor Position", IDC_CHECK_FROM_CURSOR, 21, 93, 82, 8));
  res.AddDialog(IDD_SEARCH, std::move(dlg));
}

void AddFilter(ui::Resources& res) {
  // 12 units lower than Find's 114, one check box row less.
  ui::DialogTemplate dlg{CString(u"Quorva"), CString(u"Tahoma"), 9, 119, 102, WS_VSCROLL, {}};
  dlg.items = SearchItems(u"Show Records With :", 81);
  res.AddDialog(IDD_FILTER, std::move(dlg));
}

void AddValueCounts(ui::Resources& res) {
  ui::DialogTemplate dlg{CString(u"Quorva"), CString(u"Tahoma"), 9, 115, 116, 0, {}};
  // Caption and list fill the template: the list starts at 8, where the caption ends, and 8 + 108
  // = 116. A taller caption needs the list moved and shortened by as much.
  dlg.items = {
      {ui::kStaticClass, CString(), IDC_STATIC_VALUES_CAPTION, 0, 0, 115, 8, SS_LEFT | SS_ENDELLIPSIS},
      {ui::kListViewClass, CString(), IDC_LIST_VALUES, 0, 8, 115, 108,
       LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP},
  };
  res.AddDialog(IDD_VALUE_COUNTS, std::move(dlg));
  res.AddMenu(IDR_MENU_VALUE_COUNTS,
              {{Command(u"Filter", ID_VALUE_COUNTS_FILTER), Command(u"Back", ID_VALUE_COUNTS_BACK)}});
}

void AddGoto(ui::Resources& res) {
  ui::DialogTemplate dlg{CString(u"Quorva"), CString(u"Tahoma"), 9, 113, 116, 0, {}};
  // The label's 15 characters need 62 units, so it widens from 50 and ends at 5 + 62 = 67, one
  // cell before the edit at 71. ES_NUMBER limits typing to digits but sets no range; an empty
  // field, zero or too large a number is left to the dialog's code.
  dlg.items = {
      // The label starts further left than on the phone so that its text ends
      // before the edit; the edit is one line high, on the label's line.
      Label(u"Record Number :", 5, 33, 50, 14),
      {ui::kEditClass, CString(), IDC_EDIT_RECORD_NUMBER, 71, 32, 36, 8, WS_BORDER | ES_NUMBER | ES_AUTOHSCROLL},
  };
  res.AddDialog(IDD_GOTO, std::move(dlg));
}

void AddArithmetic(ui::Resources& res) {
  ui::DialogTemplate dlg{CString(u"Quorva"), CString(u"Tahoma"), 9, 115, 107, WS_VSCROLL, {}};
  // The values get room for long sums; the phone's 52 units hold 13 cells.
  constexpr int kValueWidth = 140;
  // The right-aligned labels grow to the left, so all four still end at 45. "Maximum : " needs 42
  // units, 8 more than its 34, and moves from 11 to 3. The values start at 53 and have room for
  // 140 / 4 = 35 cells.
  dlg.items = {
      Label(u"Select Column Name :", 7, 4, 92, 9),
      DropDownList(IDC_COMBO_COLUMNS, 15, 15, 91, 87),
      FittedLabel(u"Maximum : ", SS_RIGHT, 11, 31, 34, 8),
      {ui::kStaticClass, CString(), IDC_STATIC_MAXIMUM, 53, 31, kValueWidth, 8, SS_LEFT | SS_ENDELLIPSIS},
      FittedLabel(u"Minimum : ", SS_RIGHT, 12, 45, 33, 8),
      {ui::kStaticClass, CString(), IDC_STATIC_MINIMUM, 53, 45, kValueWidth, 8, SS_LEFT | SS_ENDELLIPSIS},
      FittedLabel(u"Sum :", SS_RIGHT, 25, 59, 20, 8),
      {ui::kStaticClass, CString(), IDC_STATIC_SUM, 53, 59, kValueWidth, 8, SS_LEFT | SS_ENDELLIPSIS},
      FittedLabel(u"Average : ", SS_RIGHT, 14, 73, 31, 8),
      {ui::kStaticClass, CString(), IDC_STATIC_AVERAGE, 53, 73, kValueWidth, 8, SS_LEFT | SS_ENDELLIPSIS},
      // Empty unless the browser counts only the records a filter shows.
      {ui::kStaticClass, CString(), IDC_STATIC_RECORDS, 11, 89, kValueWidth, 8, SS_LEFT | SS_ENDELLIPSIS},
  };
  res.AddDialog(IDD_ARITHMETIC, std::move(dlg));
}

void AddUpdate(ui::Resources& res) {
  // The item list is empty, so the controls of this dialog have to be created at run time.
  res.AddDialog(IDD_UPDATE, {CString(u"Quorva"), CString(u"MS Shell Dlg"), 8, 113, 116, 0, {}});
}

}  // namespace

void RegisterToolsResources() {
  // The lambda returns true just to initialize the static. The calls can stand in any order, as
  // none needs what another adds.
  static const bool registered = [] {
    ui::Resources& res = ui::Resources::Get();
    AddPreferences(res);
    AddToolMenus(res);
    AddSearch(res);
    AddFilter(res);
    AddValueCounts(res);
    AddGoto(res);
    AddArithmetic(res);
    AddUpdate(res);
    return true;
  }();
  (void)registered;
}

}  // namespace resources

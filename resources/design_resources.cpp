/*
 * Registers three dialog templates and a menu for each, one Add function per screen.
 * RegisterDesignResources fetches the registry once and passes it to each of them inside a
 * static's initializer. The functions use separate ids and don't read each other's entries, so
 * their order is free.
 */
#include "resources/design_resources.h"

#include "platform/ui/messages.h"
#include "platform/ui/resources.h"
#include "resources/label_fit.h"
#include "resources/resource.h"

namespace resources {

namespace {

ui::MenuItemTemplate Command(const char16_t* text, UINT id) { return {CString(text), id, {}, false}; }

void AddDesignView(ui::Resources& res) {
  ui::DialogTemplate dlg{CString(u"Quorva"), CString(u"MS Shell Dlg"), 8, 113, 116, 0, {}};
  // The list covers the whole 113 by 116 dialog. Without LVS_SINGLESEL it allows several rows to
  // be selected, unlike the field list below.
  dlg.items = {{ui::kListViewClass, CString(), IDC_LIST_FIELDS, 0, 0, 113, 116, LVS_REPORT | WS_BORDER}};
  res.AddDialog(IDD_DESIGN_VIEW, std::move(dlg));
  res.AddMenu(IDR_MENU_DESIGN_VIEW, {{Command(u"OK", ID_DESIGN_VIEW_OK)}});
}

void AddFieldList(ui::Resources& res) {
  ui::DialogTemplate dlg{CString(u"Quorva"), CString(u"MS Shell Dlg"), 8, 113, 116, 0, {}};
  dlg.items = {
      {ui::kListViewClass, CString(), IDC_LIST_COLUMNS, 0, 0, 113, 116, LVS_REPORT | LVS_SINGLESEL | WS_BORDER}};
  res.AddDialog(IDD_FIELD_LIST, std::move(dlg));
  // The popup is built in two steps and then copied into the menu, so its items must be complete
  // before AddMenu is called.
  ui::MenuItemTemplate column{CString(u"Column"), 0, {}, false};
  column.popup = {
      Command(u"Add Column          [ 1 ]", ID_ADD_COLUMN),
      Command(u"Delete Column      [ 2 ]", ID_DELETE_COLUMN),
      Command(u"Modify Column      [ 3 ]", ID_MODIFY_COLUMN),
      Command(u"Ok                         [ 4 ]", ID_FIELD_LIST_OK),
  };
  res.AddMenu(IDR_MENU_FIELD_LIST, {{column, Command(u"Cancel", ID_FIELD_LIST_CANCEL)}});
}

void AddColumnInfo(ui::Resources& res) {
  ui::DialogTemplate dlg{CString(u"Quorva"), CString(u"Tahoma"), 9, 131, 121, 0, {}};
  // Right-aligned labels grow to the left and keep their right end at 52, clear of the inputs at
  // 56. "Column Name :" wants 13 * 4 + 2 = 54 units but has only 3 to its left, so it becomes x 0,
  // width 52, which still holds its 13 cells.
  dlg.items = {
      FittedLabel(u"Column Name :", SS_RIGHT, 3, 24, 49, 12),
      {ui::kEditClass, CString(), IDC_EDIT_COLUMN_NAME, 56, 21, 61, 14, WS_BORDER | ES_AUTOHSCROLL},
      FittedLabel(u"Datatype :", SS_RIGHT, 18, 59, 34, 12),
      {ui::kComboBoxClass, CString(), IDC_COMBO_DATATYPE, 56, 58, 60, 67, CBS_DROPDOWNLIST | WS_VSCROLL},
  };
  res.AddDialog(IDD_COLUMN_INFO, std::move(dlg));
  res.AddMenu(IDR_MENU_COLUMN_INFO, {{Command(u"Ok", ID_COLUMN_INFO_OK), Command(u"Cancel", ID_COLUMN_INFO_CANCEL)}});
}

}  // namespace

void RegisterDesignResources() {
  static const bool registered = [] {
    ui::Resources& res = ui::Resources::Get();
    AddDesignView(res);
    AddFieldList(res);
    AddColumnInfo(res);
    return true;
  }();
  (void)registered;
}

}  // namespace resources

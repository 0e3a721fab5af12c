/*
 * Builds the dialog template and the soft-key menu of the record browser and puts both into the
 * ui::Resources registry. RegisterBrowseResources runs Register once, which stores them under the
 * ids from resource.h. A window can find them there only after that call, so it has to come before
 * the browser is created.
 */
#include "resources/browse_resources.h"

#include "platform/ui/messages.h"
#include "platform/ui/resources.h"
#include "resources/resource.h"

namespace resources {

namespace {

ui::MenuItemTemplate Command(const char16_t* text, UINT id) { return {CString(text), id, {}, false}; }

// A popup carries id 0 in place of a command id; its entries can be commands, separators or
// further popups.
ui::MenuItemTemplate Popup(const char16_t* text, std::vector<ui::MenuItemTemplate> items) {
  return {CString(text), 0, std::move(items), false};
}

void Register() {
  ui::Resources& res = ui::Resources::Get();
  ui::DialogTemplate dlg{CString(u"Quorva"), CString(u"Tahoma"), 9, 115, 116, 0, {}};
  // The grid leaves 7 units free at the sides and the bottom: 7 + 101 = 108 of 115 across, 20 + 89
  // = 109 of 116 down.
  dlg.items = {{ui::kListViewClass, CString(), IDC_GRID, 7, 20, 101, 89,
                LVS_REPORT | LVS_SINGLESEL | LVS_ALIGNLEFT | WS_BORDER | WS_TABSTOP}};
  res.AddDialog(IDD_VIEW_DIALOG, std::move(dlg));

  using Item = ui::MenuItemTemplate;
  // Two top-level entries, the Menu popup and Back. A key in brackets is part of the label text
  // and has no field of its own, so a change of key must be made here as well as where its IDK_
  // command is sent.
  res.AddMenu(IDR_MENU_VIEW,
              {{Popup(u"Menu", {Popup(u"Edit...", {Command(u"Add Record              [ 1 ]", ID_ADD_RECORD),
                                                   Command(u"Modify Record          [ 2 ] ", ID_MODIFY_RECORD),
                                                   Command(u"Delete Record           [ 3 ]", ID_DELETE_RECORD)}),
                                Item::Separator(), Command(u"Detail View", ID_DETAIL_VIEW),
                                Command(u"Change View  [ 7 ]", ID_CHANGE_VIEW), Item::Separator(),
                                Command(u"Find               [ 8 ]", ID_FIND),
                                Command(u"Find Next       [ 9 ]", ID_FIND_NEXT), Item::Separator(),
                                Popup(u"Goto", {Command(u"Last Record           [ 6 ]", ID_LAST_RECORD),
                                                Command(u"First Record           [ 4 ]", ID_FIRST_RECORD),
                                                Command(u"Record Number ..   [ 5 ]", ID_RECORD_NUMBER)}),
                                Item::Separator(), Command(u"Arithmetic", ID_ARITHMETIC),
                                Command(u"Open URL", ID_OPEN_URL), Command(u"Send Mail", ID_SEND_MAIL),
                                Command(u"Sort by Column  [ O ]", ID_SORT_COLUMN), Command(u"Undo  [ U ]", ID_UNDO),
                                Command(u"Filter  [ L ]", ID_FILTER), Command(u"Count Values  [ K ]", ID_COUNT_VALUES)}),
                Command(u"Back", ID_VIEW_BACK)}});
}

}  // namespace

void RegisterBrowseResources() {
  // The comma gives the static a bool to hold after Register has run. Should Register throw, the
  // static stays uninitialized and the next call tries again.
  static const bool registered = (Register(), true);
  (void)registered;
}

}  // namespace resources

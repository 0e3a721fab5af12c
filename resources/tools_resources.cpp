#include "resources/tools_resources.h"

#include "platform/ui/messages.h"
#include "platform/ui/resources.h"
#include "resources/label_fit.h"
#include "resources/resource.h"

namespace resources {

namespace {

ui::DialogItemTemplate Label(const char16_t* text, int x, int y, int cx, int cy) {
  return FittedLabel(text, SS_LEFT, x, y, cx, cy);
}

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

}  // namespace

void RegisterToolsResources() {
  static const bool registered = [] {
    AddPreferences(ui::Resources::Get());
    return true;
  }();
  (void)registered;
}

}  // namespace resources

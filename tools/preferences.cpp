/*
 * Moves four display settings between the registry, the application object and a dialog of
 * drop-down lists. Loading starts from defaults, replaces what it can read and then limits the
 * ranges. The dialog never reads the registry itself: it selects the entries that match the
 * application object's members, and its Ok handler writes the choices to those members first and
 * to the registry second. The same tables and counts fill the lists, map a value to its entry and
 * set the limits for loading, so a change to one of them affects all three.
 */
#include "tools/preferences.h"

#include <algorithm>
#include <iterator>

#include "app/quorva_app.h"
#include "platform/core/numbers.h"
#include "platform/core/registry.h"
#include "resources/resource.h"
#include "resources/tools_resources.h"

namespace {

// Loading and saving share these names, so changing one makes values already stored under it
// unreachable. The last two differ only in their final digit: 103 is the height, 104 the width.
constexpr char16_t kPreferencesKey[] = u"Software\\Microsoft\\DBPref";
constexpr char16_t kDefaultViewValue[] = u"DV101";
constexpr char16_t kDecimalDigitsValue[] = u"DP102";
constexpr char16_t kTextFieldHeightValue[] = u"DRHT103";
constexpr char16_t kColumnWidthValue[] = u"DRHT104";

// Reads into a local first, so on failure out keeps the default the caller put there. A stored
// value larger than four bytes also fails, because size tells the registry how much room there is.
bool ReadDword(HKEY key, const char16_t* name, int32_t& out) {
  int32_t value = 0;
  DWORD size = sizeof(value);
  if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS)
    return false;
  out = value;
  return true;
}

// The four bytes are stored as they are, so a negative number comes back from ReadDword unchanged.
bool WriteDword(HKEY key, const char16_t* name, int32_t value) {
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)) == ERROR_SUCCESS;
}

// The entries of the text-height and column-width lists.
constexpr int kTextHeights[] = {20, 40, 60, 80, 100, 120};
// Also sets the upper limit in LoadPreferences: 15 * 10 = 150.
constexpr int kColumnWidthCount = 15;  // 10, 20, ... 150

// Registry values can be anything another program wrote there; an entry a
// list does not offer selects the default entry instead of none, so that Ok
// never stores a value the lists cannot show.
int DecimalDigitsEntry(int digits) { return digits >= 0 && digits <= 9 ? digits : PreferenceValues{}.decimalDigits; }

// Only an exact match counts: 60 gives entry 2, while 50 falls back to entry 0.
int TextHeightEntry(int height) {
  for (int i = 0; i < static_cast<int>(std::size(kTextHeights)); ++i) {
    if (kTextHeights[i] == height) return i;
  }
  return 0;  // 20, the default
}

// The division rounds down to a step of ten: 70 gives entry 6, and 55 gives entry 4, shown as 50.
// A width of 5 gives -1 and 160 gives 15, both outside the list, so the default 50 is selected
// through entry 4.
int ColumnWidthEntry(int width) {
  const int entry = width / 10 - 1;
  return entry >= 0 && entry < kColumnWidthCount ? entry : PreferenceValues{}.columnWidth / 10 - 1;
}

}  // namespace

// The && chain is used for its short circuit alone; its result is dropped. If the decimal digits
// cannot be read, a default view already read is kept, and height and width are not tried.
PreferenceValues LoadPreferences() {
  PreferenceValues values;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kPreferencesKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return values;
  // Each read stops the reading when it fails; the rest keep their defaults.
  ReadDword(key, kDefaultViewValue, values.defaultView) && ReadDword(key, kDecimalDigitsValue, values.decimalDigits) &&
      ReadDword(key, kTextFieldHeightValue, values.textFieldHeight) &&
      ReadDword(key, kColumnWidthValue, values.columnWidth);
  RegCloseKey(key);
  // What another program stored may lie outside every list: held to the
  // ends the Preferences dialog offers, a form or a grid stays readable.
  values.decimalDigits = std::clamp(values.decimalDigits, 0, 9);
  // The first and last elements serve as the limits, so the table must stay in ascending order. A
  // height of 50 passes unchanged although the list lacks it; 500 becomes 120.
  values.textFieldHeight =
      std::clamp(values.textFieldHeight, kTextHeights[0], kTextHeights[std::size(kTextHeights) - 1]);
  values.columnWidth = std::clamp(values.columnWidth, 10, kColumnWidthCount * 10);
  return values;
}

// Creating the key is tried only after opening it has failed. If both fail, nothing is written and
// there is no key to close.
BOOL SavePreferences(int defaultView, int decimalDigits, int textFieldHeight, int columnWidth) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kPreferencesKey, 0, KEY_WRITE, &key) != ERROR_SUCCESS &&
      RegCreateKeyExW(HKEY_CURRENT_USER, kPreferencesKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                      &key, nullptr) != ERROR_SUCCESS) {
    return FALSE;
  }
  const bool written =
      WriteDword(key, kDefaultViewValue, defaultView) && WriteDword(key, kDecimalDigitsValue, decimalDigits) &&
      WriteDword(key, kColumnWidthValue, columnWidth) && WriteDword(key, kTextFieldHeightValue, textFieldHeight);
  RegCloseKey(key);
  return written ? TRUE : FALSE;
}

CPreferences::CPreferences(CWnd* parent) : CDialog(IDD_PREFERENCES, parent) {
  resources::RegisterToolsResources();
  // OnOk, which stores the choices, and OnOK, the empty override, differ only in case; the soft
  // key must reach the first.
  MapCommand(ID_PREFERENCES_OK, [this] { OnOk(); });
  MapCommand(ID_PREFERENCES_CANCEL, [this] { CDialog::OnCancel(); });
}

void CPreferences::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_COMBO_DEFAULT_VIEW, m_comboDefaultView);
  DDX_Control(pDX, IDC_COMBO_DECIMAL_DIGITS, m_comboDecimalDigits);
  DDX_Control(pDX, IDC_COMBO_TEXT_HEIGHT, m_comboTextHeight);
  DDX_CBString(pDX, IDC_COMBO_TEXT_HEIGHT, m_strTextHeight);
  DDX_Control(pDX, IDC_COMBO_COLUMN_WIDTH, m_comboColumnWidth);
  DDX_CBString(pDX, IDC_COMBO_COLUMN_WIDTH, m_strColumnWidth);
}

BOOL CPreferences::OnInitDialog() {
  CDialog::OnInitDialog();
  if (!m_commandBar.Create(this) || !m_commandBar.InsertMenuBar(IDR_MENU_PREFERENCES)) return FALSE;
  const CQuorvaApp* app = QuorvaApp();

  m_comboDefaultView.AddString(CString(u"All At Once"));
  m_comboDefaultView.AddString(CString(u"One At a Time"));
  // Any nonzero view selects the second entry, which is why loading needs no limit for this value.
  m_comboDefaultView.SetCurSel(app->m_nDefaultView != 0 ? 1 : 0);

  // Adding 0 to 9 in order makes each entry's position equal its digit, and OnOk relies on that.
  for (int digits = 0; digits <= 9; ++digits) m_comboDecimalDigits.AddString(CString::Format("%d", digits));
  m_comboDecimalDigits.SetCurSel(DecimalDigitsEntry(app->m_nDecimalDigits));

  for (int height : kTextHeights) m_comboTextHeight.AddString(CString::Format("%d", height));
  m_comboTextHeight.SetCurSel(TextHeightEntry(app->m_nTextFieldHeight));

  for (int entry = 0; entry < kColumnWidthCount; ++entry) {
    m_comboColumnWidth.AddString(CString::Format("%d", (entry + 1) * 10));
  }
  m_comboColumnWidth.SetCurSel(ColumnWidthEntry(app->m_nColumnWidth));
  return TRUE;
}

// View and digits are taken as list positions, height and width as the numbers in the chosen
// texts: the third height entry has position 2 but means 60. UpdateData has to run first, since it
// copies those texts into the two strings.
void CPreferences::OnOk() {
  UpdateData(TRUE);
  const int textFieldHeight = static_cast<int>(platform::WcsToL(m_strTextHeight));
  const int columnWidth = static_cast<int>(platform::WcsToL(m_strColumnWidth));
  const int defaultView = m_comboDefaultView.GetCurSel();
  const int decimalDigits = m_comboDecimalDigits.GetCurSel();

  CQuorvaApp* app = QuorvaApp();
  app->m_nDefaultView = defaultView;
  app->m_nDecimalDigits = decimalDigits;
  app->m_nTextFieldHeight = textFieldHeight;
  app->m_nColumnWidth = columnWidth;
  // A failed save is not reported: the new values hold for the rest of the run.
  SavePreferences(defaultView, decimalDigits, textFieldHeight, columnWidth);
  CDialog::OnOK();
}

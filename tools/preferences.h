// The four display preferences, kept in the registry under
// HKEY_CURRENT_USER "Software\Microsoft\DBPref", and the dialog that changes
// them.
#pragma once

#include <cstdint>

#include "platform/ui/combobox.h"
#include "platform/ui/commandbar.h"
#include "platform/ui/dialog.h"

struct PreferenceValues {
  int32_t defaultView = 0;       // 0: grid of all records; otherwise the one-record form
  int32_t decimalDigits = 2;     // digits after the decimal point
  int32_t textFieldHeight = 20;  // pixels at 96 dpi of a TEXT field's editor in the form
  int32_t columnWidth = 50;      // pixels at 96 dpi of every grid column
};

// The stored values. A missing key gives the defaults; the first value that
// cannot be read leaves it and every later one at its default. Values are
// taken as stored: no range check.
PreferenceValues LoadPreferences();

// Writes "DV101", "DP102", "DRHT104", "DRHT103" in that order, creating the
// key when needed. The first failing write stops the rest (earlier ones stay
// written). TRUE when all four were written.
BOOL SavePreferences(int defaultView, int decimalDigits, int textFieldHeight, int columnWidth);

// The Preferences dialog. It shows the application object's four members and
// on Ok stores the choices there and in the registry. The action key and the
// Back key do nothing; only the soft keys close it.
class CPreferences : public CDialog {
 public:
  explicit CPreferences(CWnd* parent = nullptr);

  CCommandBar m_commandBar;
  CComboBox m_comboDefaultView;
  CComboBox m_comboDecimalDigits;
  CComboBox m_comboTextHeight;
  CString m_strTextHeight;
  CComboBox m_comboColumnWidth;
  CString m_strColumnWidth;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}

  void OnOk();
};

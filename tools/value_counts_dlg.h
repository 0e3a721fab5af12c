// The value counts of one column: its distinct display texts, each with how
// many records hold it, most frequent first. Up, Down and the page keys
// move; the action key (or the soft key "Filter") chooses the line for the
// browser to filter on; Back returns with nothing chosen.
#pragma once

#include "engine/value_counts.h"
#include "platform/ui/commandbar.h"
#include "platform/ui/dialog.h"
#include "platform/ui/listctrl.h"

extern const char16_t kEmptyValueText[];  // "(empty)": how an empty value is listed

class CValueCountsDlg : public CDialog {
 public:
  explicit CValueCountsDlg(CWnd* parent = nullptr);

  CCommandBar m_commandBar;
  CListCtrl m_listValues;  // one line a value: its text, then its count
  // Set before DoModal (not owned): the counts in the order shown, the
  // column's name (the value column's heading) and the line above the list.
  const ValueTally* m_pCounts = nullptr;
  CString m_strField;
  CString m_strCaption;
  // After IDOK: the chosen line's index in *m_pCounts.
  int m_nChosen = -1;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnOK() override { Choose(); }

 private:
  void Choose();
  void Layout(int cx, int cy);
  int m_nCountWidth = 0;  // pixels, the count column's
  std::string m_strEmpty;  // kEmptyValueText in UTF-8, for the list
  char m_number[24] = {};  // the count the list asked for last
};

// Column statistics: the maximum, minimum, sum and average of the column
// chosen in the combo box, recomputed on every change of the choice. Only the
// soft keys close it.
#pragma once

#include <vector>

#include "platform/ui/combobox.h"
#include "platform/ui/commandbar.h"
#include "platform/ui/dialog.h"

class CArithmetic : public CDialog {
 public:
  explicit CArithmetic(CWnd* parent = nullptr);

  CCommandBar m_commandBar;
  CComboBox m_comboColumns;  // every field of the open database, in field order
  int m_nInitialColumn = 0;  // chosen when the dialog opens; set before DoModal
  // Set before DoModal by a browser that shows only some records: the
  // records counted (not owned; null: every record), and the line that says
  // so, such as "12 of 64001 records".
  const std::vector<WORD>* m_pOrder = nullptr;
  CString m_strRecords;

  // Fills the four values for the chosen column; all four stay empty for a
  // column of a type that is not summed, a table without records, or no
  // column chosen.
  void UpdateStatistics();

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
};

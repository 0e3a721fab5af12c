/*
 * Shows figures for one field of the open database, taken from the application object. Opening the
 * dialog fills the field list and computes once. After that, each change of choice runs the same
 * computation again and overwrites the four value texts.
 */
#include "tools/arithmetic.h"

#include "app/quorva_app.h"
#include "engine/column_stats.h"
#include "platform/ui/desktop.h"
#include "resources/resource.h"
#include "resources/tools_resources.h"

CArithmetic::CArithmetic(CWnd* parent) : CDialog(IDD_ARITHMETIC, parent) {
  resources::RegisterToolsResources();
  // CBN_SELCHANGE shares its code (1) with commands, so it maps as one.
  MapCommand(IDC_COMBO_COLUMNS, [this] { UpdateStatistics(); });
  // The base methods are named in full because this class overrides both with empty bodies; a
  // plain OnOK() would leave the dialog open.
  MapCommand(ID_TOOL_OK, [this] { CDialog::OnOK(); });
  MapCommand(ID_TOOL_CANCEL, [this] { CDialog::OnCancel(); });
}

void CArithmetic::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_COMBO_COLUMNS, m_comboColumns);
}

BOOL CArithmetic::OnInitDialog() {
  CDialog::OnInitDialog();
  if (!m_commandBar.Create(this) || !m_commandBar.InsertMenuBar(IDR_MENU_TOOL_OK_CANCEL)) return FALSE;
  CPDBDatabase& db = QuorvaApp()->m_database;
  // List position and field number must stay equal: UpdateStatistics passes the selected position
  // on as the column.
  for (WORD f = 0; f < db.m_nFieldCount; ++f) m_comboColumns.AddString(db.GetFieldName(f));
  // With 3 fields, 0 to 2 are selected; -1 or 3 selects nothing here.
  if (m_nInitialColumn >= 0 && m_nInitialColumn < db.m_nFieldCount) m_comboColumns.SetCurSel(m_nInitialColumn);
  if (CWnd* records = GetDlgItem(IDC_STATIC_RECORDS)) records->SetWindowText(m_strRecords);
  UpdateStatistics();
  return TRUE;
}

void CArithmetic::UpdateStatistics() {
  ColumnStatistics s;
  {
    // The inner block ends the wait cursor before the texts are set.
    CWaitCursor wait;  // every record is read
    s = ComputeColumnStatistics(QuorvaApp()->m_database, m_comboColumns.GetCurSel(), m_pOrder);
  }
  const std::pair<UINT, const CString*> values[] = {{IDC_STATIC_SUM, &s.sum},
                                                    {IDC_STATIC_MAXIMUM, &s.maximum},
                                                    {IDC_STATIC_MINIMUM, &s.minimum},
                                                    {IDC_STATIC_AVERAGE, &s.average}};
  for (const auto& [id, text] : values) {
    if (CWnd* item = GetDlgItem(static_cast<int>(id))) item->SetWindowText(*text);
  }
}

/*
 * Fills a list control with the fields of the application's current database path. OnInitDialog
 * builds the menu bar and the three columns, has FillFieldList open the database and add the rows,
 * and then selects the first one. From then on OnSize only keeps the list as large as the dialog.
 */
#include "design/design_view_dlg.h"

#include "app/quorva_app.h"
#include "platform/ui/desktop.h"
#include "platform/ui/dpi.h"
#include "resources/design_resources.h"
#include "resources/resource.h"

namespace {

// ui::ScaleX converts these widths for the dialog's window when the columns are inserted.
constexpr int kNameWidth = 119;  // pixels at 96 dpi
constexpr int kTypeWidth = 80;
constexpr int kSizeWidth = 80;

// Type codes whose size is the column's own, not the type's.
constexpr int kTextType = 1;
constexpr int kNumericType = 11;

}  // namespace

CDesignViewDlg::CDesignViewDlg(CWnd* parent) : CDialog(IDD_DESIGN_VIEW, parent) {
  resources::RegisterDesignResources();
  MapCommand(ID_DESIGN_VIEW_OK, [this] { EndDialog(IDOK); });
}

void CDesignViewDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_LIST_FIELDS, m_listFields);
}

BOOL CDesignViewDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (!m_commandBar.Create(this) || !m_commandBar.InsertMenuBar(IDR_MENU_DESIGN_VIEW)) return FALSE;
  CWaitCursor wait;
  CRect client;
  GetClientRect(&client);
  m_listFields.MoveWindow(client);
  m_listFields.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  m_listFields.InsertColumn(0, CString(u"Field Name"), LVCFMT_LEFT, ui::ScaleX(kNameWidth, this));
  m_listFields.InsertColumn(1, CString(u"Field Type"), LVCFMT_LEFT, ui::ScaleX(kTypeWidth, this));
  m_listFields.InsertColumn(2, CString(u"Field Size"), LVCFMT_LEFT, ui::ScaleX(kSizeWidth, this));
  FillFieldList();
  m_listFields.SetFocus();
  // Comes after FillFieldList because row 0 must exist before it can be selected.
  m_listFields.SetItemState(0, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
  m_listFields.SetSelectionMark(0);
  return TRUE;
}

void CDesignViewDlg::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  // A size message can arrive before DoDataExchange has attached the list, hence the test for a
  // window handle.
  if (m_listFields.GetSafeHwnd()) m_listFields.MoveWindow(0, 0, cx, cy);
}

void CDesignViewDlg::FillFieldList() {
  CQuorvaApp* app = QuorvaApp();
  CPDBDatabase& db = app->m_database;
  const CString path = app->m_strDatabasePath;
  try {
    if (!db.OpenDatabase(path)) return;
  } catch (const CFileException&) {
    return;  // unreadable: shown as a database without fields
  }
  // Rows are inserted empty first, since SetItemText can only fill a row that exists.
  for (WORD field = 0; field < db.m_nFieldCount; ++field) m_listFields.InsertItem(field, CString());
  for (WORD field = 0; field < db.m_nFieldCount; ++field) {
    // Only the low byte selects the type: a code of 0x010B counts as 11, the numeric type, and
    // shows the field's own size.
    const int type = db.GetFieldType(field) & 0xFF;
    m_listFields.SetItemText(field, 0, db.GetFieldName(field));
    m_listFields.SetItemText(field, 1, CDatatypeConversion::GetTypeName(type));
    const CString size = type == kTextType || type == kNumericType ? CString::Format("%u", db.GetFieldSize(field))
                                                                   : CDatatypeConversion::GetTypeSizeText(type);
    m_listFields.SetItemText(field, 2, size);
  }
}

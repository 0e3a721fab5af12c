#include "tools/value_counts_dlg.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <vector>

#include "platform/ui/desktop.h"
#include "platform/ui/dpi.h"
#include "resources/resource.h"
#include "resources/tools_resources.h"

const char16_t kEmptyValueText[] = u"(empty)";

namespace {

// The strip above the list is one line, as the browser's is.
constexpr int kCaptionHeight = 20;

}  // namespace

CValueCountsDlg::CValueCountsDlg(CWnd* parent) : CDialog(IDD_VALUE_COUNTS, parent) {
  resources::RegisterToolsResources();
  MapCommand(ID_VALUE_COUNTS_FILTER, [this] { Choose(); });
  MapCommand(ID_VALUE_COUNTS_BACK, [this] { EndDialog(IDCANCEL); });
}

void CValueCountsDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_LIST_VALUES, m_listValues);
}

BOOL CValueCountsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (!m_commandBar.Create(this) || !m_commandBar.InsertMenuBar(IDR_MENU_VALUE_COUNTS)) return FALSE;
  CWaitCursor wait;  // a column of distinct values has as many lines as records
  if (CWnd* caption = GetDlgItem(IDC_STATIC_VALUES_CAPTION)) caption->SetWindowText(m_strCaption);
  const ValueTally none;
  const ValueTally& counts = m_pCounts ? *m_pCounts : none;
  // The count column is as wide as its heading or its largest number, and a cell.
  size_t largest = 0;
  for (size_t i = 0; i < counts.size(); ++i) largest = std::max(largest, counts.Count(i));
  const int digits = static_cast<int>(CString::Format("%zu", largest).GetLength());
  m_nCountWidth = (std::max(digits, 5) + 2) * ui::kCellWidth;
  m_listValues.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  m_listValues.InsertColumn(0, m_strField, LVCFMT_LEFT, 0);
  m_listValues.InsertColumn(1, CString(u"Count"), LVCFMT_RIGHT, m_nCountWidth);
  // The list reads its lines from the tally as it paints them: a column of
  // 64,001 distinct values opens without copying one.
  m_strEmpty = CString(kEmptyValueText).ToUtf8();
  m_listValues.SetTextSource([this](LPARAM line, int column) -> std::string_view {
    const auto i = static_cast<size_t>(line);
    if (!m_pCounts || i >= m_pCounts->size()) return {};
    if (column == 0) return m_pCounts->Text(i).empty() ? std::string_view(m_strEmpty) : m_pCounts->Text(i);
    const auto end = std::to_chars(m_number, m_number + sizeof m_number, m_pCounts->Count(i)).ptr;
    return std::string_view(m_number, static_cast<size_t>(end - m_number));
  });
  m_listValues.AppendSourcedItems(static_cast<int>(counts.size()));
  CRect client;
  GetClientRect(&client);
  Layout(client.Width(), client.Height());
  m_listValues.SetFocus();
  if (counts.size() > 0) {
    m_listValues.SetItemState(0, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    m_listValues.SetSelectionMark(0);
  }
  return TRUE;
}

void CValueCountsDlg::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  if (m_listValues.GetSafeHwnd()) Layout(cx, cy);
}

void CValueCountsDlg::Layout(int cx, int cy) {
  if (CWnd* caption = GetDlgItem(IDC_STATIC_VALUES_CAPTION)) caption->MoveWindow(0, 0, cx, kCaptionHeight, TRUE);
  m_listValues.MoveWindow(0, kCaptionHeight, cx, std::max(cy - kCaptionHeight, 0), TRUE);
  // The values take what the count leaves, less the scroll bar's cell.
  const int valueWidth = cx - m_nCountWidth - ui::kCellWidth;
  m_listValues.SetColumnWidth(0, std::max(valueWidth, 8 * ui::kCellWidth));
}

void CValueCountsDlg::Choose() {
  const int item = m_listValues.GetNextItem(-1, LVNI_FOCUSED);
  if (item < 0 || !m_pCounts || static_cast<size_t>(item) >= m_pCounts->size()) return;
  m_nChosen = item;
  EndDialog(IDOK);
}

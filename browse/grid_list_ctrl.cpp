#include "browse/grid_list_ctrl.h"

#include "resources/resource.h"

namespace {

// The subitem made current last. One pair for the whole program: there is
// only ever one grid.
int g_nPreviousRow = 0;
int g_nPreviousColumn = 0;

}  // namespace

UINT KeyCommand(UINT vk) {
  switch (vk) {
    case '1':
    case 'W': return IDK_ADD_RECORD;
    case '2':
    case 'E': return IDK_MODIFY_RECORD;
    case '3':
    case 'R': return IDK_DELETE_RECORD;
    case '4':
    case 'S': return IDK_FIRST_RECORD;
    case '5':
    case 'D': return IDK_RECORD_NUMBER;
    case '6':
    case 'F': return IDK_LAST_RECORD;
    case '7':
    case 'Z': return IDK_CHANGE_VIEW;
    case '8':
    case 'X': return IDK_FIND;
    case '9':
    case 'C': return IDK_FIND_NEXT;
    case 'O': return IDK_SORT_COLUMN;
    case 'U': return IDK_UNDO;
    case 'L': return IDK_FILTER;
    case 'K': return IDK_COUNT_VALUES;
    case VK_F3: return IDK_CALL;
    default: return 0;
  }
}

void CGridListCtrl::SetCurrentSubItem(int nRow, int nColumn) {
  EnsureColumnVisible(nColumn);
  // The framework repaints whole windows; invalidating the grid covers the
  // old and the new subitem.
  Invalidate();
  g_nPreviousRow = nRow;
  g_nPreviousColumn = nColumn;
}

void CGridListCtrl::EnsureColumnVisible(int nColumn) {
  if (nColumn < 0 || nColumn >= GetColumnCount()) return;
  int x = 0;
  for (int c = 0; c < nColumn; ++c) x += GetColumnWidth(c);
  const int w = GetColumnWidth(nColumn);
  // The scroll position, not item 0's rectangle: it holds without items too.
  const int left = -GetScrollPos();
  CRect client;
  GetClientRect(&client);
  if (ShowsScrollBar()) client.right -= ui::kCellWidth;
  if (left + x >= 0 && left + x + w <= client.right) return;
  // Right of the last full page too, so that the column starts at the left
  // edge whichever way it came into view.
  ScrollToColumn(nColumn);
}

void CGridListCtrl::OnKeyUp(UINT vk, UINT repeat, UINT flags) {
  if (vk == VK_LEFT || vk == VK_RIGHT) {
    int column = m_nCurrentColumn + (vk == VK_LEFT ? -1 : 1);
    if (column < 0) {
      m_nCurrentColumn = 0;
    } else if (column > m_nColumnCount - 1) {
      m_nCurrentColumn = m_nColumnCount - 1;
    } else {
      m_nCurrentColumn = column;
      SetCurrentSubItem(m_nCurrentRow, m_nCurrentColumn);
    }
  } else if (UINT command = KeyCommand(vk)) {
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_COMMAND, command, 0);
    if (!m_hWnd) return;
  }
  CListCtrl::OnKeyUp(vk, repeat, flags);
}

void CGridListCtrl::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  if (vk == VK_LEFT || vk == VK_RIGHT) return;
  CListCtrl::OnKeyDown(vk, repeat, flags);
  if (!m_hWnd) return;
  if (vk == VK_HOME || vk == VK_END || vk == VK_PRIOR || vk == VK_NEXT) {
    int focused = GetNextItem(-1, LVNI_FOCUSED);
    if (focused < 0) return;
    m_nCurrentRow = focused;
    SetCurrentSubItem(m_nCurrentRow, m_nCurrentColumn);
  }
}

void CGridListCtrl::OnVScroll(UINT code, UINT pos, CWnd* bar) {
  UINT vk = 0;
  switch (code) {
    case SB_LINEUP: vk = VK_UP; break;
    case SB_LINEDOWN: vk = VK_DOWN; break;
    case SB_PAGEUP: vk = VK_PRIOR; break;
    case SB_PAGEDOWN: vk = VK_NEXT; break;
    case SB_TOP: vk = VK_HOME; break;
    case SB_BOTTOM: vk = VK_END; break;
    default: CListCtrl::OnVScroll(code, pos, bar); return;
  }
  SetFocus();
  OnKeyDown(vk, 1, 0);
}

BOOL CGridListCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message != WM_NOTIFY) return CListCtrl::OnChildNotify(message, wParam, lParam, result);
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  switch (hdr->code) {
    case LVN_KEYDOWN: {
      WORD vk = reinterpret_cast<NMLVKEYDOWN*>(lParam)->wVKey;
      if (vk == VK_UP || vk == VK_DOWN) {
        // Before the list moves its focus by one row, so the two stay in step.
        m_nCurrentRow = vk == VK_UP ? std::max(m_nCurrentRow - 1, 0) : std::min(m_nCurrentRow + 1, m_nRowCount - 1);
        SetCurrentSubItem(m_nCurrentRow, m_nCurrentColumn);
      }
      *result = 0;
      return TRUE;
    }
    case NM_CLICK: {
      auto* click = reinterpret_cast<NMITEMACTIVATE*>(lParam);
      SetCurrentSubItem(m_nCurrentRow, m_nCurrentColumn);
      m_nCurrentRow = click->iItem;
      if (click->iItem < 0) {
        // Below the last row: no record is current, and no row may look it.
        SetItemState(-1, 0, LVIS_FOCUSED | LVIS_SELECTED);
        SetSelectionMark(-1);
      } else {
        m_nCurrentColumn = click->iSubItem;
      }
      SetCurrentSubItem(m_nCurrentRow, m_nCurrentColumn);
      *result = 0;
      return TRUE;
    }
    case NM_CUSTOMDRAW: *result = CustomDraw(*reinterpret_cast<NMLVCUSTOMDRAW*>(lParam)); return TRUE;
    default: return CListCtrl::OnChildNotify(message, wParam, lParam, result);
  }
}

LRESULT CGridListCtrl::CustomDraw(NMLVCUSTOMDRAW& draw) {
  switch (draw.nmcd.dwDrawStage) {
    case CDDS_PREPAINT: return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: return CDRF_NOTIFYSUBITEMDRAW | CDRF_NOTIFYPOSTPAINT;
    case CDDS_ITEMPOSTPAINT | CDDS_SUBITEM:
      // Only the current record's cell: with none, nothing looks current.
      if (!(draw.nmcd.uItemState & CDIS_FOCUS) || static_cast<int>(draw.nmcd.dwItemSpec) != m_nCurrentRow ||
          !HasCurrentRow() || draw.iSubItem != GetHeaderCtrl()->OrderToIndex(m_nCurrentColumn))
        return CDRF_DODEFAULT;
      HighlightCurrent(draw);
      return CDRF_SKIPDEFAULT;
    default:
      // Only the focused row is drawn subitem by subitem.
      return (draw.nmcd.uItemState & CDIS_FOCUS) ? CDRF_NOTIFYSUBITEMDRAW : CDRF_DODEFAULT;
  }
}

void CGridListCtrl::HighlightCurrent(NMLVCUSTOMDRAW& draw) {
  CDC& dc = *draw.nmcd.hdc;
  // The row drawn is the current row: the grid keeps the focus on it.
  const int row = static_cast<int>(draw.nmcd.dwItemSpec);
  const int subItem = draw.iSubItem;
  const COLORREF oldText = dc.GetTextColor();
  const COLORREF oldBk = dc.GetBkColor();
  // The same cells, texts and separators as the list draws for any row: a
  // row reads the same current or not, only its colours change.
  if (subItem != 0) {
    CRect label;
    GetItemRect(row, &label, LVIR_LABEL);
    DrawCell(dc, 0, label, GetItemText(row, 0), ui::kTextColor, kCurrentRowLabelColor);
  }
  CRect rect;
  if (subItem == 0)
    GetItemRect(row, &rect, LVIR_LABEL);
  else
    GetSubItemRect(row, subItem, LVIR_BOUNDS, rect);
  DrawCell(dc, subItem, rect, GetItemText(row, subItem), ui::kTextColor, kCurrentCellColor);
  dc.SetTextColor(oldText);
  dc.SetBkColor(oldBk);
}

void CFieldHeader::OnPaint(CDC& dc) {
  CBrush face(ui::kButtonFaceColor);
  CRect client;
  GetClientRect(&client);
  if (m_strText.IsEmpty()) GetWindowText(m_strText);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(ui::kTextColor);
  dc.FillRect(client, &face);
  CRect text = client;
  text.left += 3;
  dc.DrawText(m_strText, text, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
}

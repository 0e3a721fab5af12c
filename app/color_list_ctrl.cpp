/*
 * Shades a list view's rows while they are painted. The control handles its own custom-draw
 * notification: when painting starts it asks to be told of each row, then picks the background of
 * unselected rows by parity.
 */
#include "app/color_list_ctrl.h"

BOOL CColorListCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message != WM_NOTIFY) return CListCtrl::OnChildNotify(message, wParam, lParam, result);
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  if (hdr->code != NM_CUSTOMDRAW) return CListCtrl::OnChildNotify(message, wParam, lParam, result);

  auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
  *result = CDRF_DODEFAULT;
  switch (draw->nmcd.dwDrawStage) {
    // Without this answer the list would not send the per-row stage below.
    case CDDS_PREPAINT: *result = CDRF_NOTIFYITEMDRAW; break;
    case CDDS_ITEMPREPAINT: {
      int item = static_cast<int>(draw->nmcd.dwItemSpec);
      // Selected rows keep the selection colours the list draws over these.
      if (!(GetItemState(item, LVIS_SELECTED) & LVIS_SELECTED))
        draw->clrTextBk = (item % 2 == 1) ? kAlternateRowColor : RGB(255, 255, 255);
      break;
    }
    default: break;
  }
  return TRUE;
}

// The database list: a list view that shades every second row.
#pragma once

#include "platform/ui/listctrl.h"

// The shade of the odd rows (the second, fourth, ...); even rows are white.
inline constexpr COLORREF kAlternateRowColor = RGB(206, 207, 255);

class CColorListCtrl : public CListCtrl {
 protected:
  // Takes its own custom-draw notification back from the parent.
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

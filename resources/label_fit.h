// Static texts of the templates, sized for a terminal. A terminal cell is as
// wide as 4 dialog units, wider than the phone font's average letter, so a
// label drawn in the phone's width would lose its end: the label grows to
// its text's width, to the right for left-aligned text and to the left (not
// past the dialog's edge) for right-aligned text.
#pragma once

#include <algorithm>

#include "platform/ui/messages.h"
#include "platform/ui/resources.h"

namespace resources {

inline ui::DialogItemTemplate FittedLabel(const char16_t* text, DWORD align, int x, int y, int cx, int cy) {
  const int needed = static_cast<int>(std::char_traits<char16_t>::length(text)) * 4 + 2;
  if (cx < needed) {
    if (align == SS_RIGHT) {
      const int grow = std::min(needed - cx, x);
      x -= grow;
      cx += grow;
    } else {
      cx = needed;
    }
  }
  return {ui::kStaticClass, CString(text), 0xFFFF, x, y, cx, cy, align};
}

}  // namespace resources

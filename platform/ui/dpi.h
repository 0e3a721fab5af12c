// Lengths given at 96 dots per inch, scaled to the screen's dots per inch.
// Widths scale with the horizontal density (LOGPIXELSX), heights with the
// vertical one (LOGPIXELSY). The screen's density is the device's, fixed for
// the life of the Desktop, so asking it again costs nothing.
#pragma once

#include <cstdint>

#include "platform/ui/dc.h"
#include "platform/ui/wnd.h"

// number * numerator / denominator with a 64-bit product, rounded to the
// nearest integer, halves away from zero. -1 when denominator is 0 or the
// result does not fit in an int.
inline int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  int64_t product = static_cast<int64_t>(number) * numerator;
  bool negative = (product < 0) != (denominator < 0);
  uint64_t p = static_cast<uint64_t>(product < 0 ? -product : product);
  uint64_t d = static_cast<uint64_t>(denominator < 0 ? -static_cast<int64_t>(denominator) : denominator);
  uint64_t q = (p + d / 2) / d;
  if (q > static_cast<uint64_t>(INT32_MAX)) return -1;
  return negative ? -static_cast<int>(q) : static_cast<int>(q);
}

namespace ui {

constexpr int kDesignDpi = 96;

// n pixels at 96 DPI in the horizontal (ScaleX) or vertical (ScaleY) pixels
// of dc's screen.
inline int ScaleX(int n, const CDC& dc) { return MulDiv(n, dc.GetDeviceCaps(LOGPIXELSX), kDesignDpi); }
inline int ScaleY(int n, const CDC& dc) { return MulDiv(n, dc.GetDeviceCaps(LOGPIXELSY), kDesignDpi); }
// The same for the screen wnd is on (96 DPI when no Desktop is current).
inline int ScaleX(int n, CWnd* wnd) { return ScaleX(n, CClientDC(wnd)); }
inline int ScaleY(int n, CWnd* wnd) { return ScaleY(n, CClientDC(wnd)); }

}  // namespace ui

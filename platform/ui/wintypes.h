// The window system's basic value types: colours, message parameters, points,
// sizes and rectangles (pixels unless a comment says cells).
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/core/types.h"

using COLORREF = DWORD;  // 0x00BBGGRR
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// Each part is cut to its low 8 bits, so 256 becomes 0. RGB(255, 128, 0) gives 0x000080FF, with
// red in the lowest byte.
constexpr COLORREF RGB(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) { return static_cast<int>(c & 0xFF); }
constexpr int GetGValue(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int GetBValue(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }

constexpr WORD LOWORD(std::uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
// The mask also drops any sign bits that MAKELPARAM or MAKEWPARAM spread above bit 31 when the
// high half is 0x8000 or more.
constexpr WORD HIWORD(std::uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
// Masking the low half keeps a negative value from spilling into the high one: (-3, 5) packs as
// 0x0005FFFD. A reader must cast each half to short to get the sign back.
constexpr LPARAM MAKELPARAM(int lo, int hi) { return static_cast<LPARAM>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)); }
constexpr WPARAM MAKEWPARAM(int lo, int hi) { return static_cast<WPARAM>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)); }

struct CPoint {
  int x = 0;
  int y = 0;
  CPoint() = default;
  CPoint(int px, int py) : x(px), y(py) {}
  friend bool operator==(const CPoint&, const CPoint&) = default;
};

struct CSize {
  int cx = 0;
  int cy = 0;
  CSize() = default;
  CSize(int w, int h) : cx(w), cy(h) {}
  friend bool operator==(const CSize&, const CSize&) = default;
};

// The right and bottom edges lie outside: (0, 0, 10, 5) covers x from 0 to 9 and is 10 wide. Edges
// are stored as given, so a width or height can be negative, and IsRectEmpty counts that as empty.
struct CRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  CRect() = default;
  CRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
  CRect(CPoint pt, CSize size) : left(pt.x), top(pt.y), right(pt.x + size.cx), bottom(pt.y + size.cy) {}

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return {Width(), Height()}; }
  CPoint TopLeft() const { return {left, top}; }
  bool IsRectEmpty() const { return right <= left || bottom <= top; }
  bool PtInRect(CPoint pt) const { return pt.x >= left && pt.x < right && pt.y >= top && pt.y < bottom; }
  void SetRect(int l, int t, int r, int b) { *this = CRect(l, t, r, b); }
  void OffsetRect(int dx, int dy) { left += dx, right += dx, top += dy, bottom += dy; }
  // Nothing stops the edges from crossing: a width of 4 deflated by 3 becomes -2. Negative amounts
  // enlarge the rectangle.
  void DeflateRect(int dx, int dy) { left += dx, right -= dx, top += dy, bottom -= dy; }
  // Empty (all zero) when the two do not overlap.
  bool IntersectRect(const CRect& a, const CRect& b) {
    *this = CRect(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                  std::min(a.bottom, b.bottom));
    // Ranges 0 to 10 and 20 to 30 would leave left at 20 and right at 10, so the result is reset
    // to zeros. Rectangles that only share an edge also count as not overlapping.
    if (IsRectEmpty()) *this = CRect();
    return !IsRectEmpty();
  }
  friend bool operator==(const CRect&, const CRect&) = default;
};

// Drawing onto the cell surface. Coordinates are pixels in the window's client
// space; a cell is kCellWidth x kCellHeight pixels and a rectangle covers the
// cells whose centres lie inside it.
#pragma once

#include <string>

#include "platform/core/cstring.h"
#include "platform/ui/screen_device.h"
#include "platform/ui/wintypes.h"

namespace ui {

constexpr int kCellWidth = 6;
constexpr int kCellHeight = 20;

// The phone's light colours, painted whatever the terminal's theme.
constexpr COLORREF kWindowColor = RGB(255, 255, 255);
constexpr COLORREF kTextColor = RGB(0, 0, 0);
constexpr COLORREF kHighlightColor = RGB(0, 0, 128);
constexpr COLORREF kHighlightTextColor = RGB(255, 255, 255);
constexpr COLORREF kButtonFaceColor = RGB(212, 208, 200);
constexpr COLORREF kGrayTextColor = RGB(128, 128, 128);

// The cells [first, last) whose centres lie in [lo, hi) along one axis.
struct CellSpan {
  int first = 0;
  int last = 0;
  int Count() const { return last > first ? last - first : 0; }
};
CellSpan CellsOf(int lo, int hi, int cellSize);
// The cells a screen-pixel rectangle covers, as a rectangle in cell units.
CRect CellRect(const CRect& px);

// The number of cells a character takes: 2 for wide East Asian characters, 0
// for combining marks, else 1.
int CharCells(char32_t ch);
// Code points of a UTF-16 text; a lone surrogate (a byte of a file name that
// is not UTF-8) becomes "?".
std::u32string CodePoints(const CString& text);
// The cells a text takes on one line.
int TextCells(const CString& text);

}  // namespace ui

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;

constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_EXPANDTABS = 0x0040;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_NOPREFIX = 0x0800;
constexpr UINT DT_END_ELLIPSIS = 0x8000;

class CBrush {
 public:
  CBrush() = default;
  explicit CBrush(COLORREF color) : m_color(color), m_created(true) {}
  BOOL CreateSolidBrush(COLORREF color) {
    m_color = color;
    m_created = true;
    return TRUE;
  }
  COLORREF GetColor() const { return m_color; }
  bool IsCreated() const { return m_created; }

 private:
  COLORREF m_color = RGB(0, 0, 0);
  bool m_created = false;
};

// A device context for one window: its origin and clip in screen pixels.
// Copies are cheap and share the surface.
class CDC {
 public:
  // origin: where the window's client (0,0) lies on the screen, in pixels;
  // clip: the screen-pixel rectangle drawing may touch.
  CDC(ui::Surface& surface, CPoint origin, const CRect& clip, int dpiX = 96, int dpiY = 96)
      : m_surface(&surface), m_origin(origin), m_clip(clip), m_dpiX(dpiX), m_dpiY(dpiY) {}

  COLORREF SetTextColor(COLORREF color);
  COLORREF GetTextColor() const { return m_textColor; }
  COLORREF SetBkColor(COLORREF color);
  COLORREF GetBkColor() const { return m_bkColor; }
  int SetBkMode(int mode);
  int GetBkMode() const { return m_bkMode; }

  // Blank cells in the brush's colour.
  void FillRect(const CRect& rect, const CBrush* brush);
  void FillSolidRect(const CRect& rect, COLORREF color);
  // A frame in the brush's colour on the outer cells: box lines when the
  // rectangle covers two rows or more, '[' and ']' on a single row.
  void FrameRect(const CRect& rect, const CBrush* brush);
  // Draws text into rect (client pixels) with DT_ flags; returns the height of
  // the text in pixels. DT_CALCRECT only measures, and sets rect's right and
  // bottom to the text's extent.
  int DrawText(const CString& text, CRect& rect, UINT format);
  int DrawText(const CString& text, const CRect& rect, UINT format) {
    CRect r = rect;
    return DrawText(text, r, format);
  }
  // Gives the cells a rect covers the colours fg/bg, keeping their text.
  void Recolor(const CRect& rect, COLORREF fg, COLORREF bg);

  CSize GetTextExtent(const CString& text) const;
  int GetDeviceCaps(int index) const;

  CPoint GetOrigin() const { return m_origin; }
  const CRect& GetClip() const { return m_clip; }
  ui::Surface& GetSurface() const { return *m_surface; }

 private:
  // Client pixels to the screen cells covered, clipped.
  CRect ClippedCells(const CRect& rect) const;
  void PutCell(int x, int y, char32_t ch, COLORREF fg, COLORREF bg, const CRect& clipCells);

  ui::Surface* m_surface;
  CPoint m_origin;
  CRect m_clip;
  int m_dpiX;
  int m_dpiY;
  COLORREF m_textColor = ui::kTextColor;
  COLORREF m_bkColor = ui::kWindowColor;
  int m_bkMode = OPAQUE;
};

namespace ui {
// The box a popup (menu, message box) stands in: white, framed in text colour.
inline void PaintPopupBox(CDC& dc, const CRect& rect) {
  dc.FillSolidRect(rect, kWindowColor);
  CBrush frame(kTextColor);
  dc.FrameRect(rect, &frame);
}
}  // namespace ui

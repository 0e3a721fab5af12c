/*
 * Turns drawing calls in client pixels into characters and colours on a shared grid of cells. A
 * call shifts its rectangle by the origin, converts it to cells through CellsOf, and writes inside
 * the area from ClippedCells. Fills, frames and text write through PutCell, which keeps wide
 * characters whole: such a character fills one cell and puts a 0 in the next. Layout is worked out
 * on the unclipped rectangle, so clipping hides parts of a drawing but does not shift it.
 */
#include "platform/ui/dc.h"

#include <vector>

#include "platform/core/utf.h"

namespace ui {

// Rounds towards plus infinity for either sign. Integer division truncates towards zero, which
// already rounds a negative quotient up: -3 / 6 gives 0, while 1 / 6 has to become 1.
static int CeilDiv(int a, int b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }

CellSpan CellsOf(int lo, int hi, int cellSize) {
  // Centre of cell i is i * size + size / 2; it is covered when lo <= c < hi.
  int half = cellSize / 2;
  // With 6-pixel cells, pixels [4, 16) give CeilDiv(1, 6) = 1 and CeilDiv(13, 6) = 3: cells 1 and
  // 2, whose centres are 9 and 15. Rectangles that share an edge therefore never share a cell or
  // leave one out between them.
  return {CeilDiv(lo - half, cellSize), CeilDiv(hi - half, cellSize)};
}

CRect CellRect(const CRect& px) {
  CellSpan h = CellsOf(px.left, px.right, kCellWidth);
  CellSpan v = CellsOf(px.top, px.bottom, kCellHeight);
  // An inverted rectangle would put last before first; max makes it empty at its start instead.
  return {h.first, v.first, std::max(h.first, h.last), std::max(v.first, v.last)};
}

int CharCells(char32_t c) {
  // 0 marks the second half of a wide character in the grid and has no width of its own.
  if (c == 0) return 0;
  if ((c >= 0x0300 && c <= 0x036F) || (c >= 0x200B && c <= 0x200F) || (c >= 0xFE20 && c <= 0xFE2F)) return 0;
  if ((c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) || (c >= 0xAC00 && c <= 0xD7A3) ||
      (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
      (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1FAFF) || (c >= 0x20000 && c <= 0x3FFFD))
    return 2;
  return 1;
}

std::u32string CodePoints(const CString& text) {
  std::u32string out;
  const std::u16string& s = text.str();
  // NextCodePoint advances i by one or two units, hence no increment here.
  for (size_t i = 0; i < s.size();) {
    char32_t c = platform::NextCodePoint(s, &i);
    // A lone surrogate is a byte of a file name that is not UTF-8: shown, visibly, as "?".
    out += platform::IsSurrogate(c) ? U'?' : c;
  }
  return out;
}

int TextCells(const CString& text) {
  int n = 0;
  for (char32_t c : CodePoints(text)) n += CharCells(c);
  return n;
}

}  // namespace ui

using ui::kCellHeight;
using ui::kCellWidth;

COLORREF CDC::SetTextColor(COLORREF color) {
  COLORREF old = m_textColor;
  m_textColor = color;
  return old;
}

COLORREF CDC::SetBkColor(COLORREF color) {
  COLORREF old = m_bkColor;
  m_bkColor = color;
  return old;
}

int CDC::SetBkMode(int mode) {
  int old = m_bkMode;
  m_bkMode = mode;
  return old;
}

CRect CDC::ClippedCells(const CRect& rect) const {
  CRect screen = rect;
  screen.OffsetRect(m_origin.x, m_origin.y);
  CRect visible;
  // The clip is applied in pixels, before rounding, so a cell whose centre lies outside it stays
  // untouched.
  if (!visible.IntersectRect(screen, m_clip)) return {};
  CRect cells = ui::CellRect(visible);
  CRect bounds(0, 0, m_surface->Width(), m_surface->Height());
  CRect out;
  // Bounding by the surface lets callers index the resulting cells without a check of their own.
  out.IntersectRect(cells, bounds);
  return out;
}

void CDC::PutCell(int x, int y, char32_t ch, COLORREF fg, COLORREF bg, const CRect& clipCells) {
  // clipCells has to come from ClippedCells: this test is also what keeps At within the surface.
  if (!clipCells.PtInRect({x, y})) return;
  ui::Cell& cell = m_surface->At(x, y);
  // Overwriting half of a wide character blanks its other half.
  if (cell.ch == 0 && x > 0) m_surface->At(x - 1, y).ch = U' ';
  // Both repairs look at the old contents, so they must run before the cell is overwritten.
  // Clearing the stale 0 here also matters to DrawText: its following write of the second half
  // would otherwise take that 0 for an old pair and blank the character just drawn.
  if (x + 1 < m_surface->Width() && m_surface->At(x + 1, y).ch == 0 && ui::CharCells(cell.ch) == 2)
    m_surface->At(x + 1, y).ch = U' ';
  cell.ch = ch;
  cell.fg = fg;
  cell.bg = bg;
}

void CDC::FillRect(const CRect& rect, const CBrush* brush) {
  FillSolidRect(rect, brush ? brush->GetColor() : m_bkColor);
}

void CDC::FillSolidRect(const CRect& rect, COLORREF color) {
  CRect cells = ClippedCells(rect);
  for (int y = cells.top; y < cells.bottom; ++y)
    for (int x = cells.left; x < cells.right; ++x) PutCell(x, y, U' ', m_textColor, color, cells);
}

void CDC::Recolor(const CRect& rect, COLORREF fg, COLORREF bg) {
  CRect cells = ClippedCells(rect);
  for (int y = cells.top; y < cells.bottom; ++y)
    for (int x = cells.left; x < cells.right; ++x) {
      // Written directly, not through PutCell, which would replace characters and break up wide
      // pairs.
      ui::Cell& cell = m_surface->At(x, y);
      cell.fg = fg;
      cell.bg = bg;
    }
}

void CDC::FrameRect(const CRect& rect, const CBrush* brush) {
  COLORREF color = brush ? brush->GetColor() : m_textColor;
  CRect screen = rect;
  screen.OffsetRect(m_origin.x, m_origin.y);
  CRect all = ui::CellRect(screen);  // unclipped, so the frame stays where it is when cut
  CRect clipCells = ClippedCells(rect);
  if (all.IsRectEmpty()) return;
  auto put = [&](int x, int y, char32_t ch) {
    if (!m_surface->Contains(x, y)) return;
    // The frame keeps the background already there. At is read before PutCell can clip, hence the
    // Contains test above.
    PutCell(x, y, ch, color, m_surface->At(x, y).bg, clipCells);
  };
  int r = all.right - 1, b = all.bottom - 1;
  if (all.Height() == 1) {
    put(all.left, all.top, U'[');
    // A frame of a single cell shows only the '['.
    if (r > all.left) put(r, all.top, U']');
    return;
  }
  for (int x = all.left + 1; x < r; ++x) put(x, all.top, U'─'), put(x, b, U'─');
  for (int y = all.top + 1; y < b; ++y) put(all.left, y, U'│'), put(r, y, U'│');
  put(all.left, all.top, U'┌');
  put(r, all.top, U'┐');
  put(all.left, b, U'└');
  put(r, b, U'┘');
}

namespace {

// Breaks text into lines of at most width cells: at "\n" (a preceding '\r'
// dropped) and, with wrap, at the last blank that fits, else mid-word.
std::vector<std::u32string> BreakLines(const std::u32string& text, int width, bool wrap, bool single) {
  // Starting with one line means that empty text still measures and draws as one row.
  std::vector<std::u32string> lines(1);
  for (char32_t c : text) {
    // In multi-line text '\r' is dropped wherever it stands; in single-line text each '\r' or '\n'
    // becomes a blank.
    if (!single && (c == U'\n' || c == U'\r')) {
      if (c == U'\n') lines.emplace_back();
      continue;
    }
    if (single && (c == U'\n' || c == U'\r')) c = U' ';
    lines.back() += c;
    if (wrap && width > 0) {
      std::u32string& line = lines.back();
      int cells = 0;
      for (char32_t d : line) cells += ui::CharCells(d);
      if (cells > width) {
        // At width 5, "ab cde" reaches 6 cells: the cut at index 2 leaves "ab" and carries "cde"
        // over, and the blank itself vanishes. A blank at index 0 does not count, as cutting there
        // would leave an empty line.
        size_t cut = line.find_last_of(U' ');
        std::u32string rest;
        if (cut != std::u32string::npos && cut > 0) {
          rest = line.substr(cut + 1);
          line.resize(cut);
        } else {
          rest = line.substr(line.size() - 1);
          line.pop_back();
        }
        // push_back may move the lines and leave the reference dangling, so the line is shortened
        // first and not used afterwards.
        lines.push_back(rest);
      }
    }
  }
  return lines;
}

int LineCells(const std::u32string& line) {
  int n = 0;
  for (char32_t c : line) n += ui::CharCells(c);
  return n;
}

}  // namespace

int CDC::DrawText(const CString& text, CRect& rect, UINT format) {
  CRect screen = rect;
  screen.OffsetRect(m_origin.x, m_origin.y);
  CRect cells = ui::CellRect(screen);
  bool single = (format & DT_SINGLELINE) != 0;
  bool wrap = !single && (format & DT_WORDBREAK) != 0;
  std::vector<std::u32string> lines = BreakLines(ui::CodePoints(text), cells.Width(), wrap, single);
  int height = static_cast<int>(lines.size()) * kCellHeight;
  // Wrapping has already used the incoming width, so a caller measuring wrapped text must set
  // rect's width beforehand. "abc" on one line measures 18 by 20 pixels.
  if (format & DT_CALCRECT) {
    int widest = 0;
    for (const auto& line : lines) widest = std::max(widest, LineCells(line));
    rect.right = rect.left + widest * kCellWidth;
    rect.bottom = rect.top + height;
    return height;
  }
  int top = cells.top;
  // With an even number of rows the upper middle one is taken: 4 rows give offset (4 - 1) / 2 = 1.
  if (single && (format & DT_VCENTER)) top = cells.top + (cells.Height() - 1) / 2;
  if (single && (format & DT_BOTTOM)) top = cells.bottom - 1;
  // DT_NOCLIP lifts only the limit of rect; the context's clip and the surface still apply.
  CRect clipCells = (format & DT_NOCLIP) ? ClippedCells(CRect(-100000, -100000, 100000, 100000)) : ClippedCells(rect);
  for (size_t i = 0; i < lines.size(); ++i) {
    int y = top + static_cast<int>(i);
    if (y >= cells.bottom && !(format & DT_NOCLIP)) break;
    std::u32string line = lines[i];
    int width = LineCells(line);
    if ((format & DT_END_ELLIPSIS) && width > cells.Width() && cells.Width() > 0) {
      // The longest start that leaves the last cell to the mark; one pass, so
      // a long text in a narrow cell costs no more than drawing it.
      const int room = cells.Width() - 1;
      int used = 0;
      size_t keep = 0;
      while (keep < line.size() && used + ui::CharCells(line[keep]) <= room) used += ui::CharCells(line[keep++]);
      // For "abcdef" in 5 cells, room is 4 and the line becomes "abcd…". If a wide character does
      // not fit in the room left, the result is one cell narrower, so width is taken from used.
      line.resize(keep);
      line += U'…';
      width = used + 1;
    }
    int x = cells.left;
    if (format & DT_CENTER)
      x = cells.left + (cells.Width() - width) / 2;
    else if (format & DT_RIGHT)
      x = cells.right - width;
    if (x < cells.left && !(format & (DT_CENTER | DT_RIGHT))) x = cells.left;
    for (char32_t c : line) {
      int w = ui::CharCells(c);
      if (w == 0) continue;
      // Text may begin left of the surface; x still advances over the hidden characters so that
      // the visible ones keep their place.
      if (m_surface->Contains(x, y)) {
        // A wide character whose second half would be clipped is drawn as a blank, never as half a
        // pair.
        bool fits = w == 1 || clipCells.PtInRect({x + 1, y});
        COLORREF bg = m_bkMode == OPAQUE ? m_bkColor : m_surface->At(x, y).bg;
        PutCell(x, y, fits ? c : U' ', m_textColor, bg, clipCells);
        if (w == 2 && fits) PutCell(x + 1, y, 0, m_textColor, bg, clipCells);
      }
      x += w;
    }
  }
  return height;
}

// Measures the text as a single row: a line break counts as one cell and does not add height.
CSize CDC::GetTextExtent(const CString& text) const { return {ui::TextCells(text) * kCellWidth, kCellHeight}; }

int CDC::GetDeviceCaps(int index) const {
  switch (index) {
    case LOGPIXELSX: return m_dpiX;
    case LOGPIXELSY: return m_dpiY;
    case HORZRES: return m_surface->Width() * kCellWidth;
    case VERTRES: return m_surface->Height() * kCellHeight;
    default: return 0;
  }
}

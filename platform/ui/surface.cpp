/*
 * Sizes the grid of character cells and reads it back as UTF-8 text, one line per row with
 * trailing blanks removed.
 */
#include "platform/ui/screen_device.h"

#include "platform/core/utf.h"

namespace ui {

void Surface::Resize(int cols, int rows) {
  m_cols = cols > 0 ? cols : 0;
  m_rows = rows > 0 ? rows : 0;
  // Every cell is reset, so earlier contents are lost.
  m_cells.assign(static_cast<size_t>(m_cols) * static_cast<size_t>(m_rows), Cell{});
}

std::string Surface::RowText(int y) const {
  if (y < 0 || y >= m_rows) return {};
  std::string out;
  // A length in bytes, not cells: "a é" followed by blanks is cut to 4 bytes, as é takes two.
  size_t keep = 0;
  for (int x = 0; x < m_cols; ++x) {
    char32_t c = At(x, y).ch;
    if (c == 0) continue;  // right half of a wide character
    platform::AppendUtf8(out, platform::IsSurrogate(c) || c > 0x10FFFF ? U'\uFFFD' : c);
    if (c != U' ') keep = out.size();
  }
  out.resize(keep);
  return out;
}

std::string Surface::ToString() const {
  std::string out;
  for (int y = 0; y < m_rows; ++y) {
    if (y) out += '\n';
    out += RowText(y);
  }
  return out;
}

}  // namespace ui

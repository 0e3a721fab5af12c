#include "platform/ui/screen_device.h"

namespace ui {

void Surface::Resize(int cols, int rows) {
  m_cols = cols > 0 ? cols : 0;
  m_rows = rows > 0 ? rows : 0;
  m_cells.assign(static_cast<size_t>(m_cols) * static_cast<size_t>(m_rows), Cell{});
}

static void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string Surface::RowText(int y) const {
  if (y < 0 || y >= m_rows) return {};
  std::string out;
  size_t keep = 0;
  for (int x = 0; x < m_cols; ++x) {
    char32_t c = At(x, y).ch;
    if (c == 0) continue;  // right half of a wide character
    AppendUtf8(out, c);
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

// The seam between the window framework and whatever shows it: a terminal
// (platform/term) or the headless device of the tests. The framework draws
// into a Surface of cells and hands it over with Present; the device turns
// the user's keys, clicks and resizes into InputEvents.
#pragma once

#include <string>
#include <vector>

#include "platform/core/cstring.h"
#include "platform/ui/wintypes.h"

namespace ui {

// One terminal cell. A wide character fills its cell and the next one, which
// holds ch == 0.
struct Cell {
  char32_t ch = U' ';
  COLORREF fg = RGB(0, 0, 0);
  COLORREF bg = RGB(255, 255, 255);
  friend bool operator==(const Cell&, const Cell&) = default;
};

// A grid of cells, row-major, (0,0) top left.
class Surface {
 public:
  Surface() = default;
  Surface(int cols, int rows) { Resize(cols, rows); }

  int Width() const { return m_cols; }
  int Height() const { return m_rows; }
  // Clears to blank white cells.
  void Resize(int cols, int rows);
  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < m_cols && y < m_rows; }
  // REQUIRES: Contains(x, y).
  Cell& At(int x, int y) {
    return m_cells[static_cast<size_t>(y) * static_cast<size_t>(m_cols) + static_cast<size_t>(x)];
  }
  const Cell& At(int x, int y) const {
    return m_cells[static_cast<size_t>(y) * static_cast<size_t>(m_cols) + static_cast<size_t>(x)];
  }

  // The text of row y in UTF-8, trailing blanks removed; "" outside the surface.
  std::string RowText(int y) const;
  // All rows joined by '\n', each as RowText gives it.
  std::string ToString() const;

 private:
  int m_cols = 0;
  int m_rows = 0;
  std::vector<Cell> m_cells;
};

enum KeyModifier : unsigned { kModShift = 1, kModCtrl = 2, kModAlt = 4 };

// What the user did. Keys carry the virtual-key code (letters as their upper
// case code: 'W' for w and W), the modifiers, and the character the key types
// (0 for none: arrows, function keys). The Back key arrives as VK_BACK (or
// VK_ESCAPE) with the character 8 (or 27); Enter as VK_RETURN with '\r'.
struct InputEvent {
  enum class Type { Key, Click, Resize, Wheel };
  Type type = Type::Key;
  UINT vk = 0;
  unsigned modifiers = 0;
  char32_t ch = 0;
  int x = 0;  // Click, Wheel: the cell
  int y = 0;
  int cols = 0;  // Resize: the new size in cells
  int rows = 0;
  int notches = 0;  // Wheel: positive away from the user (up), negative towards

  static InputEvent Key(UINT vk, char32_t ch = 0, unsigned modifiers = 0) {
    InputEvent e;
    e.vk = vk, e.ch = ch, e.modifiers = modifiers;
    return e;
  }
  static InputEvent Click(int x, int y) {
    InputEvent e;
    e.type = Type::Click, e.x = x, e.y = y;
    return e;
  }
  static InputEvent Wheel(int x, int y, int notches) {
    InputEvent e;
    e.type = Type::Wheel, e.x = x, e.y = y, e.notches = notches;
    return e;
  }
  static InputEvent Resize(int cols, int rows) {
    InputEvent e;
    e.type = Type::Resize, e.cols = cols, e.rows = rows;
    return e;
  }
};

// A message box as it is shown (for devices that watch them: the tests).
struct MessageBoxInfo {
  CString text;
  CString caption;
  UINT type = 0;  // MB_ flags
};

class ScreenDevice {
 public:
  virtual ~ScreenDevice() = default;

  // The screen's size in cells; the framework sizes its Surface to it at
  // start and after every Resize event.
  virtual int Columns() const = 0;
  virtual int Rows() const = 0;

  // Shows the surface. Called whenever the screen changed, before each wait
  // for input and when the busy mark appears.
  virtual void Present(const Surface& surface) = 0;

  // Blocks until the next event. false means no more input will ever come
  // (terminal gone, test script at its end): every modal loop then ends.
  virtual bool WaitEvent(InputEvent& event) = 0;

  // The wait cursor went on or off. The framework draws the busy mark into
  // the caption bar itself and presents; this is a hint only.
  virtual void SetBusy(bool busy) = 0;

  // Around handing the screen to another program (browser, mail, call).
  virtual void Suspend() = 0;
  virtual void Resume() = 0;

  // Dots per inch for GetDeviceCaps(LOGPIXELSX / LOGPIXELSY).
  virtual int Dpi() const { return 96; }

  // A message box was opened; it is answered by keys like any dialog.
  virtual void MessageBoxShown(const MessageBoxInfo& /*info*/) {}
};

}  // namespace ui

// The screen device on a real terminal, through ncursesw: draws the
// framework's cells, turns keys, clicks and resizes into InputEvents, and
// gives the terminal back as it found it, on exit and on a fatal signal.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/term/term_color.h"
#include "platform/term/term_keys.h"
#include "platform/ui/screen_device.h"

namespace term {

struct TerminalOptions {
  bool mouse = true;  // false leaves the mouse to the terminal (copy and paste)
  int dpi = 96;
};

class TerminalDevice final : public ui::ScreenDevice {
 public:
  // Takes over the terminal on stdin and stdout. nullptr with *error set when
  // they are not a terminal, the terminal type is unknown, or another
  // TerminalDevice is open (there is only one screen).
  static std::unique_ptr<TerminalDevice> Open(const TerminalOptions& options, std::string* error);
  // Gives the terminal back.
  ~TerminalDevice() override;
  TerminalDevice(const TerminalDevice&) = delete;
  TerminalDevice& operator=(const TerminalDevice&) = delete;

  int Columns() const override;
  int Rows() const override;
  // Draws only the cells that changed since the last call (all of them after
  // a resize, a suspension or a change of size).
  void Present(const ui::Surface& surface) override;
  bool WaitEvent(ui::InputEvent& event) override;
  // The caption's busy mark says it all; a terminal has no wait cursor.
  void SetBusy(bool /*busy*/) override {}
  void Suspend() override;
  void Resume() override;
  int Dpi() const override { return m_options.dpi; }

  ColorMode colorMode() const { return m_colorMode; }

 private:
  explicit TerminalDevice(const TerminalOptions& options) : m_options(options) {}
  bool Start(std::string* error);
  void DrawCell(const ui::Surface& surface, int x, int y);
  // The colour pair for fg on bg; -1 when every pair is taken.
  int PairFor(COLORREF fg, COLORREF bg);
  void Deliver(const KeyDecoder::Output& out);

  TerminalOptions m_options;
  void* m_screen = nullptr;  // the library's SCREEN
  ColorMode m_colorMode = ColorMode::kMonochrome;
  KeyDecoder m_decoder;
  std::deque<ui::InputEvent> m_queue;
  ui::Surface m_last;
  bool m_lastValid = false;
  bool m_suspended = false;
  std::unordered_map<long long, int> m_pairs;
  int m_nextPair = 1;
  int m_readErrors = 0;
};

}  // namespace term

// Turning what the terminal reads into the device's key events. Pure: the
// terminal device translates its library's key codes into TermInput, so this
// table is tested without a terminal.
#pragma once

#include <vector>

#include "platform/ui/screen_device.h"

namespace term {

// The named keys a terminal reports as one code.
enum class TermKey {
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kUp,
  kDown,
  kLeft,
  kRight,
  kShiftUp,
  kShiftDown,
  kShiftLeft,
  kShiftRight,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kInsert,
  kDelete,
  kBackspace,
  kEnter,
  kBackTab,
};

struct TermInput {
  enum class Kind { kChar, kKey, kTimeout };
  Kind kind = Kind::kTimeout;
  char32_t ch = 0;
  TermKey key = TermKey::kF1;

  static TermInput Char(char32_t c) { return {Kind::kChar, c, TermKey::kF1}; }
  static TermInput Key(TermKey k) { return {Kind::kKey, 0, k}; }
  // Nothing came within the Alt window after an Esc.
  static TermInput Timeout() { return {}; }
};

// How long after an Esc a digit still makes Alt+digit (F1 to F3).
inline constexpr int kAltWindowMs = 25;

class KeyDecoder {
 public:
  struct Output {
    std::vector<ui::InputEvent> events;
    bool redraw = false;  // Ctrl-L
  };

  void Feed(const TermInput& in, Output* out);

  // An Esc waits for the next input: the caller reads on for kAltWindowMs and
  // feeds a Timeout when nothing comes, which makes the Esc the Back key.
  bool Pending() const { return m_escPending; }

 private:
  void Plain(const TermInput& in, Output* out);

  bool m_escPending = false;
};

}  // namespace term

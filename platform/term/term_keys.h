// Turning what the terminal reads into the device's key events. Pure: the
// terminal device translates its library's key codes into TermInput, so this
// table is tested without a terminal.
#pragma once

#include <optional>
#include <string>
#include <string_view>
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
  unsigned modifiers = 0;  // ui::KeyModifier bits, for kKey

  static TermInput Char(char32_t c) { return {Kind::kChar, c, TermKey::kF1}; }
  static TermInput Key(TermKey k, unsigned modifiers = 0) { return {Kind::kKey, 0, k, modifiers}; }
  // Nothing came within the Alt window after an Esc.
  static TermInput Timeout() { return {}; }
};

// How long after an Esc a digit still makes Alt+digit (F1 to F3).
inline constexpr int kAltWindowMs = 25;

// A key the terminal library knows by a capability name only, as it names
// keys with modifiers ("kEND5" is Ctrl+End, "kUP3" Alt+Up); nullopt for others.
std::optional<TermInput> KeyFromCapabilityName(std::string_view name);

// Raw input, where the terminal library passed an escape sequence through
// unrecognised, is decoded here: the xterm and screen/tmux forms of the
// arrows, Home, End, Insert, Delete, Page Up/Down and F1 to F12, with their
// modifiers ("\e[1;5C" is Ctrl+Right). A complete sequence that names no such
// key (Alt+x, "\e[99~", a paste bracket) is dropped whole. An Esc alone is the
// Back key once kAltWindowMs passed; Esc then 1, 2 or 3 is F1, F2 or F3.
class KeyDecoder {
 public:
  struct Output {
    std::vector<ui::InputEvent> events;
    bool redraw = false;  // Ctrl-L
  };

  void Feed(const TermInput& in, Output* out);

  // An Esc, or a sequence it began, waits for the next input: the caller reads
  // on for kAltWindowMs and feeds a Timeout when nothing comes, which makes an
  // Esc alone the Back key and drops a sequence cut short.
  bool Pending() const { return m_state != State::kPlain; }

 private:
  enum class State { kPlain, kEsc, kCsi, kSs3 };
  void Plain(const TermInput& in, Output* out);
  // Takes c as the next character of a CSI or SS3 sequence.
  void Sequence(char32_t c, Output* out);

  State m_state = State::kPlain;
  std::u32string m_params;  // of a CSI sequence so far
};

}  // namespace term

/*
 * Turns terminal input, which arrives as single characters, whole keys or timeouts, into key
 * events. KeyDecoder::Feed is a state machine: it follows an escape sequence across calls through
 * m_state and m_params, hands characters inside a sequence to Sequence, and gives everything
 * outside one to Plain. Both append to the caller's Output, so one call may add no event, one, or
 * two. Input must be fed in arrival order to the same decoder, with a timeout to settle a lone
 * Esc.
 */
#include "platform/term/term_keys.h"

#include "platform/ui/keys.h"

namespace term {
namespace {

using ui::InputEvent;

constexpr char32_t kEsc = 27;
constexpr char32_t kDel = 127;
constexpr char32_t kCtrlL = 12;

// Longer than any key's parameters: what runs on is not a key.
constexpr size_t kMaxSequence = 16;

// xterm's modifier parameter: 1 + (Shift 1, Alt 2, Ctrl 4).
unsigned ModifiersFromParam(unsigned m) {
  // 0 and 1 mean no modifier. For example 6 leaves bits 5, which is Shift and Ctrl. Values up to
  // 16 may carry a fourth bit, which is dropped: 9 leaves bits 8 and gives no modifier.
  if (m < 2 || m > 16) return 0;
  unsigned bits = m - 1, mods = 0;
  if (bits & 1) mods |= ui::kModShift;
  if (bits & 2) mods |= ui::kModAlt;
  if (bits & 4) mods |= ui::kModCtrl;
  return mods;
}

// The key a final letter names after "\e[" or "\eO" (xterm).
std::optional<TermKey> KeyFromLetter(char32_t c) {
  switch (c) {
    case U'A': return TermKey::kUp;
    case U'B': return TermKey::kDown;
    case U'C': return TermKey::kRight;
    case U'D': return TermKey::kLeft;
    case U'H': return TermKey::kHome;
    case U'F': return TermKey::kEnd;
    case U'P': return TermKey::kF1;
    case U'Q': return TermKey::kF2;
    case U'R': return TermKey::kF3;
    case U'S': return TermKey::kF4;
    default: return std::nullopt;
  }
}

// The key of "\e[N~" (xterm, screen and tmux, rxvt's Home and End).
std::optional<TermKey> KeyFromNumber(unsigned n) {
  switch (n) {
    case 1:
    case 7: return TermKey::kHome;
    case 2: return TermKey::kInsert;
    case 3: return TermKey::kDelete;
    case 4:
    case 8: return TermKey::kEnd;
    case 5: return TermKey::kPageUp;
    case 6: return TermKey::kPageDown;
    case 11: return TermKey::kF1;
    case 12: return TermKey::kF2;
    case 13: return TermKey::kF3;
    case 14: return TermKey::kF4;
    case 15: return TermKey::kF5;
    case 17: return TermKey::kF6;
    case 18: return TermKey::kF7;
    case 19: return TermKey::kF8;
    case 20: return TermKey::kF9;
    case 21: return TermKey::kF10;
    case 23: return TermKey::kF11;
    case 24: return TermKey::kF12;
    default: return std::nullopt;
  }
}

// "N" or "N;M" with decimal numbers; nullopt for anything else (private
// markers, more parameters).
std::optional<std::pair<unsigned, unsigned>> Params(const std::u32string& p) {
  // The defaults stand for omitted numbers: an empty string gives (0, 1), where 1 is the parameter
  // for no modifiers, and "1;5" gives (1, 5).
  unsigned values[2] = {0, 1};
  size_t count = 0, digits = 0;
  for (char32_t c : p) {
    if (c == U';') {
      if (++count > 1) return std::nullopt;
      values[count] = 0;
      digits = 0;
    } else if (c >= U'0' && c <= U'9' && digits < 4) {
      // The limit of four digits keeps each number at 9999 or below, so this cannot overflow; a
      // fifth digit rejects the whole string.
      values[count] = values[count] * 10 + static_cast<unsigned>(c - U'0');
      ++digits;
    } else {
      return std::nullopt;
    }
  }
  return std::make_pair(values[0], values[1]);
}

InputEvent FromKey(TermKey key) {
  switch (key) {
    case TermKey::kF1: return InputEvent::Key(VK_F1);
    case TermKey::kF2: return InputEvent::Key(VK_F2);
    case TermKey::kF3: return InputEvent::Key(VK_F3);
    case TermKey::kF4: return InputEvent::Key(VK_F4);
    case TermKey::kF5: return InputEvent::Key(VK_F5);
    case TermKey::kF6: return InputEvent::Key(VK_F6);
    case TermKey::kF7: return InputEvent::Key(VK_F7);
    case TermKey::kF8: return InputEvent::Key(VK_F8);
    case TermKey::kF9: return InputEvent::Key(VK_F9);
    case TermKey::kF10: return InputEvent::Key(VK_F10);
    case TermKey::kF11: return InputEvent::Key(VK_F11);
    case TermKey::kF12: return InputEvent::Key(VK_F12);
    case TermKey::kUp: return InputEvent::Key(VK_UP);
    case TermKey::kDown: return InputEvent::Key(VK_DOWN);
    case TermKey::kLeft: return InputEvent::Key(VK_LEFT);
    case TermKey::kRight: return InputEvent::Key(VK_RIGHT);
    case TermKey::kShiftUp: return InputEvent::Key(VK_UP, 0, ui::kModShift);
    case TermKey::kShiftDown: return InputEvent::Key(VK_DOWN, 0, ui::kModShift);
    case TermKey::kShiftLeft: return InputEvent::Key(VK_LEFT, 0, ui::kModShift);
    case TermKey::kShiftRight: return InputEvent::Key(VK_RIGHT, 0, ui::kModShift);
    case TermKey::kHome: return InputEvent::Key(VK_HOME);
    case TermKey::kEnd: return InputEvent::Key(VK_END);
    case TermKey::kPageUp: return InputEvent::Key(VK_PRIOR);
    case TermKey::kPageDown: return InputEvent::Key(VK_NEXT);
    case TermKey::kInsert: return InputEvent::Key(VK_INSERT);
    case TermKey::kDelete: return InputEvent::Key(VK_DELETE);
    case TermKey::kBackspace: return InputEvent::Key(VK_BACK, 8);
    case TermKey::kEnter: return InputEvent::Key(VK_RETURN, U'\r');
    case TermKey::kBackTab: return InputEvent::Key(VK_TAB, U'\t', ui::kModShift);
  }
  return InputEvent::Key(VK_PACKET);
}

InputEvent WithModifiers(InputEvent e, unsigned modifiers) {
  // Modifiers are added, not replaced, so a key that already carries Shift, such as kBackTab,
  // keeps it.
  e.modifiers |= modifiers;
  return e;
}

}  // namespace

std::optional<TermInput> KeyFromCapabilityName(std::string_view name) {
  static const struct {
    std::string_view prefix;
    TermKey key;
  } kNames[] = {{"kUP", TermKey::kUp},      {"kDN", TermKey::kDown},     {"kLFT", TermKey::kLeft},
                {"kRIT", TermKey::kRight},  {"kHOM", TermKey::kHome},    {"kEND", TermKey::kEnd},
                {"kPRV", TermKey::kPageUp}, {"kNXT", TermKey::kPageDown}, {"kIC", TermKey::kInsert},
                {"kDC", TermKey::kDelete}};
  for (const auto& n : kNames) {
    // Exactly one character must follow the prefix, so "kUP" alone finds nothing here, while
    // "kUP5" goes on with digit 5 and becomes Up with Ctrl.
    if (name.size() != n.prefix.size() + 1 || name.substr(0, n.prefix.size()) != n.prefix) continue;
    char digit = name.back();
    if (digit < '2' || digit > '8') return std::nullopt;
    return TermInput::Key(n.key, ModifiersFromParam(static_cast<unsigned>(digit - '0')));
  }
  return std::nullopt;
}

// Takes one character after the introducer. An SS3 sequence ends with that character, known or
// not; a CSI sequence gathers parameters until a character outside 0x20..0x3F ends it. Feed keeps
// Esc away from here, as it starts a new sequence.
void KeyDecoder::Sequence(char32_t c, Output* out) {
  if (m_state == State::kSs3) {
    m_state = State::kPlain;
    if (c == U'M') {
      out->events.push_back(InputEvent::Key(VK_RETURN, U'\r'));  // keypad Enter
    } else if (std::optional<TermKey> key = KeyFromLetter(c)) {
      out->events.push_back(FromKey(*key));
    }
    return;
  }
  // CSI: parameter bytes, then intermediates, then one final byte.
  if (c >= 0x20 && c <= 0x3F) {
    // Bounded: an overlong sequence keeps a '?' at its end, which no key has.
    if (m_params.size() < kMaxSequence) {
      m_params += c;
    } else {
      m_params.back() = U'?';
    }
    return;
  }
  // The state is reset before the early returns below, so a sequence that names no key still
  // leaves the decoder ready for plain input.
  m_state = State::kPlain;
  std::u32string params = std::move(m_params);
  // A moved-from string has no guaranteed content, so it is cleared to keep old parameters out of
  // the next sequence.
  m_params.clear();
  if (c < 0x40 || c > 0x7E) return;  // a control inside a sequence ends it, unread
  std::optional<std::pair<unsigned, unsigned>> p = Params(params);
  if (!p) return;
  std::optional<TermKey> key;
  if (c == U'~') {
    key = KeyFromNumber(p->first);
  } else if (c == U'Z' && params.empty()) {
    // Shift comes from FromKey here, since empty parameters add no modifiers.
    key = TermKey::kBackTab;
  } else if (p->first <= 1) {
    // Letter keys take a first number of 0 (omitted) or 1: "\e[A" and "\e[1;5A" are both Up, the
    // second with Ctrl, while "\e[2A" gives no event.
    key = KeyFromLetter(c);
  }
  if (key) out->events.push_back(WithModifiers(FromKey(*key), ModifiersFromParam(p->second)));
}

// Feed must have dealt with timeouts and Esc already: whatever is not a whole key is read as a
// character here.
void KeyDecoder::Plain(const TermInput& in, Output* out) {
  if (in.kind == TermInput::Kind::kKey) {
    out->events.push_back(WithModifiers(FromKey(in.key), in.modifiers));
    return;
  }
  char32_t c = in.ch;
  // Enter, Backspace, Tab and Ctrl-L are control codes too, so they must be tested before the
  // general Ctrl branch, which would otherwise report them as Ctrl with a letter.
  if (c == U'\r' || c == U'\n') {
    out->events.push_back(InputEvent::Key(VK_RETURN, U'\r'));
  } else if (c == kDel || c == 8) {
    out->events.push_back(InputEvent::Key(VK_BACK, 8));  // terminals send DEL or Ctrl-H for Backspace
  } else if (c == U'\t') {
    out->events.push_back(InputEvent::Key(VK_TAB, U'\t'));
  } else if (c == kCtrlL) {
    out->redraw = true;
  } else if (c >= 1 && c < 32) {
    // Code 1 maps to 'A', so 3 becomes 'C' with Ctrl; the raw control code is kept as the event's
    // character.
    out->events.push_back(InputEvent::Key(static_cast<UINT>(U'A' + c - 1), c, ui::kModCtrl));
  } else if (c == 0 || (c >= 0x80 && c < 0xA0) || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
    // NUL, C1 controls and non-characters type nothing.
  } else {
    out->events.push_back(InputEvent::Key(VirtualKeyForChar(c), c));
  }
}

void KeyDecoder::Feed(const TermInput& in, Output* out) {
  const bool isChar = in.kind == TermInput::Kind::kChar;
  switch (m_state) {
    case State::kPlain: break;
    case State::kEsc:
      // Plain is the default outcome; only the branches that continue a sequence or see another
      // Esc set a different state.
      m_state = State::kPlain;
      if (in.kind == TermInput::Kind::kTimeout) {
        out->events.push_back(InputEvent::Key(VK_ESCAPE, kEsc));
        return;
      }
      if (in.kind == TermInput::Kind::kKey) {
        // A whole key straight after Esc is that key with Alt, on top of its own modifiers.
        out->events.push_back(WithModifiers(FromKey(in.key), in.modifiers | ui::kModAlt));
        return;
      }
      if (in.ch >= U'1' && in.ch <= U'3') {
        // Esc followed by 1, 2 or 3 stands for F1 to F3; this counts on their key codes being
        // consecutive.
        out->events.push_back(InputEvent::Key(VK_F1 + static_cast<UINT>(in.ch - U'1')));
      } else if (in.ch == U'[') {
        m_state = State::kCsi;
      } else if (in.ch == U'O') {
        m_state = State::kSs3;
      } else if (in.ch == kEsc) {
        out->events.push_back(InputEvent::Key(VK_ESCAPE, kEsc));  // the first stands alone
        // The second Esc stays pending and may still open a sequence: Esc Esc [ A gives Escape,
        // then Up.
        m_state = State::kEsc;
      }
      // Any other character after Esc is Alt with it: no key of ours.
      return;
    case State::kCsi:
    case State::kSs3:
      if (isChar && in.ch != kEsc) {
        Sequence(in.ch, out);
        return;
      }
      // A timeout or a whole key cuts the sequence short: it was no key.
      m_state = State::kPlain;
      // Without this, parameters of the broken sequence would lead the next one. Leaving the
      // switch instead of returning lets the interrupting input be handled below: Esc [ 5 Esc [ A
      // gives just Up.
      m_params.clear();
      break;
  }
  // Outside a sequence a timeout has nothing to settle, and Plain would take it for a character.
  if (in.kind == TermInput::Kind::kTimeout) return;
  if (isChar && in.ch == kEsc) {
    m_state = State::kEsc;
    return;
  }
  Plain(in, out);
}

}  // namespace term

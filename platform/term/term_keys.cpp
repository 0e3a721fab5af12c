#include "platform/term/term_keys.h"

#include "platform/ui/keys.h"

namespace term {
namespace {

using ui::InputEvent;

constexpr char32_t kEsc = 27;
constexpr char32_t kDel = 127;
constexpr char32_t kCtrlL = 12;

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

}  // namespace

void KeyDecoder::Plain(const TermInput& in, Output* out) {
  if (in.kind == TermInput::Kind::kKey) {
    out->events.push_back(FromKey(in.key));
    return;
  }
  char32_t c = in.ch;
  if (c == U'\r' || c == U'\n') {
    out->events.push_back(InputEvent::Key(VK_RETURN, U'\r'));
  } else if (c == kDel || c == 8) {
    out->events.push_back(InputEvent::Key(VK_BACK, 8));  // terminals send DEL or Ctrl-H for Backspace
  } else if (c == U'\t') {
    out->events.push_back(InputEvent::Key(VK_TAB, U'\t'));
  } else if (c == kCtrlL) {
    out->redraw = true;
  } else if (c >= 1 && c < 32) {
    out->events.push_back(InputEvent::Key(static_cast<UINT>(U'A' + c - 1), c, ui::kModCtrl));
  } else if (c == 0 || (c >= 0x80 && c < 0xA0) || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
    // NUL, C1 controls and non-characters type nothing.
  } else {
    out->events.push_back(InputEvent::Key(VirtualKeyForChar(c), c));
  }
}

void KeyDecoder::Feed(const TermInput& in, Output* out) {
  if (m_escPending) {
    m_escPending = false;
    if (in.kind == TermInput::Kind::kChar && in.ch >= U'1' && in.ch <= U'3') {
      out->events.push_back(InputEvent::Key(VK_F1 + static_cast<UINT>(in.ch - U'1')));
      return;
    }
    out->events.push_back(InputEvent::Key(VK_ESCAPE, kEsc));
    if (in.kind == TermInput::Kind::kTimeout) return;
  }
  if (in.kind == TermInput::Kind::kTimeout) return;
  if (in.kind == TermInput::Kind::kChar && in.ch == kEsc) {
    m_escPending = true;
    return;
  }
  Plain(in, out);
}

}  // namespace term

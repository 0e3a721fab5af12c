// Virtual-key codes and the rule that turns a typed character into one, shared
// by every device so that a key means the same whatever produced it.
#pragma once

#include "platform/core/types.h"

constexpr UINT VK_LBUTTON = 0x01;
constexpr UINT VK_BACK = 0x08;
constexpr UINT VK_TAB = 0x09;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_SHIFT = 0x10;
constexpr UINT VK_CONTROL = 0x11;
constexpr UINT VK_MENU = 0x12;
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_SPACE = 0x20;
constexpr UINT VK_PRIOR = 0x21;
constexpr UINT VK_NEXT = 0x22;
constexpr UINT VK_END = 0x23;
constexpr UINT VK_HOME = 0x24;
constexpr UINT VK_LEFT = 0x25;
constexpr UINT VK_UP = 0x26;
constexpr UINT VK_RIGHT = 0x27;
constexpr UINT VK_DOWN = 0x28;
constexpr UINT VK_INSERT = 0x2D;
constexpr UINT VK_DELETE = 0x2E;
constexpr UINT VK_F1 = 0x70;  // left soft key
constexpr UINT VK_F2 = 0x71;  // right soft key
constexpr UINT VK_F3 = 0x72;  // Talk key
constexpr UINT VK_F4 = 0x73;
constexpr UINT VK_F5 = 0x74;
constexpr UINT VK_F6 = 0x75;
constexpr UINT VK_F7 = 0x76;
constexpr UINT VK_F8 = 0x77;
constexpr UINT VK_F9 = 0x78;
constexpr UINT VK_F10 = 0x79;
constexpr UINT VK_F11 = 0x7A;
constexpr UINT VK_F12 = 0x7B;
constexpr UINT VK_MULTIPLY = 0x6A;  // '*' on a keypad
constexpr UINT VK_OEM_3 = 0xC0;     // '#' on a keypad stands here too
constexpr UINT VK_PACKET = 0xE7;    // any other typed character

// The key code of a typed character: letters give their upper case letter,
// digits themselves, and the control characters their keys; '*' and '#' the
// keypad's keys; everything else VK_PACKET.
constexpr UINT VirtualKeyForChar(char32_t ch) {
  if (ch >= U'a' && ch <= U'z') return static_cast<UINT>(ch - U'a' + U'A');
  if ((ch >= U'A' && ch <= U'Z') || (ch >= U'0' && ch <= U'9')) return static_cast<UINT>(ch);
  switch (ch) {
    case U' ': return VK_SPACE;
    case U'\r':
    case U'\n': return VK_RETURN;
    case U'\t': return VK_TAB;
    case 8: return VK_BACK;
    case 27: return VK_ESCAPE;
    case U'*': return VK_MULTIPLY;
    case U'#': return VK_OEM_3;
    default: return VK_PACKET;
  }
}

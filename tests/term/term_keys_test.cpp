#include "platform/term/term_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/keys.h"

namespace {

using term::KeyDecoder;
using term::TermInput;
using term::TermKey;
using ui::InputEvent;

std::string Show(const InputEvent& e) {
  return "vk=" + std::to_string(e.vk) + " ch=" + std::to_string(static_cast<unsigned>(e.ch)) +
         " mod=" + std::to_string(e.modifiers);
}

std::vector<std::string> Decode(const std::vector<TermInput>& inputs, bool* redraw = nullptr) {
  KeyDecoder d;
  KeyDecoder::Output out;
  for (const TermInput& in : inputs) d.Feed(in, &out);
  EXPECT_FALSE(d.Pending());
  if (redraw) *redraw = out.redraw;
  std::vector<std::string> shown;
  for (const InputEvent& e : out.events) shown.push_back(Show(e));
  return shown;
}

std::vector<std::string> Expect(std::initializer_list<InputEvent> events) {
  std::vector<std::string> shown;
  for (const InputEvent& e : events) shown.push_back(Show(e));
  return shown;
}

TermInput C(char32_t c) { return TermInput::Char(c); }
TermInput K(TermKey k) { return TermInput::Key(k); }
const TermInput kWait = TermInput::Timeout();

TEST(KeyDecoderTest, MapsTerminalInputToPhoneKeys) {
  struct Case {
    const char* what;
    std::vector<TermInput> in;
    std::vector<std::string> out;
  } cases[] = {
      {"soft keys and Talk",
       {K(TermKey::kF1), K(TermKey::kF2), K(TermKey::kF3)},
       Expect({InputEvent::Key(VK_F1), InputEvent::Key(VK_F2), InputEvent::Key(VK_F3)})},
      {"Alt+1..3 act as F1..F3",
       {C(27), C('1'), C(27), C('2'), C(27), C('3')},
       Expect({InputEvent::Key(VK_F1), InputEvent::Key(VK_F2), InputEvent::Key(VK_F3)})},
      {"Esc alone after the moment is Back", {C(27), kWait}, Expect({InputEvent::Key(VK_ESCAPE, 27)})},
      {"Esc then another digit", {C(27), C('4')}, Expect({InputEvent::Key(VK_ESCAPE, 27), InputEvent::Key('4', '4')})},
      {"Esc then a named key",
       {C(27), K(TermKey::kUp)},
       Expect({InputEvent::Key(VK_ESCAPE, 27), InputEvent::Key(VK_UP)})},
      {"Esc Esc then the moment",
       {C(27), C(27), kWait},
       Expect({InputEvent::Key(VK_ESCAPE, 27), InputEvent::Key(VK_ESCAPE, 27)})},
      {"a digit later is a digit",
       {C(27), kWait, C('1')},
       Expect({InputEvent::Key(VK_ESCAPE, 27), InputEvent::Key('1', '1')})},
      {"timeout with nothing pending", {kWait}, {}},
      {"Backspace in all its forms",
       {C(127), C(8), K(TermKey::kBackspace)},
       Expect({InputEvent::Key(VK_BACK, 8), InputEvent::Key(VK_BACK, 8), InputEvent::Key(VK_BACK, 8)})},
      {"Enter in all its forms",
       {C('\r'), C('\n'), K(TermKey::kEnter)},
       Expect({InputEvent::Key(VK_RETURN, '\r'), InputEvent::Key(VK_RETURN, '\r'), InputEvent::Key(VK_RETURN, '\r')})},
      {"Tab and Shift+Tab",
       {C('\t'), K(TermKey::kBackTab)},
       Expect({InputEvent::Key(VK_TAB, '\t'), InputEvent::Key(VK_TAB, '\t', ui::kModShift)})},
      {"letters as their upper-case key code",
       {C('w'), C('W'), C('z')},
       Expect({InputEvent::Key('W', 'w'), InputEvent::Key('W', 'W'), InputEvent::Key('Z', 'z')})},
      {"digits, blank and keypad symbols",
       {C('0'), C('9'), C(' '), C('*'), C('#')},
       Expect({InputEvent::Key('0', '0'), InputEvent::Key('9', '9'), InputEvent::Key(VK_SPACE, ' '),
               InputEvent::Key(VK_MULTIPLY, '*'), InputEvent::Key(VK_OEM_3, '#')})},
      {"other characters type themselves",
       {C(U'\u00e9'), C(U'\u4e2d'), C(U'\U0001F600')},
       Expect({InputEvent::Key(VK_PACKET, U'\u00e9'), InputEvent::Key(VK_PACKET, U'\u4e2d'),
               InputEvent::Key(VK_PACKET, U'\U0001F600')})},
      {"arrows and paging",
       {K(TermKey::kUp), K(TermKey::kDown), K(TermKey::kLeft), K(TermKey::kRight), K(TermKey::kPageUp),
        K(TermKey::kPageDown), K(TermKey::kHome), K(TermKey::kEnd), K(TermKey::kDelete)},
       Expect({InputEvent::Key(VK_UP), InputEvent::Key(VK_DOWN), InputEvent::Key(VK_LEFT), InputEvent::Key(VK_RIGHT),
               InputEvent::Key(VK_PRIOR), InputEvent::Key(VK_NEXT), InputEvent::Key(VK_HOME), InputEvent::Key(VK_END),
               InputEvent::Key(VK_DELETE)})},
      {"shifted arrows",
       {K(TermKey::kShiftUp), K(TermKey::kShiftRight)},
       Expect({InputEvent::Key(VK_UP, 0, ui::kModShift), InputEvent::Key(VK_RIGHT, 0, ui::kModShift)})},
      {"Ctrl+letter",
       {C(1), C(26)},
       Expect({InputEvent::Key('A', 1, ui::kModCtrl), InputEvent::Key('Z', 26, ui::kModCtrl)})},
      {"NUL, C1 controls and surrogates type nothing", {C(0), C(0x85), C(0xD800), C(0x110000)}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.in), c.out) << c.what;
}

TEST(KeyDecoderTest, CtrlLRedrawsInsteadOfTyping) {
  bool redraw = false;
  EXPECT_TRUE(Decode({C(12)}, &redraw).empty());
  EXPECT_TRUE(redraw);
  EXPECT_EQ(Decode({C('a')}, &redraw), Expect({InputEvent::Key('A', 'a')}));
  EXPECT_FALSE(redraw);
}

TEST(KeyDecoderTest, EscWaitsForTheNextInput) {
  KeyDecoder d;
  KeyDecoder::Output out;
  d.Feed(C(27), &out);
  EXPECT_TRUE(d.Pending());
  EXPECT_TRUE(out.events.empty());
  d.Feed(kWait, &out);
  EXPECT_FALSE(d.Pending());
  ASSERT_EQ(out.events.size(), 1u);
  EXPECT_EQ(out.events[0].vk, VK_ESCAPE);
}

}  // namespace

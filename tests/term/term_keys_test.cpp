/*
 * Feeds terminal input to the key decoder and compares the events that come out. Decode runs a
 * whole input list through a fresh decoder and turns the events into text, and Expect does the
 * same for the wanted events, so both sides compare as lists of strings. The inputs are
 * characters, named keys and timeouts; a timeout settles an Esc that could still be the start of
 * something longer. Raw escape sequences go in one byte at a time.
 */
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

// Carries the key code, the character and the modifiers, which are the parts the tests compare;
// the event's type does not appear in it.
std::string Show(const InputEvent& e) {
  return "vk=" + std::to_string(e.vk) + " ch=" + std::to_string(static_cast<unsigned>(e.ch)) +
         " mod=" + std::to_string(e.modifiers);
}

// The input must leave the decoder settled, or the Pending check fails: a list ending in a lone
// Esc needs kWait after it. Events from all the inputs gather in one Output, in order. When redraw
// is given it is overwritten, not combined with its earlier value.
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
// Stands for the moment passing without input. After C(27) it turns the waiting Esc into Back;
// with nothing waiting it yields no event.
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
      {"Alt with another character is no key of ours", {C(27), C('4'), C(27), C('x'), C('a')},
       Expect({InputEvent::Key('A', 'a')})},
      {"Esc then a named key is Alt with it",
       {C(27), K(TermKey::kUp)},
       Expect({InputEvent::Key(VK_UP, 0, ui::kModAlt)})},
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
  // Whole lists are compared, so an extra event fails a case as surely as a missing one. In the
  // Alt row, Esc 4 and Esc x must vanish and leave only the 'a' typed after them.
  for (const Case& c : cases) EXPECT_EQ(Decode(c.in), c.out) << c.what;
}

std::vector<TermInput> Bytes(std::string_view raw) {
  std::vector<TermInput> in;
  // Without the cast, a byte above 0x7F would be negative where char is signed and would widen to
  // a huge char32_t.
  for (char c : raw) in.push_back(C(static_cast<unsigned char>(c)));
  return in;
}

// Escape sequences the terminal library passed through as they came: tmux and
// screen send "\033[1~" and "\033[4~" for Home and End where xterm's description
// expects "\033OH" and "\033OF".
TEST(KeyDecoderTest, RawEscapeSequencesOfXtermAndTmux) {
  const UINT kShift = ui::kModShift, kCtrl = ui::kModCtrl, kAlt = ui::kModAlt;
  struct {
    const char* raw;
    UINT vk;
    // The second number of a sequence is one more than the sum of Shift 1, Alt 2 and Ctrl 4. In
    // "\033[1;6F", 6 - 1 = 5, which is Shift and Ctrl; in "\033[4;3~", 3 - 1 = 2, which is Alt.
    unsigned mods;
  } keys[] = {
      {"\033[A", VK_UP, 0},      {"\033[B", VK_DOWN, 0},      {"\033[C", VK_RIGHT, 0},     {"\033[D", VK_LEFT, 0},
      {"\033OA", VK_UP, 0},      {"\033OD", VK_LEFT, 0},      {"\033[H", VK_HOME, 0},      {"\033[F", VK_END, 0},
      {"\033OH", VK_HOME, 0},    {"\033OF", VK_END, 0},       {"\033[1~", VK_HOME, 0},     {"\033[4~", VK_END, 0},
      {"\033[7~", VK_HOME, 0},   {"\033[8~", VK_END, 0},      {"\033[2~", VK_INSERT, 0},   {"\033[3~", VK_DELETE, 0},
      {"\033[5~", VK_PRIOR, 0},  {"\033[6~", VK_NEXT, 0},     {"\033OP", VK_F1, 0},        {"\033OS", VK_F4, 0},
      {"\033[11~", VK_F1, 0},    {"\033[12~", VK_F2, 0},      {"\033[13~", VK_F3, 0},      {"\033[15~", VK_F5, 0},
      {"\033[17~", VK_F6, 0},    {"\033[21~", VK_F10, 0},     {"\033[23~", VK_F11, 0},     {"\033[24~", VK_F12, 0},
      {"\033[1;5C", VK_RIGHT, kCtrl}, {"\033[1;2A", VK_UP, kShift}, {"\033[1;3H", VK_HOME, kAlt},
      {"\033[1;6F", VK_END, kShift | kCtrl}, {"\033[3;5~", VK_DELETE, kCtrl}, {"\033[5;2~", VK_PRIOR, kShift},
      {"\033[1;2P", VK_F1, kShift}, {"\033[15;5~", VK_F5, kCtrl}, {"\033[4;3~", VK_END, kAlt},
  };
  for (const auto& k : keys) {
    // Each key, then a letter: nothing of the sequence leaks into the text.
    std::vector<TermInput> in = Bytes(k.raw);
    in.push_back(C('q'));
    // The message starts after the Esc, since printing that byte would make the terminal act on
    // the sequence.
    EXPECT_EQ(Decode(in), Expect({InputEvent::Key(k.vk, 0, k.mods), InputEvent::Key('Q', 'q')})) << k.raw + 1;
  }
  EXPECT_EQ(Decode(Bytes("\033[Z")), Expect({InputEvent::Key(VK_TAB, '\t', ui::kModShift)}));
  EXPECT_EQ(Decode(Bytes("\033OM")), Expect({InputEvent::Key(VK_RETURN, '\r')}));

  // Complete sequences that name no key are dropped whole.
  for (const char* raw : {"\033[99~", "\033[200~", "\033[1;5X", "\033[?25h", "\033[<0;3;4M", "\033Oz", "\033x", "\033[1;2;3A",
                          "\033[1234567890123456789~"}) {
    std::vector<TermInput> in = Bytes(raw);
    // The letter shows where the decoder thinks the sequence ended: stopping too early would type
    // leftovers before the 'q', and stopping too late would swallow it.
    in.push_back(C('q'));
    EXPECT_EQ(Decode(in), Expect({InputEvent::Key('Q', 'q')})) << raw + 1;
  }
  // A sequence cut short by the moment passing, or by a key, is dropped too.
  EXPECT_EQ(Decode({C(27), C('['), C('4'), kWait, C('q')}), Expect({InputEvent::Key('Q', 'q')}));
  // No kWait is needed here: the named key itself ends the unfinished sequence, comes through as
  // plain F2 without Alt, and leaves nothing pending.
  EXPECT_EQ(Decode({C(27), C('['), K(TermKey::kF2)}), Expect({InputEvent::Key(VK_F2)}));
  // An Esc inside a sequence starts over.
  EXPECT_EQ(Decode({C(27), C('['), C(27), C('1')}), Expect({InputEvent::Key(VK_F1)}));
}

TEST(KeyDecoderTest, KeysWithModifiersKnownByCapabilityName) {
  struct {
    // The digit that ends the name is the same modifier number as in the raw sequences: kRIT7
    // gives 7 - 1 = 6, Alt and Ctrl together.
    const char* name;
    TermKey key;
    unsigned mods;
  } cases[] = {{"kEND5", TermKey::kEnd, ui::kModCtrl},         {"kUP2", TermKey::kUp, ui::kModShift},
               {"kHOM3", TermKey::kHome, ui::kModAlt},          {"kDC6", TermKey::kDelete, ui::kModShift | ui::kModCtrl},
               {"kNXT5", TermKey::kPageDown, ui::kModCtrl},     {"kIC5", TermKey::kInsert, ui::kModCtrl},
               {"kRIT7", TermKey::kRight, ui::kModAlt | ui::kModCtrl}};
  for (const auto& c : cases) {
    std::optional<TermInput> in = term::KeyFromCapabilityName(c.name);
    ASSERT_TRUE(in.has_value()) << c.name;
    EXPECT_EQ(in->key, c.key) << c.name;
    EXPECT_EQ(in->modifiers, c.mods) << c.name;
  }
  // Refused in turn: no digit, a digit out of range, an unknown key, a name of another form, an
  // empty name and two digits.
  for (const char* name : {"kEND", "kEND9", "kFND5", "KEY_END", "", "kUP55"}) {
    EXPECT_FALSE(term::KeyFromCapabilityName(name).has_value()) << name;
  }
}

TEST(KeyDecoderTest, CtrlLRedrawsInsteadOfTyping) {
  bool redraw = false;
  EXPECT_TRUE(Decode({C(12)}, &redraw).empty());
  EXPECT_TRUE(redraw);
  // Each Decode call starts with a new decoder and a new Output, so the redraw asked for above
  // does not carry over and the flag is written back to false.
  EXPECT_EQ(Decode({C('a')}, &redraw), Expect({InputEvent::Key('A', 'a')}));
  EXPECT_FALSE(redraw);
}

// Feeds the decoder directly, because Decode looks at Pending only after the last input and could
// not show the state between the Esc and the timeout. The same Output serves both calls, so its
// size of 1 counts the events of both.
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

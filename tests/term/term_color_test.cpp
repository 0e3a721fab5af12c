/*
 * Checks how a terminal's traits pick a colour mode and how an RGB colour becomes a number in that
 * mode. The traits are filled in by hand, so no terminal has to be opened. Tables of cases run
 * through one loop each, and a failure prints the row's input.
 */
#include "platform/term/term_color.h"

#include <gtest/gtest.h>

namespace {

using term::ColorMode;
using term::TerminalTraits;

TEST(ColorModeTest, ChoosesFromTheTerminalAndNoColor) {
  struct Case {
    // A non-empty value wins over everything, even 1 << 24 colours with rgb set. Next, either rgb
    // or 1 << 24 colours gives true colour, and below that the count decides: 256, 16 and 8 have
    // modes of their own, while 2 is monochrome.
    const char* noColor;
    bool hasColors;
    int colors;
    bool rgb;
    ColorMode expected;
  } cases[] = {
      {nullptr, true, 256, false, ColorMode::kPalette256},
      {nullptr, true, 1 << 24, false, ColorMode::kTrueColor},
      {nullptr, true, 256, true, ColorMode::kTrueColor},
      {nullptr, true, 16, false, ColorMode::kAnsi16},
      {nullptr, true, 8, false, ColorMode::kAnsi8},
      {nullptr, false, 0, false, ColorMode::kMonochrome},
      {nullptr, true, 2, false, ColorMode::kMonochrome},
      {"1", true, 256, false, ColorMode::kMonochrome},
      {"1", true, 1 << 24, true, ColorMode::kMonochrome},
      {"", true, 256, false, ColorMode::kPalette256},  // an empty NO_COLOR does not count
  };
  for (const Case& c : cases) {
    TerminalTraits t{c.noColor, c.hasColors, c.colors, c.rgb};
    EXPECT_EQ(term::ChooseColorMode(t), c.expected)
        << (c.noColor ? c.noColor : "unset") << " " << c.hasColors << " " << c.colors << " " << c.rgb;
  }
}

TEST(ColorModeTest, ColorTermNamesTrueColor) {
  EXPECT_TRUE(term::ColorTermWantsTrueColor("truecolor"));
  EXPECT_TRUE(term::ColorTermWantsTrueColor("24bit"));
  EXPECT_TRUE(term::ColorTermWantsTrueColor("TrueColor"));
  EXPECT_FALSE(term::ColorTermWantsTrueColor(nullptr));
  EXPECT_FALSE(term::ColorTermWantsTrueColor(""));
  EXPECT_FALSE(term::ColorTermWantsTrueColor("256color"));
}

TEST(ColorNumberTest, NearestOfThePalettes) {
  struct Case {
    // In the 256-colour palette the cube is 16 + 36r + 6g + b over the levels 0, 95, 135, 175,
    // 215, 255: RGB(95, 135, 175) has indexes 1, 2, 3, so 16 + 36 + 12 + 3 = 67. The grey ramp is
    // 232 + i for level 8 + 10i: 192 is nearest to 188, i = 18, hence 250.
    COLORREF rgb;
    int n256;
    int ansi8;
    int ansi16;
  } cases[] = {
      {RGB(0, 0, 0), 16, 0, 0},        {RGB(255, 255, 255), 231, 7, 15},
      {RGB(206, 207, 255), 189, 7, 7},  // the list's shaded rows
      {RGB(0, 0, 128), 18, 4, 4},       // selection
      {RGB(192, 192, 192), 250, 7, 7},  // button face: the grey ramp is nearer than the cube
      {RGB(128, 128, 128), 244, 3, 8},  // no grey among 8: the nearest is dark yellow
      {RGB(255, 0, 0), 196, 1, 9},     {RGB(95, 135, 175), 67, 6, 8},  // exactly a cube colour
      {RGB(8, 8, 8), 232, 0, 0},       {RGB(238, 238, 238), 255, 7, 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(term::Nearest256(c.rgb), c.n256) << std::hex << c.rgb;
    EXPECT_EQ(term::NearestAnsi(c.rgb, 8), c.ansi8) << std::hex << c.rgb;
    EXPECT_EQ(term::NearestAnsi(c.rgb, 16), c.ansi16) << std::hex << c.rgb;
  }
  // A COLORREF keeps red in its low byte, so this one is 0x563412; the true-colour number has red
  // on top. Monochrome has no number and answers -1.
  EXPECT_EQ(term::ColorNumber(ColorMode::kTrueColor, RGB(0x12, 0x34, 0x56)), 0x123456);
  EXPECT_EQ(term::ColorNumber(ColorMode::kPalette256, RGB(206, 207, 255)), 189);
  EXPECT_EQ(term::ColorNumber(ColorMode::kMonochrome, RGB(206, 207, 255)), -1);
}

TEST(ColorNumberTest, MonochromeReversesLightOnDark) {
  EXPECT_TRUE(term::ReverseInMonochrome(RGB(255, 255, 255), RGB(0, 0, 128)));  // selection
  EXPECT_FALSE(term::ReverseInMonochrome(RGB(0, 0, 0), RGB(255, 255, 255)));   // window
  EXPECT_FALSE(term::ReverseInMonochrome(RGB(0, 0, 0), RGB(206, 207, 255)));   // shaded row
  EXPECT_FALSE(term::ReverseInMonochrome(RGB(0, 0, 0), RGB(192, 192, 192)));   // button face
}

}  // namespace

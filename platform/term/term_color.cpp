/*
 * Picks a colour mode from the terminal's traits, then turns an RGB value into the colour number
 * for that mode. ColorNumber dispatches on the mode: the palette modes look for the smallest
 * squared RGB distance, true colour packs the three channels, and monochrome yields -1. Nothing is
 * kept between calls.
 */
#include "platform/term/term_color.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

namespace term {
namespace {

constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

int Dist2(int r1, int g1, int b1, int r2, int g2, int b2) {
  return (r1 - r2) * (r1 - r2) + (g1 - g2) * (g1 - g2) + (b1 - b2) * (b1 - b2);
}

int NearestLevel(int v) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    // The strict comparison keeps the lower level on a tie: 115 is 20 away from both 95 and 135
    // and gets 95.
    if (std::abs(kCubeLevels[i] - v) < std::abs(kCubeLevels[best] - v)) best = i;
  }
  return best;
}

int Luma(COLORREF c) { return 299 * GetRValue(c) + 587 * GetGValue(c) + 114 * GetBValue(c); }

}  // namespace

ColorMode ChooseColorMode(const TerminalTraits& t) {
  // An empty NO_COLOR does not count. This test and the next come first, so they win even over an
  // RGB capability.
  if (t.noColor && *t.noColor) return ColorMode::kMonochrome;
  if (!t.hasColors || t.colors < 8) return ColorMode::kMonochrome;
  if (t.rgb || t.colors >= (1 << 24)) return ColorMode::kTrueColor;
  if (t.colors >= 256) return ColorMode::kPalette256;
  return t.colors >= 16 ? ColorMode::kAnsi16 : ColorMode::kAnsi8;
}

bool ColorTermWantsTrueColor(const char* colorTerm) {
  return colorTerm && (strcasecmp(colorTerm, "truecolor") == 0 || strcasecmp(colorTerm, "24bit") == 0);
}

int Nearest256(COLORREF rgb) {
  int r = GetRValue(rgb), g = GetGValue(rgb), b = GetBValue(rgb);
  int ri = NearestLevel(r), gi = NearestLevel(g), bi = NearestLevel(b);
  int cube = 16 + 36 * ri + 6 * gi + bi;
  int cubeDist = Dist2(r, g, b, kCubeLevels[ri], kCubeLevels[gi], kCubeLevels[bi]);
  // Grey ramp 232..255 is 8, 18, ... 238.
  int avg = (r + g + b) / 3;
  // Adding 5 rounds to the nearest grey. For (128,128,128) this is 125 / 10 = 12, so grey is 128
  // at distance 0; the cube's best, (135,135,135), is at distance 147, and the result is 232 + 12
  // = 244.
  int gi2 = avg < 8 ? 0 : (avg > 238 ? 23 : (avg - 8 + 5) / 10);
  int grey = 8 + 10 * gi2;
  int greyDist = Dist2(r, g, b, grey, grey, grey);
  return greyDist < cubeDist ? 232 + gi2 : cube;
}

int NearestAnsi(COLORREF rgb, int count) {
  static constexpr int kPalette[16][3] = {
      {0, 0, 0},     {205, 0, 0},     {0, 205, 0},     {205, 205, 0},   {0, 0, 238}, {205, 0, 205},
      {0, 205, 205}, {229, 229, 229}, {127, 127, 127}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
      {92, 92, 255}, {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
  };
  int r = GetRValue(rgb), g = GetGValue(rgb), b = GetBValue(rgb);
  int best = 0;
  int bestDist = 1 << 30;
  for (int i = 0; i < (count >= 16 ? 16 : 8); ++i) {
    int d = Dist2(r, g, b, kPalette[i][0], kPalette[i][1], kPalette[i][2]);
    // Equally near entries resolve to the lowest index.
    if (d < bestDist) best = i, bestDist = d;
  }
  return best;
}

int ColorNumber(ColorMode mode, COLORREF rgb) {
  switch (mode) {
    case ColorMode::kMonochrome: return -1;
    case ColorMode::kAnsi8: return NearestAnsi(rgb, 8);
    case ColorMode::kAnsi16: return NearestAnsi(rgb, 16);
    case ColorMode::kPalette256: return Nearest256(rgb);
    case ColorMode::kTrueColor: return (GetRValue(rgb) << 16) | (GetGValue(rgb) << 8) | GetBValue(rgb);
  }
  return -1;
}

// Equal brightness is not reversed.
bool ReverseInMonochrome(COLORREF fg, COLORREF bg) { return Luma(bg) < Luma(fg); }

}  // namespace term

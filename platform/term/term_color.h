// Choosing how colours reach the terminal, and the nearest palette colour of
// an RGB value. Pure, so the choices are tested without a terminal.
#pragma once

#include "platform/ui/wintypes.h"

namespace term {

enum class ColorMode {
  kMonochrome,  // NO_COLOR, or a terminal without colours: selection in reverse video
  kAnsi8,       // the 8 basic colours
  kAnsi16,      // and their bright variants
  kPalette256,  // the xterm 256-colour palette
  kTrueColor,   // direct RGB
};

struct TerminalTraits {
  const char* noColor = nullptr;  // $NO_COLOR
  bool hasColors = false;
  int colors = 0;    // colours the terminal description offers
  bool rgb = false;  // its RGB capability: colour numbers are RGB values
};

ColorMode ChooseColorMode(const TerminalTraits& traits);

// $COLORTERM says the terminal takes 24-bit colour even where its description does not.
bool ColorTermWantsTrueColor(const char* colorTerm);

// The colour number that shows rgb in mode (for kTrueColor 0xRRGGBB; for
// kMonochrome -1, the terminal's default).
int ColorNumber(ColorMode mode, COLORREF rgb);

// Palette 16..255: the 6x6x6 cube and the grey ramp (0..15 vary with the
// terminal's theme, so they are never chosen).
int Nearest256(COLORREF rgb);
// 0..7, or 0..15 with bright ones, by the usual xterm values.
int NearestAnsi(COLORREF rgb, int count);

// Without colours, cells drawn light on dark (the selection) are shown in
// reverse video so they still stand out.
bool ReverseInMonochrome(COLORREF fg, COLORREF bg);

}  // namespace term

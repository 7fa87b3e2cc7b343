#pragma once
// Draws the program's 80x25 cell model as an SVG picture, the way a PC colour screen
// shows it: the sixteen text colours, blinking foregrounds, the code page 437 glyphs,
// and the hardware cursor.
#include <string>

#include "platform/terminal/screenmodel.h"

namespace slop {

// Pixels of one cell in the picture.
constexpr int kSvgCellWidth = 10;
constexpr int kSvgCellHeight = 20;

// The colour of PC colour number 0..15 as "#rrggbb" (0 black, 1 blue, ... 15 white).
const char* PcColour(int colour);

// The whole picture. `title` becomes the picture's accessible title.
// Backgrounds come from bits 4..6 of each attribute, foregrounds from bits 0..3, and
// bit 7 makes the foreground blink (the background never turns bright). Box-drawing
// and block characters are drawn as shapes so that lines and letters join from cell
// to cell whatever font the viewer has; every other glyph is text in a monospace font.
std::string ScreenToSvg(const ScreenModel& screen, const std::string& title);

}  // namespace slop

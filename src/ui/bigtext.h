#pragma once
// The two block-letter fonts.
#include <string>

#include "ui/kit.h"

namespace slop {

// Small block font: 4x5 cells a glyph.
void BlockGlyph(Kit& k, const std::string& ch, int row, int col, int attr);
void BlockText(Kit& k, const std::string& text, int row, int col, int attr);
// Large digit font: 7x5 cells a digit, the point 2 cells on the bottom row.
void BigDigits(Kit& k, const std::string& text, int row, int col, int attr);

}  // namespace slop

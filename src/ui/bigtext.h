#pragma once
// Block-letter fonts and the race display panels built from block characters.
#include <string>

#include "ui/kit.h"

namespace slop {

// Small block font: 4x5 cells a glyph.
void BlockGlyph(Kit& k, const std::string& ch, int row, int col, int attr);
void BlockText(Kit& k, const std::string& text, int row, int col, int attr);
// Large digit font: 7x5 cells a digit, the point 2 cells on the bottom row.
void BigDigits(Kit& k, const std::string& text, int row, int col, int attr);

// Race display panels.
void BlueLabel(Kit& k, int attr);
void GoldLabel(Kit& k, int attr);
void CheckeredFlag(Kit& k, int col);
void MphLabel(Kit& k, int row, int col, int attr);
void TieBanner(Kit& k);
void GoSign(Kit& k);
void WaitSign(Kit& k);
void BlueWinsBanner(Kit& k);
void GoldWinsBanner(Kit& k);
// Full-screen announcement page; waits for a fresh key and leaves the page shown.
void PlacePage(Kit& k, const std::string& line1, const std::string& line2, const std::string& line3,
               const std::string& line4, const std::string& line5, int attr);

}  // namespace slop

#pragma once
// Block pictures for the font and panel tests: one ASCII letter a CP437 code, so a
// glyph or a panel can be written down as a literal and compared cell by cell.
//   '#' 219 full block   '_' 220 lower half   '^' 223 upper half
//   '[' 221 left half    ']' 222 right half   '*' 42  ' ' 32 blank
// The tests fill the screen with '.' first, so '.' in a picture is a cell that was
// not written.
#include <string>
#include <vector>

#include "ui/kit.h"

namespace slop::test {

inline char PictureChar(std::uint8_t code) {
  switch (code) {
    case 219: return '#';
    case 220: return '_';
    case 223: return '^';
    case 221: return '[';
    case 222: return ']';
    default: return code >= 32 && code < 127 ? static_cast<char>(code) : '?';
  }
}

// Rows top..bottom, columns left..right of the screen as a picture.
inline std::vector<std::string> Picture(const Kit& k, int top, int left, int bottom, int right) {
  std::vector<std::string> rows;
  for (int r = top; r <= bottom; ++r) {
    std::string s;
    for (int c = left; c <= right; ++c) s += PictureChar(k.screen.at(r, c).ch);
    rows.push_back(s);
  }
  return rows;
}

// Every cell becomes an unwritten '.' in attribute 7.
inline void MarkScreen(Kit& k) {
  for (auto& cell : k.screen.cells) cell = ScreenCell{'.', 7};
}

// Cells outside the rectangle that are no longer unwritten '.' in 7.
inline int TouchedOutside(const Kit& k, int top, int left, int bottom, int right) {
  int n = 0;
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c) {
      if (r >= top && r <= bottom && c >= left && c <= right) continue;
      if (!(k.screen.at(r, c) == ScreenCell{'.', 7})) ++n;
    }
  return n;
}

}  // namespace slop::test

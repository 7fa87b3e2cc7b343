// The race display panels: fixed pictures of block characters for the heat screen
// and the announcements around a race.
#include "ui/panels.h"

#include <cstdint>
#include <initializer_list>

#include "ui/bigtext.h"

namespace slop {

namespace {

// A run of one CP437 code repeated `count` times.
struct Run {
  std::uint8_t code;
  int count;
};

// One row of a panel: every cell of the runs, blanks included, in attr.
void Put(Kit& k, int row, int col, int attr, std::initializer_list<Run> runs) {
  std::string cells;
  for (const Run& r : runs) cells.append(static_cast<std::size_t>(r.count), static_cast<char>(r.code));
  FastPrint(k, cells, row, col, attr);
}

}  // namespace

// clang-format off
// The word BLUE over the left half.
void BlueLabel(Kit& k, int attr) {
  Put(k, 3, 5, attr, {{219, 6}, {220, 1}, {32, 2}, {219, 2}, {32, 6}, {219, 2}, {32, 4}, {219, 2}, {32, 2}, {219, 6}});
  Put(k, 4, 5, attr, {{219, 2}, {32, 3}, {219, 2}, {32, 2}, {219, 2}, {32, 6}, {219, 2}, {32, 4}, {219, 2}, {32, 2}, {219, 2}, {32, 4}});
  Put(k, 5, 5, attr, {{219, 6}, {221, 1}, {32, 2}, {219, 2}, {32, 6}, {219, 2}, {32, 4}, {219, 2}, {32, 2}, {219, 5}, {32, 1}});
  Put(k, 6, 5, attr, {{219, 2}, {32, 3}, {219, 2}, {32, 2}, {219, 2}, {32, 6}, {219, 2}, {220, 1}, {32, 2}, {220, 1}, {219, 2}, {32, 2}, {219, 2}, {32, 4}});
  Put(k, 7, 5, attr, {{219, 6}, {223, 1}, {32, 2}, {219, 6}, {32, 2}, {223, 1}, {219, 6}, {223, 1}, {32, 2}, {219, 6}});
}

// The word GOLD over the right half.
void GoldLabel(Kit& k, int attr) {
  Put(k, 3, 44, attr, {{220, 1}, {219, 5}, {220, 1}, {32, 2}, {220, 1}, {219, 5}, {220, 1}, {32, 2}, {219, 2}, {32, 6}, {219, 6}, {220, 1}});
  Put(k, 4, 44, attr, {{219, 2}, {223, 1}, {32, 2}, {223, 2}, {32, 2}, {219, 2}, {223, 1}, {32, 1}, {223, 1}, {219, 2}, {32, 2}, {219, 2}, {32, 6}, {219, 2}, {32, 2}, {223, 1}, {219, 2}});
  Put(k, 5, 44, attr, {{219, 2}, {32, 2}, {220, 3}, {32, 2}, {219, 2}, {32, 3}, {219, 2}, {32, 2}, {219, 2}, {32, 6}, {219, 2}, {32, 3}, {219, 2}});
  Put(k, 6, 44, attr, {{219, 2}, {220, 1}, {32, 2}, {219, 2}, {32, 2}, {219, 2}, {220, 1}, {32, 1}, {220, 1}, {219, 2}, {32, 2}, {219, 2}, {32, 6}, {219, 2}, {32, 2}, {220, 1}, {219, 2}});
  Put(k, 7, 44, attr, {{223, 1}, {219, 5}, {223, 1}, {32, 2}, {223, 1}, {219, 5}, {223, 1}, {32, 2}, {219, 6}, {32, 2}, {219, 6}, {223, 1}});
}

// A 15x5 checkered flag; its blank squares are written too (black in attribute 15).
void CheckeredFlag(Kit& k, int col) {
  Put(k, 9, col, 15, {{219, 3}, {32, 3}, {219, 3}, {32, 3}, {219, 3}});
  Put(k, 10, col, 15, {{32, 3}, {219, 3}, {32, 3}, {219, 3}, {32, 3}});
  Put(k, 11, col, 15, {{219, 3}, {32, 3}, {219, 3}, {32, 3}, {219, 3}});
  Put(k, 12, col, 15, {{32, 3}, {219, 3}, {32, 3}, {219, 3}, {32, 3}});
  Put(k, 13, col, 15, {{219, 3}, {32, 3}, {219, 3}, {32, 3}, {219, 3}});
}

// The unit letters mph under the speed.
void MphLabel(Kit& k, int row, int col, int attr) {
  Put(k, row, col, attr, {{219, 8}, {32, 1}, {219, 2}, {223, 2}, {219, 2}, {32, 1}, {219, 2}, {32, 1}, {219, 2}});
  Put(k, row + 1, col, attr, {{219, 2}, {32, 1}, {219, 2}, {32, 1}, {219, 2}, {32, 1}, {219, 2}, {220, 2}, {219, 2}, {32, 1}, {219, 5}});
  Put(k, row + 2, col, attr, {{219, 2}, {32, 1}, {219, 2}, {32, 1}, {219, 2}, {32, 1}, {219, 2}, {32, 5}, {219, 2}, {32, 1}, {219, 2}});
}

// TIE!, blinking bright white on red.
void TieBanner(Kit& k) {
  Put(k, 1, 22, 207, {{32, 36}});
  Put(k, 2, 22, 207, {{32, 4}, {219, 8}, {32, 2}, {219, 4}, {32, 2}, {219, 6}, {32, 4}, {222, 1}, {219, 1}, {221, 1}, {32, 3}});
  Put(k, 3, 22, 207, {{32, 7}, {219, 2}, {32, 6}, {219, 2}, {32, 3}, {219, 2}, {32, 8}, {222, 1}, {219, 1}, {221, 1}, {32, 3}});
  Put(k, 4, 22, 207, {{32, 7}, {219, 2}, {32, 6}, {219, 2}, {32, 3}, {219, 5}, {32, 5}, {222, 1}, {219, 1}, {221, 1}, {32, 3}});
  Put(k, 5, 22, 207, {{32, 7}, {219, 2}, {32, 6}, {219, 2}, {32, 3}, {219, 2}, {32, 9}, {223, 1}, {32, 4}});
  Put(k, 6, 22, 207, {{32, 7}, {219, 2}, {32, 5}, {219, 4}, {32, 2}, {219, 6}, {32, 4}, {222, 1}, {219, 1}, {221, 1}, {32, 3}});
  Put(k, 7, 22, 207, {{32, 36}});
}

// GO! on a green sign whose rows widen towards the middle.
void GoSign(Kit& k) {
  Put(k, 1, 25, 47, {{32, 29}});
  Put(k, 2, 24, 47, {{32, 4}, {220, 1}, {219, 5}, {220, 1}, {32, 3}, {220, 1}, {219, 5}, {220, 1}, {32, 3}, {222, 1}, {219, 1}, {221, 1}, {32, 4}});
  Put(k, 3, 23, 47, {{32, 5}, {219, 2}, {223, 1}, {32, 2}, {223, 2}, {32, 3}, {219, 2}, {223, 1}, {32, 1}, {223, 1}, {219, 2}, {32, 3}, {222, 1}, {219, 1}, {221, 1}, {32, 5}});
  Put(k, 4, 22, 47, {{32, 6}, {219, 2}, {32, 2}, {220, 3}, {32, 3}, {219, 2}, {32, 3}, {219, 2}, {32, 3}, {222, 1}, {219, 1}, {221, 1}, {32, 6}});
  Put(k, 5, 23, 47, {{32, 5}, {219, 2}, {220, 1}, {32, 2}, {219, 2}, {32, 3}, {219, 2}, {220, 1}, {32, 1}, {220, 1}, {219, 2}, {32, 4}, {223, 1}, {32, 6}});
  Put(k, 6, 24, 47, {{32, 4}, {223, 1}, {219, 5}, {223, 1}, {32, 3}, {223, 1}, {219, 5}, {223, 1}, {32, 3}, {222, 1}, {219, 1}, {32, 5}});
  Put(k, 7, 25, 47, {{32, 29}});
}

// WAIT, blinking red on light grey.
void WaitSign(Kit& k) {
  Put(k, 2, 20, 244, {{32, 40}});
  Put(k, 3, 20, 244, {{32, 2}, {219, 2}, {32, 6}, {219, 2}, {32, 2}, {219, 8}, {32, 2}, {219, 4}, {32, 2}, {219, 8}, {32, 2}});
  Put(k, 4, 20, 244, {{32, 2}, {219, 2}, {32, 6}, {219, 2}, {32, 2}, {219, 2}, {32, 4}, {219, 2}, {32, 3}, {219, 2}, {32, 6}, {219, 2}, {32, 5}});
  Put(k, 5, 20, 244, {{32, 2}, {219, 2}, {32, 2}, {219, 2}, {32, 2}, {219, 2}, {32, 2}, {219, 8}, {32, 3}, {219, 2}, {32, 6}, {219, 2}, {32, 5}});
  Put(k, 6, 20, 244, {{32, 2}, {219, 2}, {32, 2}, {219, 2}, {32, 2}, {219, 2}, {32, 2}, {219, 2}, {32, 4}, {219, 2}, {32, 3}, {219, 2}, {32, 6}, {219, 2}, {32, 5}});
  Put(k, 7, 20, 244, {{32, 2}, {219, 10}, {32, 2}, {219, 2}, {32, 4}, {219, 2}, {32, 2}, {219, 4}, {32, 5}, {219, 2}, {32, 5}});
  Put(k, 8, 20, 244, {{32, 40}});
}
// clang-format on

// A blue band across the top with WINNER over the gold half.
void BlueWinsBanner(Kit& k) {
  FillBox(k, 1, 1, 8, 80, attr::BlueLane);
  BlockText(k, "WINNER", 2, 45, attr::BlueLaneText);
}

// A brown band across the top with WINNER over the blue half.
void GoldWinsBanner(Kit& k) {
  FillBox(k, 1, 1, 8, 80, attr::GoldLane);
  BlockText(k, "WINNER", 2, 5, attr::GoldLaneText);
}

void PlacePage(Kit& k, const std::string& line1, const std::string& line2, const std::string& line3,
               const std::string& line4, const std::string& line5, int attr) {
  FillBox(k, 1, 1, kRows, kCols, attr);
  const std::string* lines[5] = {&line1, &line2, &line3, &line4, &line5};
  for (int p = 1; p <= 16; ++p)
    for (int line = 1; line <= 5; ++line) {
      const std::string& text = *lines[line - 1];
      const std::string ch =
          static_cast<std::size_t>(p) <= text.size() ? text.substr(static_cast<std::size_t>(p - 1), 1) : "";
      BlockGlyph(k, ch, 5 * (line - 1) + 1, 5 * p - 3, attr);
    }
  // Only a key pressed after the page is up may take it away. Dropping the type-ahead
  // and then blocking for a fresh key does that without spinning on the keyboard.
  FlushKeys(k);
  WaitKey(k);
}

}  // namespace slop

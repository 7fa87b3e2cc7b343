// The block-letter fonts against drawn pictures of their cells.
#include "ui/bigtext.h"

#include <gtest/gtest.h>

#include "support/fakes.h"
#include "ui/picture.h"

namespace slop {
namespace {

using Lines = std::vector<std::string>;
using test::MarkScreen;
using test::Picture;
using test::TouchedOutside;

// Every written cell of the rectangle must carry attr; unwritten ones keep 7.
void ExpectAttrs(const Kit& k, int top, int left, int bottom, int right, int attr) {
  // The bounds are inclusive at both ends, as with Picture and TouchedOutside, so a test can pass
  // the same four numbers to all three.
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      const ScreenCell& cell = k.screen.at(r, c);
      // A full stop on the screen stands for a cell that was not drawn on, which works only as
      // long as no glyph contains one. Attribute 7 is checked there too, so colouring a gap
      // without writing to it fails as well.
      EXPECT_EQ(cell.attr, cell.ch == '.' ? 7 : attr) << "row " << r << " col " << c;
    }
}

// A glyph is four columns wide and five rows high, and the next one starts five columns on, which
// leaves a one-column gap. Six letters from column 45 therefore end at 45 + 6 * 5 - 2 = 73.
TEST(BlockText, WinnerCoversRowsTwoToSixAndColumns45To73) {
  test::TestKit t;
  // The marks must be down before the drawing starts. On a blank screen a painted blank and an
  // untouched cell would look the same.
  MarkScreen(t.kit);
  BlockText(t.kit, "WINNER", 2, 45, 31);
  EXPECT_EQ(Picture(t.kit, 2, 45, 6, 73), (Lines{
                                              "_  _.___ ._  _._  _.____.____",
                                              "#  #. #  .## #.## #.#   .#  #",
                                              "#  #. #  .#][#.#][#.#__ .#_#^",
                                              "#][#. #  .# ##.# ##.#   .# ^#",
                                              "#^^#._#_ .# ]#.# ]#.#___.#  #",
                                          }));
  ExpectAttrs(t.kit, 2, 45, 6, 73, 31);
  // The picture sees only its own rectangle. This count covers the rest of the screen, so a glyph
  // drawn a row too low or a column too far fails here.
  EXPECT_EQ(TouchedOutside(t.kit, 2, 45, 6, 73), 0);
}

// A character without a shape of its own, here the slash, becomes a blank top row over four rows
// of asterisks. A space paints four blank columns and so wipes what was there.
TEST(BlockText, UnknownCharactersGetAsterisksAndBlanksPaintTheirCells) {
  test::TestKit t;
  MarkScreen(t.kit);
  BlockText(t.kit, "/ TRACK ", 10, 1, 112);
  // Eight characters end at column 1 + 8 * 5 - 2 = 39. Taking the rectangle to 40 shows that no
  // gap is painted after the last one.
  EXPECT_EQ(Picture(t.kit, 10, 1, 14, 40), (Lines{
                                               "    .    .____.____.____.____._  _.    .",
                                               "****.    . ][ .#  #.#  #.#  ^.#  #.    .",
                                               "****.    . ][ .#_#^.#__#.#   .#_#^.    .",
                                               "****.    . ][ .# ^#.#  #.#   .# ^#.    .",
                                               "****.    . ][ .#  #.#  #.#__#.#  #.    .",
                                           }));
  ExpectAttrs(t.kit, 10, 1, 14, 40, 112);
  EXPECT_EQ(TouchedOutside(t.kit, 10, 1, 14, 40), 0);
}

// Lower case is not folded to upper case: the a, at column 1 + 7 * 5 = 36, gets the asterisks and
// not the shape of A. The hyphen at column 21 has a shape, two cells on the middle row.
TEST(BlockText, MoreGlyphsIncludingLowerCaseAndHyphen) {
  test::TestKit t;
  MarkScreen(t.kit);
  BlockText(t.kit, "KMNX-QGa", 1, 1, 15);
  EXPECT_EQ(Picture(t.kit, 1, 1, 5, 40), (Lines{
                                             "_  _.____._  _._  _.    .____.____.    .",
                                             "#  #.#][#.## #.#  #.    .#  #.#  ^.****.",
                                             "#_#^.#][#.#][#. #_^. __ .#  #.#   .****.",
                                             "# ^#.#  #.# ##.# ^_.    .#  #.# ^#.****.",
                                             "#  #.#  #.# ]#.#  #.    .#_##.#__#.****.",
                                         }));
}

TEST(BlockText, DrawsOnlyTheFirstEightCharacters) {
  test::TestKit t;
  MarkScreen(t.kit);
  BlockText(t.kit, "ABCDEFGHIJ", 3, 1, 31);
  // The ninth letter would start at column 41, outside the rectangle, so a single cell of it makes
  // the count non-zero.
  EXPECT_EQ(TouchedOutside(t.kit, 3, 1, 7, 39), 0);
  // Index 4 is the bottom one of the five rows, screen row 7.
  EXPECT_EQ(Picture(t.kit, 3, 36, 7, 39)[4], "#  #");  // H is the last glyph drawn
}

TEST(BlockGlyph, TildeAndEmptyTextDrawNothing) {
  test::TestKit t;
  MarkScreen(t.kit);
  // The whole screen is compared, so a change anywhere counts, not just one near row 5, column 5.
  const ScreenModel before = t.kit.screen;
  BlockGlyph(t.kit, "~", 5, 5, 31);
  BlockGlyph(t.kit, "", 5, 5, 31);
  BlockText(t.kit, "~~", 5, 5, 31);
  EXPECT_EQ(t.kit.screen, before);
}

// Digits are seven columns wide with a pitch of eight, and five rows high. Starting the three
// groups at rows 1, 7 and 13 leaves rows 6 and 12 as marks between them.
TEST(BigDigits, AllDigitsAndThePoint) {
  test::TestKit t;
  MarkScreen(t.kit);
  BigDigits(t.kit, "1234", 1, 1, 26);
  BigDigits(t.kit, "5678", 7, 1, 26);
  BigDigits(t.kit, "90", 13, 1, 26);
  EXPECT_EQ(Picture(t.kit, 1, 1, 17, 32), (Lines{
                                              " ]##[  .#######.#######.##   ##.",
                                              "  ]#[  .     ##.     ##.##   ##.",
                                              "  ]#[  .#######.  #####.#######.",
                                              "  ]#[  .##     .     ##.     ##.",
                                              " ]###[ .#######.#######.     ##.",
                                              "................................",
                                              "#######.###### .#######.#######.",
                                              "##     .##     .     ##.##   ##.",
                                              "#######.#######.     ##.#######.",
                                              "     ##.##   ##.     ##.##   ##.",
                                              "#######.#######.     ##.#######.",
                                              "................................",
                                              "#######.#######.................",
                                              "##   ##.##   ##.................",
                                              "#######.##   ##.................",
                                              "     ##.##   ##.................",
                                              " ######.#######.................",
                                          }));
  ExpectAttrs(t.kit, 1, 1, 17, 32, 26);
}

TEST(BigDigits, SpeedLayoutBlanksAndIgnoredCharacters) {
  // A ddd.d speed from column 44: digits at 44, 52, 60, the point at 68-69 on the
  // bottom row only, the last digit at 71-77.
  test::TestKit t;
  // The point advances only three columns, not eight: it starts at 44 + 3 * 8 = 68 and the next
  // digit at 71. Above its bottom row its cells keep their marks.
  MarkScreen(t.kit);
  BigDigits(t.kit, "111.1", 15, 44, 26);
  EXPECT_EQ(Picture(t.kit, 15, 44, 19, 77), (Lines{
                                                " ]##[  . ]##[  . ]##[  .... ]##[  ",
                                                "  ]#[  .  ]#[  .  ]#[  ....  ]#[  ",
                                                "  ]#[  .  ]#[  .  ]#[  ....  ]#[  ",
                                                "  ]#[  .  ]#[  .  ]#[  ....  ]#[  ",
                                                " ]###[ . ]###[ . ]###[ .##. ]###[ ",
                                            }));
  EXPECT_EQ(TouchedOutside(t.kit, 15, 44, 19, 77), 0);

  // A leading blank skips eight columns and leaves them alone; other characters are
  // skipped without leaving a gap.
  test::TestKit u;
  MarkScreen(u.kit);
  // The first 1 starts at column 9. The x and the slash do not advance the position, so the second
  // 1 follows at 17 and ends at 23.
  BigDigits(u.kit, " 1x/1", 1, 1, 26);
  EXPECT_EQ(Picture(u.kit, 1, 1, 1, 24), (Lines{"........ ]##[  . ]##[  ."}));
  // Starting at column 9 makes the skipped blank part of the outside. BlockText differs here, as
  // its blanks do paint.
  EXPECT_EQ(TouchedOutside(u.kit, 1, 9, 5, 23), 0);
}

}  // namespace
}  // namespace slop

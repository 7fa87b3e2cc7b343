// The race display panels against drawn pictures of their cells, and the place page.
#include <gtest/gtest.h>

#include <functional>

#include "support/fakes.h"
#include "ui/panels.h"
#include "ui/picture.h"

namespace slop {
namespace {

using Lines = std::vector<std::string>;
using test::MarkScreen;
using test::Picture;
using test::RowAttrs;
using test::RowText;
using test::TouchedOutside;

// Each picture has a margin of unwritten '.' cells around the panel, so the panel's
// exact extent is part of the comparison.
struct PanelCase {
  const char* name;
  std::function<void(Kit&)> draw;
  int top, left, bottom, right, attr;
  Lines picture;
};

const std::vector<PanelCase>& PanelCases() {
  static const std::vector<PanelCase> cases{
      {"BlueLabel(31)",
       [](Kit& k) { BlueLabel(k, 31); },
       3,
       4,
       7,
       38,
       31,
       {
           ".######_  ##      ##    ##  ######.",
           ".##   ##  ##      ##    ##  ##    .",
           ".######[  ##      ##    ##  ##### .",
           ".##   ##  ##      ##_  _##  ##    .",
           ".######^  ######  ^######^  ######.",
       }},
      {"GoldLabel(239)",
       [](Kit& k) { GoldLabel(k, 239); },
       3,
       43,
       7,
       77,
       239,
       {
           "._#####_  _#####_  ##      ######_.",
           ".##^  ^^  ##^ ^##  ##      ##  ^##.",
           ".##  ___  ##   ##  ##      ##   ##.",
           ".##_  ##  ##_ _##  ##      ##  _##.",
           ".^#####^  ^#####^  ######  ######^.",
       }},
      {"CheckeredFlag(55)",
       [](Kit& k) { CheckeredFlag(k, 55); },
       9,
       54,
       13,
       70,
       15,
       {
           ".###   ###   ###.",
           ".   ###   ###   .",
           ".###   ###   ###.",
           ".   ###   ###   .",
           ".###   ###   ###.",
       }},
      {"MphLabel(21, 51, 26)",
       [](Kit& k) { MphLabel(k, 21, 51, 26); },
       21,
       50,
       23,
       72,
       26,
       {
           ".######## ##^^## ## ##.",
           ".## ## ## ##__## #####.",
           ".## ## ## ##     ## ##.",
       }},
      {"TieBanner",
       [](Kit& k) { TieBanner(k); },
       1,
       21,
       7,
       58,
       207,
       {
           ".                                    .",
           ".    ########  ####  ######    ]#[   .",
           ".       ##      ##   ##        ]#[   .",
           ".       ##      ##   #####     ]#[   .",
           ".       ##      ##   ##         ^    .",
           ".       ##     ####  ######    ]#[   .",
           ".                                    .",
       }},
      {"GoSign",
       [](Kit& k) { GoSign(k); },
       1,
       21,
       7,
       57,
       47,
       {
           "....                             ....",
           "...    _#####_   _#####_   ]#[    ...",
           "..     ##^  ^^   ##^ ^##   ]#[     ..",
           ".      ##  ___   ##   ##   ]#[      .",
           "..     ##_  ##   ##_ _##    ^      ..",
           "...    ^#####^   ^#####^   ]#     ...",
           "....                             ....",
       }},
      {"WaitSign",
       [](Kit& k) { WaitSign(k); },
       2,
       19,
       8,
       60,
       244,
       {
           ".                                        .",
           ".  ##      ##  ########  ####  ########  .",
           ".  ##      ##  ##    ##   ##      ##     .",
           ".  ##  ##  ##  ########   ##      ##     .",
           ".  ##  ##  ##  ##    ##   ##      ##     .",
           ".  ##########  ##    ##  ####     ##     .",
           ".                                        .",
       }},
  };
  return cases;
}

TEST(Panels, EveryCellAsDrawnAndNothingElse) {
  for (const PanelCase& pc : PanelCases()) {
    SCOPED_TRACE(pc.name);
    test::TestKit t;
    MarkScreen(t.kit);
    pc.draw(t.kit);
    EXPECT_EQ(Picture(t.kit, pc.top, pc.left, pc.bottom, pc.right), pc.picture);
    EXPECT_EQ(TouchedOutside(t.kit, pc.top, pc.left, pc.bottom, pc.right), 0);
    for (int r = pc.top; r <= pc.bottom; ++r)
      for (int c = pc.left; c <= pc.right; ++c) {
        const ScreenCell& cell = t.kit.screen.at(r, c);
        // Blanks inside the panel are written too, in the panel's colour.
        ASSERT_EQ(cell.attr, cell.ch == '.' ? 7 : pc.attr) << "row " << r << " col " << c;
      }
  }
}

TEST(Panels, BlueAndGoldLabelsLeaveTheMiddleColumnsAlone) {
  test::TestKit t;
  MarkScreen(t.kit);
  BlueLabel(t.kit, 31);
  GoldLabel(t.kit, 111);
  for (int r = 3; r <= 7; ++r) EXPECT_EQ(RowText(t.kit, r, 38, 43), "......") << "row " << r;
}

TEST(Panels, WinnerBannersPaintTheTopRowsAndPlaceTheWord) {
  struct Case {
    const char* name;
    void (*draw)(Kit&);
    int band, wordCol, wordAttr;
  };
  for (const Case& c : {Case{"Blue", BlueWinsBanner, 16, 45, 31}, Case{"Gold", GoldWinsBanner, 96, 5, 111}}) {
    SCOPED_TRACE(c.name);
    test::TestKit t;
    MarkScreen(t.kit);
    c.draw(t.kit);
    EXPECT_EQ(TouchedOutside(t.kit, 1, 1, 8, 80), 0);
    EXPECT_EQ(RowText(t.kit, 1), std::string(80, ' '));
    EXPECT_EQ(RowAttrs(t.kit, 1), std::vector<int>(80, c.band));
    EXPECT_EQ(RowText(t.kit, 8), std::string(80, ' '));
    // WINNER's W starts the word's first row; the cell before it is band.
    EXPECT_EQ(Picture(t.kit, 2, c.wordCol, 2, c.wordCol + 28)[0], "_  _ ___  _  _ _  _ ____ ____");
    EXPECT_EQ(t.kit.screen.at(2, c.wordCol).attr, c.wordAttr);
    EXPECT_EQ(t.kit.screen.at(6, c.wordCol + 28).attr, c.wordAttr);
    EXPECT_EQ(t.kit.screen.at(2, c.wordCol - 1).attr, c.band);
    EXPECT_EQ(t.kit.screen.at(7, c.wordCol).attr, c.band);
  }
}

TEST(PlacePage, LaysOutSixteenGlyphsPerLineInThePageColour) {
  test::TestKit t;
  MarkScreen(t.kit);
  t.keys.Type(13);
  PlacePage(t.kit, "", "ABCDEFGHIJKLMNOPQRST", " WINS", "  FIRST PLACE", "", 31);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(RowAttrs(t.kit, r), std::vector<int>(80, 31)) << "row " << r;
  // Empty lines leave only the page colour.
  for (int r : {1, 2, 3, 4, 5, 21, 22, 23, 24, 25}) EXPECT_EQ(RowText(t.kit, r), std::string(80, ' ')) << r;
  // Line 2 at row 6: A at columns 2-5 ... P at 77-80, one blank column between.
  EXPECT_EQ(Picture(t.kit, 6, 1, 6, 10)[0], " ____ ___ ");
  EXPECT_EQ(Picture(t.kit, 7, 1, 7, 10)[0], " #  # #  #");
  EXPECT_EQ(Picture(t.kit, 6, 76, 10, 80), (Lines{" ____", " #  #", " #  #", " #^^^", " #   "}));  // P
  // A 17th glyph would start at column 82, i.e. on row 7 at column 2, over A's second row.
  EXPECT_EQ(Picture(t.kit, 7, 2, 7, 5)[0], "#  #");
  // Line 3 " WINS": a blank glyph at column 2, then W at column 7.
  EXPECT_EQ(Picture(t.kit, 11, 1, 11, 11)[0], "      _  _ ");
  // Line 4 "  FIRST PLACE" at row 16: F at column 12.
  EXPECT_EQ(Picture(t.kit, 16, 12, 20, 15), (Lines{"____", "#   ", "#__ ", "#   ", "#   "}));
}

TEST(PlacePage, IgnoresTypeAheadAndReturnsOnTheNextKey) {
  test::TestKit t;
  t.keys.TypeAhead('x');
  t.keys.TypeAhead(13);
  t.keys.Type(' ');
  PlacePage(t.kit, "", "CUBS", " WINS", "  FIRST PLACE", "", 31);
  EXPECT_EQ(t.keys.Left(), 0u);
  EXPECT_EQ(t.keys.reads, 1);
  // The page was up when the key came, and stays up afterwards.
  EXPECT_EQ(t.SeenAt(0), t.kit.screen);
  EXPECT_EQ(RowAttrs(t.kit, 25), std::vector<int>(80, 31));
}

}  // namespace
}  // namespace slop

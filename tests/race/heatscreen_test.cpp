// The two-lane heat screen.
#include <gtest/gtest.h>

#include "race/heatscreen.h"
#include "racekit.h"
#include "ui/bigtext.h"
#include "ui/panels.h"

namespace slop {
namespace {

// Driver 1 races on Blue against slot value 0 on Gold, so one drawing covers both a filled and an
// empty half.
TEST(DrawHeatScreen, LanesNamesAndAnEmptyGoldSlot) {
  test::RaceKit r;
  r.Group(1, "CUBS", {"JOE"});
  r.d.data.NameLine(1, 1, 2) = MakeField("SMITH");
  r.d.data.NameLine(1, 1, 3) = MakeField("JR");
  r.d.data.CurrentGroup = 1;
  r.d.data.CurrentHeat = 3;
  r.d.race.Heat(3, 1) = HeatSlot{1, 0, 0, 0};
  // Row 25 gets recognisable text first; were it blank, a drawing that cleared it could pass the
  // last check unnoticed.
  ShowStatus(r.kit, "kept", 116);
  const ScreenModel before = r.kit.screen;
  DrawHeatScreen(r.d);
  const ScreenModel& s = r.kit.screen;
  // Attribute 16 is a blue background and 96 a brown one; adding 15 for white text gives the 31
  // and 111 used below.
  for (int row : {1, 2, 8, 24}) {
    EXPECT_EQ(test::RowAttrs(r.kit, row, 1, 40), std::vector<int>(40, 16)) << row;
    EXPECT_EQ(test::RowAttrs(r.kit, row, 41, 80), std::vector<int>(40, 96)) << row;
  }
  EXPECT_TRUE(test::Shows(s, [](Kit& k) { BlueLabel(k, 31); }));
  EXPECT_TRUE(test::Shows(s, [](Kit& k) { GoldLabel(k, 111); }));
  EXPECT_TRUE(test::Shows(s, [](Kit& k) {
    BlockText(k, "JOE     ", 9, 1, 31);
    BlockText(k, "SMITH   ", 14, 1, 31);
    BlockText(k, "JR      ", 19, 1, 31);
  }));
  // Nobody on Gold: blank lines.
  EXPECT_TRUE(test::Shows(s, [](Kit& k) {
    for (int row : {9, 14, 19}) BlockText(k, "        ", row, 41, 111);
  }));
  // Checked as plain text too, independent of what BlockText draws for blanks.
  for (int row = 9; row <= 23; ++row) EXPECT_EQ(test::RowText(s, row, 41, 80), std::string(40, ' ')) << row;
  for (int col = 1; col <= 80; ++col) EXPECT_EQ(s.at(25, col), before.at(25, col));
}

}  // namespace
}  // namespace slop

// The menu dialog, frames and the status line, checked cell by cell.
#include <gtest/gtest.h>

#include "support/fakes.h"
#include "ui/kit.h"

namespace slop {
namespace {

using test::RowAttrs;
using test::RowText;

// The two attributes give a raised look: the first colours the left and top edges, the second the
// right and bottom ones. The corners where they meet are the delicate part.
TEST(Frames, SingleFrameEdgesAndAttributes) {
  test::TestKit t;
  FillBox(t.kit, 1, 1, 25, 80, 7);
  FastPrint(t.kit, "inside", 10, 38, 7);
  SingleFrame(t.kit, 8, 36, 15, 45, 112, 127);
  EXPECT_EQ(RowText(t.kit, 8, 36, 45), "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF");
  EXPECT_EQ(RowText(t.kit, 15, 36, 45), "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9");
  // The top right corner already belongs to the right edge, so only nine of the ten cells have
  // 112.
  std::vector<int> top(9, 112);
  top.push_back(127);
  EXPECT_EQ(RowAttrs(t.kit, 8, 36, 45), top);
  // On the bottom row just the left corner has 112, and the other nine cells have 127.
  std::vector<int> bottom{112};
  bottom.insert(bottom.end(), 9, 127);
  EXPECT_EQ(RowAttrs(t.kit, 15, 36, 45), bottom);
  for (int r = 9; r <= 14; ++r) {
    EXPECT_EQ(t.kit.screen.at(r, 36).ch, 0xB3);
    EXPECT_EQ(t.kit.screen.at(r, 36).attr, 112);
    EXPECT_EQ(t.kit.screen.at(r, 45).attr, 127);
  }
  // The frame draws its border only, so text printed inside beforehand survives.
  EXPECT_EQ(RowText(t.kit, 10, 38, 43), "inside");
}

TEST(FastPrint, RunsOnAndDropsOffScreenCellsAndKeepsColoursFor255) {
  test::TestKit t;
  FillBox(t.kit, 1, 1, 25, 80, 31);
  FastPrint(t.kit, "ABCDE", 1, 78, 112);
  EXPECT_EQ(RowText(t.kit, 1, 78, 80), "ABC");
  EXPECT_EQ(RowText(t.kit, 2, 1, 2), "DE");
  FastPrint(t.kit, "XYZ", 25, 79, 112);  // the last cell is the screen's end
  EXPECT_EQ(RowText(t.kit, 25, 79, 80), "XY");
  FastPrint(t.kit, "keep", 5, 1, 255);
  EXPECT_EQ(RowText(t.kit, 5, 1, 4), "keep");
  EXPECT_EQ(RowAttrs(t.kit, 5, 1, 4), std::vector<int>(4, 31));
  // Positions count on through the rows, so row 0, column 78 lies three cells before the screen.
  // The letters b, e and f are dropped and the rest starts at row 1, column 1.
  FastPrint(t.kit, "before", 0, 78, 112);  // row 0: only the part on the screen lands
  EXPECT_EQ(RowText(t.kit, 1, 1, 3), "ore");
}

TEST(ShowStatus, WritesExactlyEightyCells) {
  test::TestKit t;
  ShowStatus(t.kit, "Tie.", 116);
  EXPECT_EQ(RowText(t.kit, 25), " Tie." + std::string(75, ' '));
  EXPECT_EQ(RowAttrs(t.kit, 25), std::vector<int>(80, 116));
  // One leading blank leaves room for 79 characters; the other 21 are cut off.
  ShowStatus(t.kit, std::string(100, 'x'), 79);
  EXPECT_EQ(RowText(t.kit, 25), " " + std::string(79, 'x'));
  EXPECT_EQ(RowText(t.kit, 24, 1, 1), " ");
}

TEST(MenuDialog, SingleOkButtonLayoutAndAnswers) {
  test::TestKit t;
  FillBox(t.kit, 1, 1, 25, 80, 7);
  const ScreenModel before = t.kit.screen;
  t.keys.Type(key::Enter);
  EXPECT_EQ(MenuDialog(t.kit, "Error", "OK"), 1);
  EXPECT_EQ(t.kit.screen, before);  // the screen comes back as it was
  // The dialog has already put the old screen back, so its layout has to be checked on the copy
  // kept when the first key was read.
  const ScreenModel& s = t.SeenAt(0);
  EXPECT_EQ(test::RowText(s, 8, 36, 45), "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF");
  EXPECT_EQ(test::RowText(s, 10, 38, 42), "Error");
  EXPECT_EQ(s.at(10, 38).attr, 112);
  EXPECT_EQ(test::RowText(s, 12, 38, 43), "\xC9\xCD\xCD\xCD\xCD\xBB");  // highlighted: double
  EXPECT_EQ(test::RowText(s, 13, 38, 43), "\xBA OK \xBA");
  EXPECT_EQ(s.at(13, 39).attr, 113);
  EXPECT_EQ(s.at(12, 38).attr, 116);
  EXPECT_EQ(s.at(9, 37).attr, 113);  // box interior
  EXPECT_EQ(s.at(8, 45).attr, 127);

  // Zero means Esc, which keeps it apart from the button numbers, as these start at 1.
  test::TestKit esc;
  esc.keys.Type(key::Esc);
  EXPECT_EQ(MenuDialog(esc.kit, "Error", "OK"), 0);
}

// The 38-character question sets the box width: 38 + 4 = 42 columns, 20 to 61. The narrower button
// row is centred separately.
TEST(MenuDialog, TwoButtonsCentredByTheirOwnWidth) {
  test::TestKit t;
  t.keys.Type({key::Right, key::Enter});
  EXPECT_EQ(MenuDialog(t.kit, "Are you sure you want to end the race?", "No|Yes"), 2);
  // This is the screen before Right was handled, so No still has the double frame although the
  // answer is 2.
  const ScreenModel& s = t.SeenAt(0);
  EXPECT_EQ(s.at(8, 20).ch, 0xDA);
  EXPECT_EQ(s.at(8, 61).ch, 0xBF);
  // total 17, first 31: "No" frame 33..38, "Yes" frame 41..47
  EXPECT_EQ(test::RowText(s, 13, 33, 47), "\xBA No \xBA  \xB3 Yes \xB3");
}

TEST(MenuDialog, HighlightMovesWithWrapAround) {
  struct Case {
    std::vector<KeyCode> keys;
    int answer;
  };
  // The highlight starts on button 1. Two ShiftTabs thus go from 1 to 3 to 2, and Esc gives 0 even
  // with button 2 highlighted.
  const std::vector<Case> cases = {
      {{key::Enter}, 1},
      {{key::Right, key::Enter}, 2},
      {{key::Tab, key::Tab, key::Tab, key::Enter}, 1},  // wraps from the last to the first
      {{key::Left, key::Enter}, 3},                     // wraps from the first to the last
      {{key::ShiftTab, key::ShiftTab, key::Enter}, 2},
      {{key::Up, key::Down, 'b', key::Enter}, 1},  // no shortcuts, Up and Down ignored
      {{key::Right, key::Esc}, 0},
  };
  for (const auto& c : cases) {
    test::TestKit t;
    for (auto k : c.keys) t.keys.Type(k);
    EXPECT_EQ(MenuDialog(t.kit, "Pick", "a|b|c"), c.answer);
  }
}

// A leading tilde selects this form and is not shown itself. The question replaces the status
// line, and the buttons take the five rows above it.
TEST(MenuDialog, StatusLineFormKeepsTopOfScreen) {
  test::TestKit t;
  FillBox(t.kit, 1, 1, 25, 80, 31);
  ShowStatus(t.kit, "under", 79);
  const ScreenModel before = t.kit.screen;
  t.keys.Type(key::Enter);
  EXPECT_EQ(MenuDialog(t.kit, "~Who won?", "Blue|Gold"), 1);
  // The old status message must come back too, not only the rows under the box.
  EXPECT_EQ(t.kit.screen, before);
  const ScreenModel& s = t.SeenAt(0);
  for (int r = 1; r <= 19; ++r)
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(s.at(r, c), before.at(r, c)) << r << "," << c;
  // Eight characters centred in 80 columns leave 36 blanks on either side.
  EXPECT_EQ(test::RowText(s, 25), std::string(36, ' ') + "Who won?" + std::string(36, ' '));
  EXPECT_EQ(s.at(25, 1).attr, 112);
  EXPECT_EQ(s.at(20, 30).ch, 0xDA);  // buttons 20 wide: box 30..51 on rows 20..24
  EXPECT_EQ(s.at(24, 51).ch, 0xD9);
}

TEST(MenuDialog, ElevenLabelsMakeTenButtons) {
  test::TestKit t;
  // Nine steps from button 1 reach button 10. With only nine buttons the highlight would have
  // wrapped round to 1.
  for (int i = 0; i < 9; ++i) t.keys.Type(key::Right);
  t.keys.Type(key::Enter);
  EXPECT_EQ(MenuDialog(t.kit, "x", " 1|2|3|4|5|6|7|8|9|A|B "), 10);
}

}  // namespace
}  // namespace slop

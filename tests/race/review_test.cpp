// The race set-up review: layout of the two columns, the error marks, and the answer.
#include <gtest/gtest.h>

#include "race/review.h"
#include "racekit.h"

namespace slop {
namespace {

std::vector<std::string> Names(int n) {
  std::vector<std::string> v;
  for (int i = 1; i <= n; ++i) v.push_back("E" + std::to_string(i));
  return v;
}

TEST(ReviewRaceSetup, TwentyFiveGroupsInTwoColumns) {
  test::RaceKit r;
  for (int g = 1; g <= 25; ++g) r.Group(g, "G" + std::to_string(g), Names(g <= 16 ? g : 3));
  r.Type('x');
  EXPECT_EQ(ReviewRaceSetup(r.d), 1);
  const Kit& k = r.kit;
  test::ExpectAt(k, 3, 22, "Review entrant count before proceeding.");
  test::ExpectAt(k, 6, 4, "       G1      : 1 entrants");
  test::ExpectAt(k, 18, 4, "       G13     : 13 entrants");
  test::ExpectAt(k, 6, 44, "       G14     : 14 entrants");
  test::ExpectAt(k, 17, 44, "       G25     : 3 entrants");
  EXPECT_EQ(test::RowAttrs(k, 6, 4, 4)[0], 112);
  // The list frame spans rows 5 to 19, the total frame rows 20 to 22.
  EXPECT_EQ(k.screen.at(5, 3).ch, 0xDA);
  EXPECT_EQ(k.screen.at(19, 78).ch, 0xD9);
  EXPECT_EQ(k.screen.at(20, 3).ch, 0xDA);
  EXPECT_EQ(k.screen.at(22, 24).ch, 0xD9);
  const int total = 136 + 9 * 3;
  EXPECT_EQ(test::RowText(k, 21, 4, 23), " " + std::to_string(total) + " entrants total ");
  test::ExpectAt(k, 25, 1, " No errors detected. Press [Esc] to abor");
  EXPECT_EQ(k.screen.at(25, 1).attr, 116);
  // The outer frame and the page colour.
  EXPECT_EQ(k.screen.at(1, 1).ch, 0xDA);
  EXPECT_EQ(k.screen.at(1, 1).attr, 127);
  EXPECT_EQ(k.screen.at(24, 80).attr, 112);
  EXPECT_EQ(k.screen.at(23, 40).attr, 113);
}

TEST(ReviewRaceSetup, OneGroupAndItsFrames) {
  test::RaceKit r;
  r.Group(1, "", Names(16));  // a blank name still lists its group
  r.Type(key::Esc);
  EXPECT_EQ(ReviewRaceSetup(r.d), 0);  // Esc refuses a good list
  const Kit& k = r.kit;
  test::ExpectAt(k, 6, 4, "               : 16 entrants       ");
  EXPECT_EQ(k.screen.at(5, 3).ch, 0xDA);
  EXPECT_EQ(k.screen.at(7, 3).ch, 0xC0);
  test::ExpectAt(k, 9, 4, " 16 entrants total");
}

TEST(ReviewRaceSetup, ErrorsRefuseWhateverKey) {
  struct Case {
    int count;
    KeyCode key;
    int answer;
  } cases[] = {{16, 'x', 1}, {16, key::Enter, 1}, {16, key::Esc, 0}, {17, 'x', 0}, {17, key::Enter, 0}};
  for (const auto& c : cases) {
    test::RaceKit r;
    r.Group(1, "CUBS", Names(5));
    r.Group(2, "WOLVES", Names(c.count));
    r.Type(c.key);
    EXPECT_EQ(ReviewRaceSetup(r.d), c.answer) << c.count;
    const Kit& k = r.kit;
    test::ExpectAt(k, 6, 4, "       CUBS    : 5 entrants        ");
    if (c.count > 16) {
      test::ExpectAt(k, 6, 44, "ERROR [WOLVES  : 17 entrants] ERROR");
      EXPECT_EQ(k.screen.at(6, 44).attr, 116);
      EXPECT_EQ(test::RowText(k, 25, 1, 67), " Errors detected in lists. Race aborted, press any key to continue.");
      EXPECT_EQ(k.screen.at(25, 1).attr, 79);
    }
  }
}

TEST(ReviewRaceSetup, EmptyGroupIsAnError) {
  test::RaceKit r;
  r.Group(1, "CUBS", Names(3));
  r.Group(2, "EMPTY", {});
  r.Group(3, "WOLVES", Names(2));
  r.Type('x');
  EXPECT_EQ(ReviewRaceSetup(r.d), 0);
  test::ExpectAt(r.kit, 7, 4, "ERROR [EMPTY   : 0 entrants] ERROR");
  test::ExpectAt(r.kit, 6, 44, "       WOLVES  : 2 entrants       ");
}

// Groups that would save their heats in the same record files ("A B" and "A_B", or one
// name twice) are marked and named, and the race is refused whatever the key.
TEST(ReviewRaceSetup, GroupsSharingRecordFilesRefuseTheRace) {
  test::RaceKit r;
  r.Group(1, "A B", Names(3));
  r.Group(2, "CUBS", Names(2));
  r.Group(3, "A_B", Names(4));
  r.Group(4, "CUBS", Names(5));
  r.Group(5, "WOLVES", Names(6));
  r.Group(6, "cubs", Names(1));  // one file with CUBS____.#NN where case is ignored
  r.Type(key::Enter);
  EXPECT_EQ(ReviewRaceSetup(r.d), 0);
  const Kit& k = r.kit;
  test::ExpectAt(k, 6, 4, "ERROR [A B     : 3 entrants] ERROR");
  test::ExpectAt(k, 7, 4, "ERROR [CUBS    : 2 entrants] ERROR");
  test::ExpectAt(k, 8, 4, "ERROR [A_B     : 4 entrants] ERROR");
  test::ExpectAt(k, 6, 44, "ERROR [CUBS    : 5 entrants] ERROR");
  test::ExpectAt(k, 7, 44, "       WOLVES  : 6 entrants       ");
  test::ExpectAt(k, 8, 44, "ERROR [cubs    : 1 entrants] ERROR");
  // Beside the total, wrapped at the frame.
  test::ExpectAt(k, 11, 4, " 21 entrants total");
  EXPECT_EQ(test::RowText(k, 11, 27, 79), "Groups 1 and 3; 2, 4 and 6 share heat record files:  ");
  EXPECT_EQ(test::RowText(k, 12, 27, 54), "give each a name of its own.");
  EXPECT_EQ(k.screen.at(11, 27).attr, 116);
  EXPECT_EQ(test::RowText(k, 25, 1, 67), " Errors detected in lists. Race aborted, press any key to continue.");
}

TEST(ReviewRaceSetup, NoGroupsAtAll) {
  test::RaceKit r;
  r.Type(key::Enter);
  EXPECT_EQ(ReviewRaceSetup(r.d), 0);
  EXPECT_NE(test::RowText(r.SeenAt(0), 10, 1, 80).find("ERROR: No race groups have been entered!"), std::string::npos);
  EXPECT_EQ(r.KeysLeft(), 0u);
}

}  // namespace
}  // namespace slop

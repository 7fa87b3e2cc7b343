// The bracket model on its own: the most heats a group may still race, the pairings on
// deck, and a replay of saved heats that stops at one of another pairing. (Whole races
// against the race program's bracket: tests/race/bracket_test.cpp.)
#include "model/bracketmodel.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/derbydata.h"
#include "model/heatrecord.h"

namespace slop {
namespace {

// The most heats a group may race: heats 9, 44 and the rematch 50 for two entrants;
// all 46 used heats for sixteen.
TEST(BracketModel, MostStillToRaceCountsTheRematchesUntilTheyAreSettled) {
  const std::pair<int, int> cases[] = {{1, 0}, {2, 3}, {3, 7}, {9, 25}, {16, 46}};
  for (const auto& [n, most] : cases) {
    BracketModel::Entrants e;
    e.count = n;
    for (int c = 1; c <= n; ++c) e.present[static_cast<std::size_t>(c)] = true;
    EXPECT_EQ(BracketModel({e}).MostStillToRace(1), most) << n << " entrants";
  }
}

// Two groups of two: once both heats 9 are run, both finals are paired. The first
// group's rematch 50 waits for its final, and the second group's final is on deck past it.
TEST(BracketModel, OnDeckListsEveryDecidedPairingPastOneStillOpen) {
  BracketModel::Entrants two;
  two.count = 2;
  two.present[1] = two.present[2] = true;
  BracketModel m({two, two});
  auto decide = [&](bool blueWins) {
    while (m.SettleNextBye()) {
    }
    HeatSlot s = m.Slot(m.Next()->group, m.Next()->heat);
    s.Winner = blueWins ? s.Blue : s.Gold;
    s.Loser = blueWins ? s.Gold : s.Blue;
    m.Decide(s);
    while (m.SettleNextBye()) {
    }
  };
  decide(true);  // group 1 heat 9: entrant 1 unbeaten
  EXPECT_EQ(*m.Next(), (HeatRef{2, 9}));
  EXPECT_EQ(m.OnDeck(50), (std::vector<HeatRef>{{1, 44}}));
  // Its pairing is known past the byes still to be settled: the unbeaten against the other.
  const HeatSlot final44 = m.OnDeckPairings(50).at(0).second;
  EXPECT_EQ(final44.Blue, 1);
  EXPECT_EQ(final44.Gold, 2);
  decide(true);
  EXPECT_EQ(*m.Next(), (HeatRef{1, 44}));
  EXPECT_EQ(m.OnDeck(50), (std::vector<HeatRef>{{2, 44}}));
  EXPECT_EQ(m.MostStillToRace(1), 2);
  decide(false);  // the final to entrant 2 (on Gold): the rematch is needed
  EXPECT_EQ(*m.Next(), (HeatRef{1, 50}));
  EXPECT_EQ(m.OnDeck(50), (std::vector<HeatRef>{{2, 44}}));
  EXPECT_EQ(m.MostStillToRace(1), 1);
}

// A record from another pairing, or none, stops the replay there: that heat runs next.
TEST(BracketModel, ReplayStopsAtARecordOfAnotherPairing) {
  DerbyData d;
  d.GroupName(1) = MakeField("CUBS");
  for (int c = 1; c <= 4; ++c) d.NameLine(1, c, 1) = MakeField("C" + std::to_string(c));
  CountGroups(d);
  BracketModel m = BracketModel::FromData(d);
  // Four entrants: heats 1 to 8 are byes; heat 9 is C1 against C2, heat 10 a bye of
  // two empty slots, heat 11 C3 against C4.
  std::map<int, HeatRecord> saved{{9, HeatRecord{{"C2", "C1", "C2", "C1", " 2.000", "100.0"}}},
                                  {11, HeatRecord{{"C3", "C5", "C3", "C5", " 2.000", "100.0"}}}};
  ReplayRecords(m, d, [&](int, int h) -> std::optional<HeatRecord> {
    if (!saved.count(h)) return std::nullopt;
    return saved.at(h);
  });
  ASSERT_TRUE(m.Next().has_value());
  EXPECT_EQ(*m.Next(), (HeatRef{1, 11}));
  EXPECT_TRUE(m.Decided(1, 10));
  EXPECT_FALSE(m.Raced(1, 10));
  EXPECT_TRUE(m.Raced(1, 9));
  EXPECT_EQ(FullName(d, 1, m.Slot(1, 9).Winner), "C2");
  EXPECT_EQ(FullName(d, 1, m.Slot(1, 9).Blue), "C2") << "the lanes of the record";
  EXPECT_EQ(m.Wins(1, 2), 1);
  EXPECT_EQ(m.Losses(1, 1), 1);
}

}  // namespace
}  // namespace slop

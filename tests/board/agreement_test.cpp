// The board agrees with itself and with the race: the lanes of the heat at the gate in
// its bracket as in `now`, on deck and the bracket deciding a pairing at the same
// moment, what is still to race while a saved heat is raced again, a manual re-run that
// ends as its old record did, and places that wait for their pages: a group of one
// entrant, a race program killed during its place pages, and the projector's places
// with the latest first.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "board/derbyview.h"
#include "board/pagekit.h"
#include "board/pages.h"
#include "derbyondisk.h"
#include "model/bracketmodel.h"
#include "model/heatrecord.h"
#include "model/livestate.h"
#include "support/fakes.h"

namespace slop::board {
namespace {

class BoardAgrees : public ::testing::Test {
 protected:
  void Groups(const std::vector<test::GroupList>& groups) {
    ASSERT_NO_FATAL_FAILURE(test::WriteGroups(d, dir / "DERBY", groups));
  }
  nlohmann::json Json() { return nlohmann::json::parse(JsonData(BuildView(d.DataDir))); }
  void Save(int g, int h, const HeatRecord& r) { ASSERT_EQ(SaveHeatRecord(HeatRecordPath(d, g, h), r), 0); }
  // Saves heats in running order, Blue winning each, until `stop` says to.
  template <typename Stop>
  void RaceUntil(Stop stop) {
    BracketModel m = BracketModel::FromData(d);
    while (true) {
      while (m.Next() && m.SettleNextBye()) {
      }
      if (!m.Next() || stop(*m.Next())) return;
      const HeatRef r = *m.Next();
      HeatSlot s = m.Slot(r.group, r.heat);
      s.Winner = s.Blue;
      s.Loser = s.Gold;
      const std::string blue = FullName(d, r.group, s.Blue), gold = FullName(d, r.group, s.Gold);
      Save(r.group, r.heat, HeatRecord{{blue, gold, blue, gold, " 2.500", "272.7"}});
      m.Decide(s);
    }
  }
  LiveState Showing(LiveShows shows, int g = 1, int heat = 0) {
    LiveState s;
    s.writer = SelfProcess();
    s.shows = shows;
    s.group = g;
    s.groupName = FieldTrimRight(d.GroupName(g));
    s.heat = heat;
    if (heat > 0) s.label = HeatLabel(d.GroupName(g), heat);
    return s;
  }
  // The state file as the race program writes it, with lines of its own before "end".
  void Publish(const LiveState& s, const std::string& more = "") {
    std::string text = FormatLiveState(s);
    text.insert(text.size() - 4, more);
    ASSERT_EQ(ReplaceFile(LiveStatePath(d.DataDir), text), 0);
  }
  static const nlohmann::json& Heat(const nlohmann::json& group, int heat) {
    for (const auto& b : group["bracket"])
      if (b["heat"] == heat) return b;
    static const nlohmann::json none;
    ADD_FAILURE() << "no heat " << heat;
    return none;
  }

  test::TempDir dir;
  DerbyData d;
};

TEST_F(BoardAgrees, TheHeatAtTheGateHasTheSameLanesInItsBracket) {
  ASSERT_NO_FATAL_FAILURE(Groups({{"CUBS", {"AMY", "BEN"}}}));
  LiveState gate = Showing(LiveShows::Gate, 1, 9);
  gate.blue = "BEN";  // the pairing is AMY against BEN: the lanes drawn the other way round
  gate.gold = "AMY";
  Publish(gate);
  const auto j = Json();
  ASSERT_EQ(j["now"]["blue"], "BEN");
  const auto& b = Heat(j["groups"][0], 9);
  EXPECT_EQ(b["blue"], j["now"]["blue"]);
  EXPECT_EQ(b["gold"], j["now"]["gold"]);
}

// CUBS of 16 races stage 1; WOLF's first heats are byes, so its heat 9 is known before
// its turn; and CUBS heat 9 is known once heats 1 and 2 are run, not the whole stage.
TEST_F(BoardAgrees, AHeatIsOnDeckOnceBothEntrantsAreKnownAndTheBracketSaysSo) {
  std::vector<std::string> sixteen;
  for (char c = 'A'; c < 'A' + 16; ++c) sixteen.push_back(std::string(3, c));
  ASSERT_NO_FATAL_FAILURE(Groups({{"CUBS", sixteen}, {"WOLF", {"AMY", "BEN", "CAL"}}}));
  RaceUntil([](const HeatRef& r) { return r.heat == 3; });
  const auto j = Json();
  std::set<std::string> onDeck;
  for (const auto& n : j["next"]) onDeck.insert(n["name"].get<std::string>());
  EXPECT_TRUE(onDeck.count("CUBS heat 9")) << "heats 1 and 2 are run: " << j["next"].dump();
  EXPECT_TRUE(onDeck.count("WOLF heat 9")) << j["next"].dump();
  // Every heat still to race is on deck exactly when its bracket says it is paired.
  for (const auto& g : j["groups"])
    for (const auto& b : g["bracket"]) {
      const std::string name = g["name"].get<std::string>() + " heat " + std::to_string(b["heat"].get<int>());
      EXPECT_EQ(b["state"] == "paired", onDeck.count(name) == 1) << name << " " << b["state"];
    }
}

// AMY and BEN: heat 9 and the final are saved, and heat 9 is raced again. Any heat
// from there may be raced anew: heat 9, the final, and its rematch.
TEST_F(BoardAgrees, WhatIsStillToRaceCountsFromASavedHeatRacedAgain) {
  ASSERT_NO_FATAL_FAILURE(Groups({{"CUBS", {"AMY", "BEN"}}}));
  Save(1, 9, HeatRecord{{"BEN", "AMY", "BEN", "AMY", " 2.345", "290.7"}});
  Save(1, 44, HeatRecord{{"AMY", "BEN", "BEN", "AMY", " 2.100", "324.6"}});
  EXPECT_EQ(Json()["groups"][0]["mostToRace"], 0);
  LiveState gate = Showing(LiveShows::Gate, 1, 9);
  gate.blue = "AMY";
  gate.gold = "BEN";
  gate.rerun = true;
  Publish(gate);
  const auto j = Json();
  ASSERT_EQ(j["now"]["label"], "CUBS____.#09");
  EXPECT_EQ(j["groups"][0]["mostToRace"], 3);
  const std::string page = HtmlPage(BuildView(d.DataDir));
  EXPECT_NE(page.find("at most 3 to go"), std::string::npos) << page;
}

// A manual heat carries no time, so a re-run won by the same entrant shows a result
// that reads exactly as the old record: only the record's new file says it is taken.
TEST_F(BoardAgrees, AManualRerunWonByTheSameEntrantStaysOnScreenUntilSaved) {
  ASSERT_NO_FATAL_FAILURE(Groups({{"CUBS", {"AMY", "BEN"}}}));
  const HeatRecord manual{{"AMY", "BEN", "BEN", "AMY", " .000", ""}};
  Save(1, 9, manual);
  FileIdentity old;
  ASSERT_EQ(IdentityAt(HeatRecordPath(d, 1, 9), old), 0);
  LiveState result = Showing(LiveShows::Result, 1, 9);
  result.blue = "AMY";
  result.gold = "BEN";
  result.rerun = true;
  result.last = LiveResult{1, 9, "CUBS____.#09", 'G', "BEN", "AMY", ".000", ""};
  const std::string prior = "prior " + std::to_string(old.device) + " " + std::to_string(old.inode) + "\n";
  Publish(result, prior);
  auto j = Json();
  EXPECT_EQ(j["now"]["label"], "CUBS____.#09") << "the result is still on the screen: " << j["now"];
  Save(1, 9, manual);  // the operator takes it: saved again, as a new file
  j = Json();
  EXPECT_TRUE(j["now"].is_null()) << j["now"];
  EXPECT_EQ(j["next"][0]["label"], "CUBS____.#44");
}

TEST_F(BoardAgrees, AGroupOfOneHasItsPlaceOnlyOnceItsPageIsShown) {
  ASSERT_NO_FATAL_FAILURE(Groups({{"SOLO", {"AMY"}}}));
  auto first = [&] { return Json()["groups"][0]["places"]["first"]; };
  EXPECT_TRUE(first().is_null()) << "no race has shown its page";
  LiveState page = Showing(LiveShows::Place, 1);
  page.place = 1;
  page.placed = "AMY";
  page.announced = {{1, 1}};
  Publish(page);
  EXPECT_EQ(first(), "AMY");
  page.shows = LiveShows::Ended;
  page.writer.started += 1;  // over, and its program gone
  Publish(page);
  EXPECT_EQ(first(), "AMY");
  EXPECT_EQ(Json()["finished"], true);
}

TEST_F(BoardAgrees, PlacesNotAnnouncedWaitWhenTheRaceIsKilledDuringItsPlacePages) {
  ASSERT_NO_FATAL_FAILURE(Groups({{"CUBS", {"AMY", "BEN"}}}));
  Save(1, 9, HeatRecord{{"BEN", "AMY", "BEN", "AMY", " 2.345", "290.7"}});
  Save(1, 44, HeatRecord{{"AMY", "BEN", "BEN", "AMY", " 2.100", "324.6"}});
  LiveState page = Showing(LiveShows::Place, 1);
  page.place = 2;
  page.placed = "AMY";
  page.announced = {{1, 2}};
  page.writer.started += 1;  // killed while the second place page was up
  Publish(page);
  const auto j = Json();
  EXPECT_EQ(j["live"], false);
  EXPECT_EQ(j["groups"][0]["places"], (nlohmann::json{{"first", nullptr}, {"second", "AMY"}, {"third", nullptr}}));
  EXPECT_EQ(j["finished"], false);
}

// Five groups of three: every third place is announced in stage 9, then CUBS's final
// in stage 10. The projector's places start with CUBS, the latest.
TEST_F(BoardAgrees, TheProjectorsPlacesShowTheLatestFirst) {
  const std::vector<std::string> names = {"CUBS", "DENS", "FOXES", "OWLS", "WOLF"};
  std::vector<test::GroupList> groups;
  for (const std::string& n : names) groups.push_back({n, {"AMY", "BEN", "CAL"}});
  ASSERT_NO_FATAL_FAILURE(Groups(groups));
  RaceUntil([](const HeatRef&) { return false; });
  LiveState gate = Showing(LiveShows::Gate, 2, 44);
  for (int g = 1; g <= 5; ++g) gate.announced.push_back({g, 3});
  gate.announced.push_back({1, 2});
  gate.announced.push_back({1, 1});
  // The next heat at the gate: DENS's final (its record is there from an earlier run).
  const DerbyView before = BuildView(d.DataDir);
  for (const BracketHeatView& b : before.groups[1].bracket)
    if (b.heat == 44) {
      gate.blue = b.blue;
      gate.gold = b.gold;
    }
  Publish(gate);
  const std::string show = ShowPage(BuildView(d.DataDir), "");
  const auto places = show.find("<h2>Places</h2>");
  ASSERT_NE(places, std::string::npos) << show;
  std::size_t firstGroup = std::string::npos;
  std::string latest;
  for (const std::string& n : names)
    if (const auto at = show.find(n, places); at < firstGroup) {
      firstGroup = at;
      latest = n;
    }
  EXPECT_EQ(latest, "CUBS") << show.substr(places);
}

}  // namespace
}  // namespace slop::board

// The board beside a running race program: what it takes from the program's state file
// (the heat on the operator's screen, its lanes, a heat raced again, the last result,
// the places announced so far) and what it takes from the records alone without it.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "board/derbyview.h"
#include "board/pagekit.h"
#include "board/pages.h"
#include "derbyondisk.h"
#include "model/heatrecord.h"
#include "model/livestate.h"
#include "support/fakes.h"

namespace slop::board {
namespace {

// Group CUBS of AMY and BEN: heat 9, then the final, heat 44.
class BoardLive : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(test::WriteGroups(d, dir / "DERBY", {{"CUBS", {"AMY", "BEN"}}}));
    ASSERT_EQ(SaveHeatRecord(HeatRecordPath(d, 1, 9), HeatRecord{{"BEN", "AMY", "BEN", "AMY", " 2.345", "290.7"}}), 0);
  }
  void SaveFinal() {
    // The unbeaten BEN wins the final: first BEN, second AMY, no heat 50.
    ASSERT_EQ(SaveHeatRecord(HeatRecordPath(d, 1, 44), HeatRecord{{"AMY", "BEN", "BEN", "AMY", " 2.100", "324.6"}}), 0);
  }
  LiveState Live(LiveShows shows, int heat = 44) {
    LiveState s;
    s.writer = SelfProcess();
    s.shows = shows;
    s.group = 1;
    s.groupName = "CUBS";
    s.heat = heat;
    s.label = "CUBS____.#" + std::to_string(heat);
    return s;
  }
  void Publish(const LiveState& s) { ASSERT_EQ(WriteLiveState(d.DataDir, s), 0); }
  static LiveResult FinalResult() { return {1, 44, "CUBS____.#44", 'G', "BEN", "AMY", "2.100", "324.6"}; }

  test::TempDir dir;
  DerbyData d;
};

TEST_F(BoardLive, APlaceWaitsForItsPageWhileTheProgramRaces) {
  SaveFinal();
  auto places = [&] {
    const DerbyView v = BuildView(d.DataDir);
    const GroupView& g = v.groups.at(0);
    std::string s = std::string(g.first ? "1:" + *g.first : "") + (g.second ? " 2:" + *g.second : "");
    s += " / " + std::to_string(g.entrants[0].place) + std::to_string(g.entrants[1].place);
    s += g.finished ? " finished" : "";
    s += v.finished ? " over" : "";
    return s;
  };
  EXPECT_EQ(places(), "1:BEN 2:AMY / 21 finished over") << "the records alone";

  LiveState s = Live(LiveShows::Result);
  s.last = FinalResult();
  Publish(s);  // the final's result on the screen, saved, no page yet
  EXPECT_EQ(places(), " / 00");
  s.shows = LiveShows::Place;
  s.place = 2;
  s.placed = "AMY";
  s.announced = {{1, 2}};
  Publish(s);
  EXPECT_EQ(places(), " 2:AMY / 20") << "second place shown, first not yet";
  {
    // Every heat is run and the place page is up: the pages show it.
    const DerbyView v = BuildView(d.DataDir);
    const std::string html = HtmlPage(v);
    EXPECT_NE(html.find(
                  "<h2>CUBS: Second place</h2><p class=\"pair\"><a class=\"who\" href=\"/group/CUBS/1\">AMY</a></p>"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("2 heats run, none to go"), std::string::npos) << html;
    const std::string show = ShowPage(v, "");
    EXPECT_NE(show.find("<p class=\"what\">Second place</p><p class=\"who\">AMY</p>"), std::string::npos) << show;
  }
  s.place = 1;
  s.placed = "BEN";
  s.announced.push_back({1, 1});
  Publish(s);
  EXPECT_EQ(places(), "1:BEN 2:AMY / 21 finished over");

  // Over: the race ended (here before any page was shown), or its program has gone.
  s.shows = LiveShows::Ended;
  s.announced.clear();
  Publish(s);
  EXPECT_EQ(places(), "1:BEN 2:AMY / 21 finished over");
  s.shows = LiveShows::Gate;
  s.writer.started += 1;  // the id now belongs to another process
  Publish(s);
  EXPECT_EQ(places(), "1:BEN 2:AMY / 21 finished over");

  // And the JSON says the same.
  s = Live(LiveShows::Place);
  s.place = 2;
  s.placed = "AMY";
  s.announced = {{1, 2}};
  Publish(s);
  const auto j = nlohmann::json::parse(JsonData(BuildView(d.DataDir)));
  EXPECT_EQ(j["groups"][0]["places"], (nlohmann::json{{"first", nullptr}, {"second", "AMY"}, {"third", nullptr}}));
  EXPECT_EQ(j["groups"][0]["entrants"][1]["place"], nullptr);
  EXPECT_EQ(j["live"], true);
}

TEST_F(BoardLive, NowRacingIsTheHeatOnTheOperatorsScreen) {
  auto now = [&] { return nlohmann::json::parse(JsonData(BuildView(d.DataDir)))["now"]; };
  auto json = [&] { return nlohmann::json::parse(JsonData(BuildView(d.DataDir))); };
  EXPECT_EQ(now(), nullptr) << "the records alone: nothing races";
  EXPECT_EQ(json()["next"][0], (nlohmann::json{{"group", "CUBS"},
                                               {"heat", 44},
                                               {"name", "CUBS heat 44"},
                                               {"label", "CUBS____.#44"},
                                               {"entrants", {"BEN", "AMY"}}}))
      << "the heat the race takes next, without lanes";
  EXPECT_EQ(json()["last"]["label"], "CUBS____.#09") << "the newest heat raced";
  EXPECT_EQ(json()["live"], false);

  LiveState s = Live(LiveShows::Record);
  s.first = "BEN";
  s.second = "AMY";
  Publish(s);
  EXPECT_EQ(now(), (nlohmann::json{{"group", "CUBS"},
                                   {"heat", 44},
                                   {"name", "CUBS heat 44"},
                                   {"label", "CUBS____.#44"},
                                   {"entrants", {"BEN", "AMY"}},
                                   {"blue", nullptr},
                                   {"gold", nullptr},
                                   {"state", "saved heat offered"},
                                   {"rerun", false}}));
  s = Live(LiveShows::Gate);  // the lanes chosen the other way round
  s.blue = "AMY";
  s.gold = "BEN";
  Publish(s);
  EXPECT_EQ(now(), (nlohmann::json{{"group", "CUBS"},
                                   {"heat", 44},
                                   {"name", "CUBS heat 44"},
                                   {"label", "CUBS____.#44"},
                                   {"entrants", {"AMY", "BEN"}},
                                   {"blue", "AMY"},
                                   {"gold", "BEN"},
                                   {"state", "at the gate"},
                                   {"rerun", false}}));

  // Heat 9 raced again although its record is saved: it is the one racing, and the
  // heat the records would race next is still on deck.
  s = Live(LiveShows::Gate, 9);
  s.label = "CUBS____.#09";
  s.blue = "AMY";
  s.gold = "BEN";
  s.rerun = true;
  Publish(s);
  auto j = json();
  EXPECT_EQ(j["now"]["label"], "CUBS____.#09");
  EXPECT_EQ(j["now"]["rerun"], true);
  EXPECT_EQ(j["now"]["blue"], "AMY");
  ASSERT_FALSE(j["next"].empty());
  EXPECT_EQ(j["next"][0]["label"], "CUBS____.#44");

  // The final's result on the screen: still the heat now racing until it is saved.
  SaveFinal();
  s = Live(LiveShows::Result);
  s.blue = "AMY";
  s.gold = "BEN";
  s.last = FinalResult();
  s.last->time = "2.099";  // the re-run on screen, not what the record holds
  Publish(s);
  j = json();
  EXPECT_EQ(j["now"]["label"], "CUBS____.#44");
  EXPECT_EQ(j["now"]["state"], "finished");
  EXPECT_EQ(j["last"], (nlohmann::json{{"group", "CUBS"},
                                       {"heat", 44},
                                       {"name", "CUBS heat 44"},
                                       {"label", "CUBS____.#44"},
                                       {"winner", "BEN"},
                                       {"loser", "AMY"},
                                       {"lane", "gold"},
                                       {"time", "2.099"},
                                       {"speed", "324.6"},
                                       {"tie", false}}));
  s.last = FinalResult();  // now the record says what the screen showed: taken
  Publish(s);
  EXPECT_TRUE(json()["now"].is_null());

  // A heat of a list that has changed since (the group renamed) is not believed.
  s = Live(LiveShows::Gate, 9);
  s.label = "DENS____.#09";
  Publish(s);
  EXPECT_TRUE(json()["now"].is_null());
}

// A heat on the operator's screen that the records have later on deck is the one racing
// and is no longer on deck; the heat the records would race next still is.
TEST_F(BoardLive, TheHeatOnTheOperatorsScreenIsNotAlsoOnDeck) {
  ASSERT_NO_FATAL_FAILURE(test::WriteGroups(d, d.DataDir, {{"CUBS", {"AMY", "BEN"}}, {"DENS", {"CAL", "DAN"}}}));
  auto labels = [](const nlohmann::json& list) {
    std::vector<std::string> out;
    for (const auto& p : list) out.push_back(p["label"]);
    return out;
  };
  auto j = nlohmann::json::parse(JsonData(BuildView(d.DataDir)));
  ASSERT_TRUE(j["now"].is_null()) << "nothing races without the race program";
  // The final's pairing is known through the byes of heats 43 and 49: on deck as well.
  ASSERT_EQ(labels(j["next"]), (std::vector<std::string>{"DENS____.#09", "CUBS____.#44"})) << "the records alone";
  std::map<int, nlohmann::json> cubs;
  for (const auto& b : j["groups"][0]["bracket"]) cubs[b["heat"].get<int>()] = b;
  EXPECT_EQ(cubs[49]["state"], "not needed");
  EXPECT_EQ(cubs[49]["winner"], "AMY");
  EXPECT_EQ(cubs[44]["state"], "paired");
  EXPECT_EQ(cubs[44]["entrants"], (nlohmann::json{"BEN", "AMY"}));

  LiveState s = Live(LiveShows::Gate);
  s.blue = "AMY";
  s.gold = "BEN";
  Publish(s);
  j = nlohmann::json::parse(JsonData(BuildView(d.DataDir)));
  EXPECT_EQ(j["now"]["label"], "CUBS____.#44");
  EXPECT_EQ(labels(j["next"]), std::vector<std::string>{"DENS____.#09"});
}

}  // namespace
}  // namespace slop::board

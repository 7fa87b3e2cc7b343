// Whole races on the programmable track: which heats are raced, the byes, the order in
// which groups take turns, the place pages, and the triple-elimination counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "model/bracketmodel.h"
#include "model/livestate.h"
#include "race/bracket.h"
#include "racekit.h"
#include "shell/resultsfile.h"
#include "ui/panels.h"

namespace slop {
namespace {

struct RacedHeat {
  int group, heat;
  std::string blue, gold;
  int outcome;
  std::string Winner() const { return outcome == 1 ? blue : gold; }
  std::string Loser() const { return outcome == 1 ? gold : blue; }
};

struct Place {
  int group;
  std::string place, name;
  bool operator==(const Place&) const = default;
};

// The stage that runs a heat.
int StageOf(int heat) {
  static const int last[] = {8, 16, 24, 31, 36, 39, 41, 42};
  for (int s = 0; s < 8; ++s)
    if (heat <= last[s]) return s + 1;
  return heat == 43 || heat == 49 ? 9 : 10;
}

std::vector<std::string> Names(const std::string& prefix, int n) {
  std::vector<std::string> v;
  for (int i = 1; i <= n; ++i) v.push_back(prefix + std::to_string(i));
  return v;
}

// Runs a timed race in which `outcome` (group, heat, Blue name, Gold name) decides each
// heat, accepting every result and every page the way an operator would.
class RaceRun {
 public:
  std::function<int(int, int, const std::string&, const std::string&)> outcome;
  std::vector<RacedHeat> raced;
  std::vector<Place> places;
  // Heats whose saved record was offered, with the lanes they had then; each is taken.
  std::vector<RacedHeat> offered;
  // The operator ends the race at the prompt after this many decided heats (0: never).
  int endAfter = 0;
  // Heats whose saved record the operator runs again ("Rerun this heat") instead.
  std::set<int> rerun;
  std::int16_t mode = 1;  // 2: a manual race, where the operator always names Blue
  test::RaceKit r;

  void Group(int g, const std::string& name, int n) { r.Group(g, name, Names(name.substr(0, 1), n)); }

  void Run() {
    r.track.decide = [this] {
      const auto& data = r.d.data;
      const HeatSlot& s = r.d.race.Heat(data.CurrentHeat, data.CurrentGroup);
      RacedHeat h{data.CurrentGroup, data.CurrentHeat, FullName(data, data.CurrentGroup, s.Blue),
                  FullName(data, data.CurrentGroup, s.Gold), 0};
      h.outcome = outcome(h.group, h.heat, h.blue, h.gold);
      raced.push_back(h);
      return h.outcome;
    };
    r.keys.answer = [this](const ScreenModel& s) -> std::optional<KeyCode> {
      if (!queued_.empty()) {
        const KeyCode k = queued_.front();
        queued_.pop_front();
        return k;
      }
      const std::string status = test::StatusText(s);
      if (status.find("Select the winner (") != std::string::npos) {
        const auto& data = r.d.data;
        const HeatSlot& h = r.d.race.Heat(data.CurrentHeat, data.CurrentGroup);
        raced.push_back({data.CurrentGroup, data.CurrentHeat, FullName(data, data.CurrentGroup, h.Blue),
                         FullName(data, data.CurrentGroup, h.Gold), 1});
        return key::Enter;
      }
      if (status.find("An existing heat record was found") != std::string::npos) {
        const auto& data = r.d.data;
        const HeatSlot& h = r.d.race.Heat(data.CurrentHeat, data.CurrentGroup);
        offered.push_back({data.CurrentGroup, data.CurrentHeat, FullName(data, data.CurrentGroup, h.Blue),
                           FullName(data, data.CurrentGroup, h.Gold), 0});
        if (rerun.count(data.CurrentHeat) != 0) {
          queued_ = {key::Enter};
          return key::Right;  // "Rerun this heat"
        }
        return key::Enter;  // "Use existing heat"
      }
      if (status.find("Press ESC to alter results") != std::string::npos) {
        if (endAfter > 0 && ++prompts_ == endAfter) {
          // "End Race" in the alteration menu, then "Yes".
          queued_ = {key::Right, key::Right, key::Right, key::Enter, key::Right, key::Enter};
          return key::Esc;
        }
        return 'c';
      }
      if (status.find("Tie declared") != std::string::npos) return 'c';
      if (IsPlacePage(s)) {
        places.push_back(WhichPlace(s));
        return 'c';
      }
      return std::nullopt;
    };
    r.d.data.RaceMode = mode;
    RunRace(r.d);
  }

  // The heats of group g as raced, the re-runs after ties left out.
  std::vector<RacedHeat> Decided(int g) const {
    std::vector<RacedHeat> v;
    for (const auto& h : raced)
      if (h.group == g && h.outcome != 3) v.push_back(h);
    return v;
  }
  std::map<std::string, int> Defeats(int g) const {
    std::map<std::string, int> lost;
    for (const auto& h : Decided(g)) ++lost[h.Loser()];
    return lost;
  }

 private:
  std::deque<KeyCode> queued_;
  int prompts_ = 0;

  static bool IsPlacePage(const ScreenModel& s) {
    return std::all_of(s.cells.begin(), s.cells.end(), [](const ScreenCell& c) { return c.attr == 31; });
  }
  // Which entrant and place the page shows, found by drawing every candidate page.
  Place WhichPlace(const ScreenModel& s) const {
    for (int g = 1; g <= r.d.data.GroupCount; ++g)
      for (int c = 1; c <= CountEntrants(r.d.data, g); ++c)
        for (const char* place : {"  FIRST PLACE", "  SECOND PLACE", "  THIRD PLACE"}) {
          test::TestKit scratch;
          scratch.keys.Type('x');
          PlacePage(scratch.kit, "", FullName(r.d.data, g, c), " WINS", place, "", 31);
          if (scratch.kit.screen.cells == s.cells) return {g, place, FullName(r.d.data, g, c)};
        }
    ADD_FAILURE() << "a page in the place colour that names no entrant";
    return {};
  }
};

// Lower entrant numbers are faster cars.
int Stronger(int, int, const std::string& blue, const std::string& gold) {
  return std::stoi(blue.substr(1)) < std::stoi(gold.substr(1)) ? 1 : 2;
}

TEST(RunRace, SmallGroupsRaceTheDescribedHeats) {
  {
    RaceRun run;
    run.outcome = Stronger;
    run.Group(1, "ONE", 1);
    run.Run();
    EXPECT_TRUE(run.raced.empty());
    EXPECT_EQ(run.places, (std::vector<Place>{{1, "  FIRST PLACE", "O1"}}));
  }
  {
    RaceRun run;  // the unbeaten entrant wins the final: no heat 50
    run.outcome = Stronger;
    run.Group(1, "TWO", 2);
    run.Run();
    ASSERT_EQ(run.raced.size(), 2u);
    EXPECT_EQ(run.raced[0].heat, 9);
    EXPECT_EQ(run.raced[1].heat, 44);
    EXPECT_EQ(run.places, (std::vector<Place>{{1, "  SECOND PLACE", "T2"}, {1, "  FIRST PLACE", "T1"}}));
  }
  {
    RaceRun run;  // the survivor wins the final: heat 50 decides, on exchanged lanes
    run.outcome = [](int, int heat, const std::string& b, const std::string& g) {
      return heat == 44 ? (b == "T2" ? 1 : 2) : Stronger(0, 0, b, g);
    };
    run.Group(1, "TWO", 2);
    run.Run();
    ASSERT_EQ(run.raced.size(), 3u);
    EXPECT_EQ(run.raced[2].heat, 50);
    EXPECT_EQ(run.raced[2].blue, run.raced[1].gold);
    EXPECT_EQ(run.raced[2].gold, run.raced[1].blue);
    EXPECT_EQ(run.places, (std::vector<Place>{{1, "  SECOND PLACE", "T2"}, {1, "  FIRST PLACE", "T1"}}));
  }
  {
    RaceRun run;
    run.outcome = Stronger;
    run.Group(1, "THREE", 3);
    run.Run();
    ASSERT_GE(run.raced.size(), 2u);
    EXPECT_EQ(run.raced[0].heat, 9);
    EXPECT_EQ((std::set<std::string>{run.raced[0].blue, run.raced[0].gold}), (std::set<std::string>{"T3", "T2"}));
    EXPECT_EQ(run.raced[1].heat, 17);
    EXPECT_EQ((std::set<std::string>{run.raced[1].blue, run.raced[1].gold}), (std::set<std::string>{"T2", "T1"}));
    EXPECT_EQ(run.places, (std::vector<Place>{{1, "  THIRD PLACE", "T3"},
                                              {1, "  SECOND PLACE", "T2"},
                                              {1, "  FIRST PLACE", "T1"}}));
  }
}

// Every group size, strongest-wins and random outcomes: the counts of a triple
// elimination, the heats raced, and pages that name the right entrants.
// The state file says which place pages have been shown, as each is shown, and that the
// race is over at the end.
TEST(RunRace, PlacePagesAndTheEndArePublishedAsTheyAreShown) {
  RaceRun run;
  run.outcome = Stronger;
  run.Group(1, "THREE", 3);
  std::vector<LiveState> atPages;
  run.r.keys.beforeRead = [&](int) {
    const ScreenModel& s = run.r.kit.screen;
    if (std::all_of(s.cells.begin(), s.cells.end(), [](const ScreenCell& c) { return c.attr == 31; }))
      if (const auto live = ReadLiveState(run.r.d.data.DataDir)) atPages.push_back(*live);
  };
  run.Run();
  ASSERT_EQ(atPages.size(), 3u);
  const std::vector<std::pair<int, int>> announced = {{1, 3}, {1, 2}, {1, 1}};
  const char* names[] = {"T3", "T2", "T1"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(atPages[i].shows, LiveShows::Place);
    EXPECT_EQ(atPages[i].place, announced[i].second);
    EXPECT_EQ(atPages[i].placed, names[i]);
    const std::vector<std::pair<int, int>> sofar(announced.begin(), announced.begin() + static_cast<long>(i) + 1);
    EXPECT_EQ(atPages[i].announced, sofar);
  }
  const auto end = ReadLiveState(run.r.d.data.DataDir);
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->shows, LiveShows::Ended);
  EXPECT_EQ(end->announced, announced);
  ASSERT_TRUE(end->last.has_value());
  EXPECT_EQ(end->last->heat, run.raced.back().heat);
}

TEST(RunRace, TripleEliminationForEveryGroupSize) {
  for (const int n : {1, 2, 3, 4, 8, 9, 16})
    for (const unsigned seed : {0u, 1u, 2u, 3u}) {
      SCOPED_TRACE("entrants " + std::to_string(n) + ", seed " + std::to_string(seed));
      RaceRun run;
      std::mt19937 coin(seed);
      run.outcome = [&](int g, int h, const std::string& b, const std::string& gold) {
        return seed == 0 ? Stronger(g, h, b, gold) : static_cast<int>(coin() % 2) + 1;
      };
      run.r.rng.Seed(seed);
      run.Group(1, "CUBS", n);
      run.Run();

      const auto heats = run.Decided(1);
      for (const auto& h : heats) {
        EXPECT_FALSE(h.blue.empty() || h.gold.empty()) << "heat " << h.heat << " is a bye";
        EXPECT_TRUE(h.heat <= 44 || h.heat >= 49) << h.heat;
      }
      for (std::size_t i = 1; i < heats.size(); ++i)
        EXPECT_LT(std::make_pair(StageOf(heats[i - 1].heat), heats[i - 1].heat),
                  std::make_pair(StageOf(heats[i].heat), heats[i].heat));
      if (n == 16) {
        EXPECT_GE(heats.size(), 44u);
        EXPECT_LE(heats.size(), 46u);
      }
      if (n == 1) {
        EXPECT_TRUE(heats.empty());
        EXPECT_EQ(run.places, (std::vector<Place>{{1, "  FIRST PLACE", "C1"}}));
        continue;
      }
      // The final (or its rematch) is the last heat: its winner first, loser second.
      const std::string first = heats.back().Winner(), second = heats.back().Loser();
      EXPECT_GE(heats.back().heat, 44);
      auto lost = run.Defeats(1);
      EXPECT_LE(lost[first], 2);
      EXPECT_GE(lost[second], 2);
      EXPECT_LE(lost[second], 3);
      // Everyone else is out with exactly three lost heats; third place went last.
      std::string third;
      for (const auto& h : heats)
        if (h.Loser() != first && h.Loser() != second) third = h.Loser();
      for (const auto& name : Names("C", n))
        if (name != first && name != second) {
          EXPECT_EQ(lost[name], 3) << name;
        }
      std::vector<Place> want;
      if (n >= 3) want.push_back({1, "  THIRD PLACE", third});
      want.push_back({1, "  SECOND PLACE", second});
      want.push_back({1, "  FIRST PLACE", first});
      EXPECT_EQ(run.places, want);
      // Every decided heat is on disk as it was raced.
      for (const auto& h : heats) {
        EXPECT_EQ(ParseHeatRecord(run.r.Record(1, h.heat)),
                  (HeatRecord{{h.blue, h.gold, h.Winner(), h.Loser(), " 2.345", "290.7"}}))
            << "heat " << h.heat;
      }
    }
}

TEST(RunRace, GroupsTakeTurnsBlockByBlockAndThirdPlacesComeFirst) {
  RaceRun run;
  run.outcome = Stronger;
  run.Group(1, "ALPHA", 16);
  run.Group(2, "BETA", 5);
  run.Run();
  // Sorted by stage first, then by group: every group runs a stage before the next.
  for (std::size_t i = 1; i < run.raced.size(); ++i) {
    const auto& a = run.raced[i - 1];
    const auto& b = run.raced[i];
    EXPECT_LE(std::make_pair(StageOf(a.heat), a.group), std::make_pair(StageOf(b.heat), b.group))
        << "group " << a.group << " heat " << a.heat << " before group " << b.group << " heat " << b.heat;
  }
  // The 16 race all of stage 1; the five have only byes there and start in heat 9,
  // after the first group's heats 9 to 16.
  EXPECT_EQ(run.raced[7].heat, 8);
  EXPECT_EQ(run.raced[15].heat, 16);
  EXPECT_EQ(run.raced[16].group, 2);
  EXPECT_EQ(run.raced[16].heat, 9);
  ASSERT_EQ(run.places.size(), 6u);
  EXPECT_EQ(run.places[0], (Place{1, "  THIRD PLACE", run.places[0].name}));
  EXPECT_EQ(run.places[1], (Place{2, "  THIRD PLACE", run.places[1].name}));
  EXPECT_EQ(run.places[2], (Place{1, "  SECOND PLACE", "A2"}));
  EXPECT_EQ(run.places[3], (Place{1, "  FIRST PLACE", "A1"}));
  EXPECT_EQ(run.places[4], (Place{2, "  SECOND PLACE", "B2"}));
  EXPECT_EQ(run.places[5], (Place{2, "  FIRST PLACE", "B1"}));
}

TEST(RunRace, ManualRaceRunsTheWholeBracket) {
  RaceRun run;
  run.mode = 2;
  run.Group(1, "CUBS", 4);
  run.Run();
  EXPECT_EQ(run.r.track.reads, 0);
  const auto heats = run.Decided(1);
  ASSERT_FALSE(heats.empty());
  for (const auto& h : heats)
    EXPECT_EQ(ParseHeatRecord(run.r.Record(1, h.heat)),
              (HeatRecord{{h.blue, h.gold, h.blue, h.gold, " .000", "     "}}));
  ASSERT_EQ(run.places.size(), 3u);
  EXPECT_EQ(run.places[2], (Place{1, "  FIRST PLACE", heats.back().blue}));
  EXPECT_EQ(run.places[1], (Place{1, "  SECOND PLACE", heats.back().gold}));
}

TEST(RunRace, EndedRaceResumesFromTheSavedHeats) {
  RaceRun whole;  // the same race without a break, for comparison
  whole.outcome = Stronger;
  whole.r.rng.Seed(7);
  whole.Group(1, "CUBS", 16);
  whole.Run();

  RaceRun run;
  run.outcome = Stronger;
  run.r.rng.Seed(7);
  run.Group(1, "CUBS", 16);
  run.endAfter = 11;  // heat 11, in the middle of stage 2
  run.Run();
  EXPECT_EQ(run.r.d.data.RaceMode, 0);
  ASSERT_EQ(run.raced.size(), 11u);
  const RacedHeat ended = run.raced.back();
  EXPECT_EQ(ended.heat, 11);
  EXPECT_EQ(run.r.Record(1, ended.heat), "");  // never saved
  for (int h = ended.heat + 1; h <= 16; ++h) EXPECT_EQ(run.r.Record(1, h), "") << h;
  for (int h = 17; h <= 24; ++h) {
    EXPECT_EQ(run.r.d.race.Heat(h, 1).Blue, 0) << "heat " << h << " was filled";
    EXPECT_EQ(run.r.d.race.Heat(h, 1).Gold, 0) << "heat " << h << " was filled";
  }
  EXPECT_TRUE(run.places.empty());

  // Run again: the ten saved heats are offered and taken over, whatever lanes they get.
  std::vector<RacedHeat> before(run.raced.begin(), run.raced.end() - 1);
  run.raced.clear();
  run.endAfter = 0;
  run.Run();
  ASSERT_EQ(run.offered.size(), before.size());
  int exchanged = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(run.offered[i].heat, before[i].heat);
    exchanged += run.offered[i].blue != before[i].blue;
    const HeatSlot& s = run.r.d.race.Heat(before[i].heat, 1);
    EXPECT_EQ(FullName(run.r.d.data, 1, s.Winner), before[i].Winner()) << "heat " << before[i].heat;
  }
  EXPECT_GT(exchanged, 0) << "no saved heat came back on the other lanes";
  for (const auto& h : run.raced) EXPECT_GE(h.heat, ended.heat) << "a saved heat was raced again";
  EXPECT_EQ(run.places, whole.places);
}

// A resumed race re-runs heat 43 or 44 and this time the entrant with fewer defeats
// wins, so the rematch 49 or 50 run before is not needed: its record goes, as a bye's
// does, and the results file names the places the race announced.
TEST(RunRace, ARematchNoLongerNeededLeavesNoRecord) {
  for (const int heat : {43, 44}) {
    const int rematch = heat + 6;
    SCOPED_TRACE(heat);
    RaceRun run;
    bool again = false;
    // Heats 43 and 49 pit the winner of heat 37 (one defeat) against the survivor;
    // heats 44 and 50 the unbeaten winner of heat 25 against the winner of 49. The first
    // time round the underdog wins the re-run heat and its rematch, so the stale record
    // names other places than the race will.
    run.outcome = [&](int g, int h, const std::string& blue, const std::string& gold) {
      if (h < 43) return Stronger(g, h, blue, gold);
      auto& d = run.r.d;
      const std::string favourite = FullName(d.data, g, d.race.Heat(h == 43 || h == 49 ? 37 : 25, g).Winner);
      const bool favouriteWins = again || (h != heat && h != rematch);
      return (blue == favourite) == favouriteWins ? 1 : 2;
    };
    run.Group(1, "CUBS", 8);
    run.Run();
    ASSERT_TRUE(std::any_of(run.raced.begin(), run.raced.end(), [&](const RacedHeat& h) { return h.heat == rematch; }));
    ASSERT_NE(run.r.Record(1, rematch), "");

    again = true;
    run.raced.clear();
    run.places.clear();
    run.rerun = {heat};
    run.Run();
    ASSERT_EQ(run.raced.front().heat, heat);
    for (const auto& h : run.raced) EXPECT_NE(h.heat, rematch);
    EXPECT_FALSE(std::filesystem::exists(run.r.RecordPath(1, rematch)));

    int error = 0;
    ASSERT_TRUE(WriteResultsFile(run.r.d, error));
    const std::string results = test::ReadFile(ResultsFilePath(run.r.d.data));
    ASSERT_EQ(run.places.size(), 3u);
    for (const auto& [line, place] : {std::pair{"[ FINISH 3 ] ", 0}, {"[ FINISH 2 ] ", 1}, {"[ FINISH 1 ] ", 2}}) {
      const auto at = results.find(line);
      ASSERT_NE(at, std::string::npos) << line;
      EXPECT_EQ(results.substr(at + 13, run.places[static_cast<std::size_t>(place)].name.size() + 5),
                run.places[static_cast<std::size_t>(place)].name + " won ")
          << line;
    }
  }
}

TEST(RunRace, SeedingStartsAfreshForAChangedGroup) {
  RaceRun run;
  run.outcome = Stronger;
  run.Group(1, "CUBS", 16);
  run.Run();
  std::filesystem::remove_all(run.r.d.data.DataDir);  // no saved heat to offer
  std::filesystem::create_directory(run.r.d.data.DataDir);
  run.Group(1, "CUBS", 3);
  run.raced.clear();
  run.places.clear();
  run.Run();
  const HeatSlot expect[8] = {{3, 0, 0, 0}, {2, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0},
                              {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
  for (int h = 1; h <= 8; ++h) {
    EXPECT_EQ(run.r.d.race.Heat(h, 1).Blue, expect[h - 1].Blue) << h;
    EXPECT_EQ(run.r.d.race.Heat(h, 1).Gold, expect[h - 1].Gold) << h;
  }
  EXPECT_EQ(run.raced.front().heat, 9);
  EXPECT_EQ(run.places.size(), 3u);
}

// Follows a race with the bracket model: before every heat RunRace races, the model
// (byes settled) names that heat as the next with the same two entrants, and every heat
// it had put on deck comes in the order it said, with the pairing it said.
class ModelWatch {
 public:
  explicit ModelWatch(RaceRun& run) : run_(run), model_(BracketModel::FromData(run.r.d.data)) {
    auto decide = run.outcome;
    run.outcome = [this, decide](int g, int h, const std::string& b, const std::string& gold) {
      const int result = decide(g, h, b, gold);
      Check(g, h, b, gold, result);
      return result;
    };
  }
  // The byes after the last raced heat settle without a race.
  const BracketModel& model() {
    while (model_.SettleNextBye()) {
    }
    return model_;
  }
  int checked = 0, predicted = 0;

 private:
  void Check(int g, int h, const std::string& b, const std::string& gold, int result) {
    while (model_.SettleNextBye()) {
    }
    const auto next = model_.Next();
    ASSERT_TRUE(next.has_value()) << "RunRace raced group " << g << " heat " << h << " after the end";
    EXPECT_EQ(*next, (HeatRef{g, h}));
    const auto& data = run_.r.d.data;
    const HeatSlot& known = model_.Slot(g, h);
    EXPECT_EQ((std::set<std::string>{FullName(data, g, known.Blue), FullName(data, g, known.Gold)}),
              (std::set<std::string>{b, gold}))
        << "group " << g << " heat " << h;
    if (!onDeck_.empty()) {
      EXPECT_EQ(onDeck_.front().first, (HeatRef{g, h}))
          << "on deck was group " << onDeck_.front().first.group << " heat " << onDeck_.front().first.heat;
      EXPECT_EQ(onDeck_.front().second, (std::set<std::string>{b, gold}));
      if (result != 3) onDeck_.erase(onDeck_.begin());  // a tie is run again
      ++predicted;
    }
    ++checked;
    if (result == 3) return;
    HeatSlot s = run_.r.d.race.Heat(h, g);
    s.Winner = result == 1 ? s.Blue : s.Gold;
    s.Loser = result == 1 ? s.Gold : s.Blue;
    model_.Decide(s);
    while (model_.SettleNextBye()) {
    }
    // What the model now knows to come after the next heat, checked as they are raced.
    onDeck_.clear();
    if (const auto after = model_.Next()) {
      onDeck_.push_back({*after, Pairing(*after)});
      for (const HeatRef& r : model_.OnDeck(50)) onDeck_.push_back({r, Pairing(r)});
    }
  }
  std::set<std::string> Pairing(const HeatRef& r) const {
    const HeatSlot& s = model_.Slot(r.group, r.heat);
    return {FullName(run_.r.d.data, r.group, s.Blue), FullName(run_.r.d.data, r.group, s.Gold)};
  }

  RaceRun& run_;
  BracketModel model_;
  std::vector<std::pair<HeatRef, std::set<std::string>>> onDeck_;
};

// The place pages the model's places give, in the order RunRace shows them for a group.
std::vector<Place> ModelPages(const BracketModel& m, const DerbyData& d, int g) {
  std::vector<Place> v;
  const Places p = m.PlacesOf(g);
  if (!p.finalKnown) return v;
  if (m.Present(g, p.third)) v.push_back({g, "  THIRD PLACE", FullName(d, g, p.third)});
  if (m.Present(g, p.second)) v.push_back({g, "  SECOND PLACE", FullName(d, g, p.second)});
  v.push_back({g, "  FIRST PLACE", FullName(d, g, p.first)});
  return v;
}

std::optional<HeatRecord> DiskRecord(const DerbyData& d, int g, int h) {
  HeatRecord r;
  int why = 0;
  if (ReadHeatRecord(HeatRecordPath(d, g, h), r, why) != RecordState::Found) return std::nullopt;
  return r;
}

TEST(BracketModel, AgreesWithRunRaceForEveryGroupSizeAndOutcome) {
  for (int n = 1; n <= 16; ++n)
    for (int pattern = 0; pattern < 4; ++pattern) {
      SCOPED_TRACE("entrants " + std::to_string(n) + ", pattern " + std::to_string(pattern));
      RaceRun run;
      std::mt19937 coin(static_cast<unsigned>(n * 10 + pattern));
      std::set<std::pair<int, int>> tied;
      run.outcome = [&](int g, int h, const std::string& b, const std::string& gold) {
        switch (pattern) {
          case 0: return Stronger(g, h, b, gold);
          case 1: return 3 - Stronger(g, h, b, gold);  // the weaker car wins
          case 2: return static_cast<int>(coin() % 2) + 1;
          default:  // every heat tied once, then a coin
            return tied.insert({g, h}).second ? 3 : static_cast<int>(coin() % 2) + 1;
        }
      };
      run.r.rng.Seed(static_cast<unsigned>(pattern));
      run.Group(1, "CUBS", n);
      ModelWatch watch(run);
      const int most = watch.model().MostStillToRace(1);
      run.Run();
      EXPECT_EQ(watch.checked, static_cast<int>(run.raced.size()));
      EXPECT_GE(most, static_cast<int>(run.Decided(1).size())) << "raced more heats than the most it could";
      EXPECT_EQ(watch.model().MostStillToRace(1), 0);
      EXPECT_FALSE(watch.model().Next().has_value());
      EXPECT_EQ(ModelPages(watch.model(), run.r.d.data, 1), run.places);
      // Wins and losses as raced; out after the third.
      const auto lost = run.Defeats(1);
      for (int c = 1; c <= n; ++c) {
        const std::string name = FullName(run.r.d.data, 1, c);
        int won = 0;
        for (const auto& h : run.Decided(1)) won += h.Winner() == name;
        EXPECT_EQ(watch.model().Wins(1, c), won) << name;
        EXPECT_EQ(watch.model().Losses(1, c), lost.count(name) ? lost.at(name) : 0) << name;
      }
      // The saved records, replayed, reach the same end.
      BracketModel replayed = BracketModel::FromData(run.r.d.data);
      ReplayRecords(replayed, run.r.d.data, [&](int g, int h) { return DiskRecord(run.r.d.data, g, h); });
      EXPECT_FALSE(replayed.Next().has_value());
      EXPECT_EQ(ModelPages(replayed, run.r.d.data, 1), run.places);
    }
}

TEST(BracketModel, FollowsGroupsTakingTurns) {
  RaceRun run;
  std::mt19937 coin(5);
  run.outcome = [&](int, int, const std::string&, const std::string&) { return static_cast<int>(coin() % 2) + 1; };
  run.Group(1, "ALPHA", 16);
  run.Group(2, "BETA", 5);
  run.Group(3, "GAMMA", 1);
  ModelWatch watch(run);
  run.Run();
  EXPECT_EQ(watch.checked, static_cast<int>(run.raced.size()));
  EXPECT_GT(watch.predicted, watch.checked / 2) << "the model rarely knew the heats on deck";
  std::vector<Place> pages;
  for (int g = 1; g <= 3; ++g)
    for (const Place& p : ModelPages(watch.model(), run.r.d.data, g)) pages.push_back(p);
  std::vector<Place> shown = run.places;
  auto byGroup = [](const Place& a, const Place& b) { return a.group < b.group; };
  std::stable_sort(shown.begin(), shown.end(), byGroup);
  EXPECT_EQ(pages, shown);
}

// An ended race, replayed from its records, stands where the resumed race goes on:
// the replayed next heat is the first one the resumed race races.
TEST(BracketModel, ReplayedRecordsGiveWhatAResumedRaceDoes) {
  for (const int endAfter : {1, 11, 30}) {
    SCOPED_TRACE("ended after " + std::to_string(endAfter));
    RaceRun run;
    run.outcome = Stronger;
    run.r.rng.Seed(3);
    run.Group(1, "CUBS", 16);
    run.Group(2, "DENS", 7);
    run.endAfter = endAfter;
    run.Run();
    const RacedHeat ended = run.raced.back();

    BracketModel replayed = BracketModel::FromData(run.r.d.data);
    ReplayRecords(replayed, run.r.d.data, [&](int g, int h) { return DiskRecord(run.r.d.data, g, h); });
    ASSERT_TRUE(replayed.Next().has_value());
    EXPECT_EQ(*replayed.Next(), (HeatRef{ended.group, ended.heat}));
    const auto deck = replayed.OnDeck(50);

    run.raced.clear();
    run.endAfter = 0;
    run.Run();
    EXPECT_EQ(run.offered.size(), static_cast<std::size_t>(endAfter - 1));
    ASSERT_FALSE(run.raced.empty());
    EXPECT_EQ((HeatRef{run.raced[0].group, run.raced[0].heat}), *replayed.Next());
    // Every heat on deck is raced later, in the order listed; heats whose pairing was
    // still open come between them.
    EXPECT_FALSE(deck.empty());
    std::size_t at = 0;
    for (const HeatRef& h : deck) {
      while (++at < run.raced.size() && !(HeatRef{run.raced[at].group, run.raced[at].heat} == h)) {
      }
      EXPECT_LT(at, run.raced.size()) << "group " << h.group << " heat " << h.heat << " was on deck";
    }
    // The records of the whole derby replay to its end and its places.
    BracketModel whole = BracketModel::FromData(run.r.d.data);
    ReplayRecords(whole, run.r.d.data, [&](int g, int h) { return DiskRecord(run.r.d.data, g, h); });
    EXPECT_FALSE(whole.Next().has_value());
    std::vector<Place> pages;
    for (int g = 1; g <= 2; ++g)
      for (const Place& p : ModelPages(whole, run.r.d.data, g)) pages.push_back(p);
    std::vector<Place> shown = run.places;
    std::stable_sort(shown.begin(), shown.end(), [](const Place& a, const Place& b) { return a.group < b.group; });
    EXPECT_EQ(pages, shown);
  }
}

}  // namespace
}  // namespace slop

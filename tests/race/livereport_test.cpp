// What the race publishes in the live state file around the wait for the gate: the heat
// with its lanes before the wait, a saved heat offered and raced again, and a write
// that fails.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "model/livestate.h"
#include "race/heatrunner.h"
#include "racekit.h"

namespace slop {
namespace {

// Heat 49 of a timed race of group CUBS, 1 JOE and 2 ANN, which keeps its lanes.
struct GateKit : test::RaceKit {
  GateKit() {
    Group(1, "CUBS", {"JOE", "ANN"});
    d.data.RaceMode = 1;
    d.data.CurrentGroup = 1;
    d.data.CurrentHeat = 49;
    d.race.Heat(49, 1) = HeatSlot{1, 2, 0, 0};
    d.race.Live.writer = SelfProcess();
  }
  std::string File() const { return test::ReadFile(LiveStatePath(d.data.DataDir)); }
};

TEST(LiveStateWrites, TheGateWithItsLanesBeforeTheWaitAndNothingWhileTheTrackIsRead) {
  GateKit r;
  std::set<std::string> whileRead;
  r.track.pending = {0x00, 0x00};  // not ready at first: the wait goes on for some reads
  r.track.onRead = [&](int) { whileRead.insert(r.File()); };
  // A tie first: the heat is run again on exchanged lanes, and that run is published too.
  int heats = 0;
  r.track.decide = [&] { return ++heats == 1 ? 3 : 2; };
  r.Type({'c', 'c'});
  RunHeat(r.d);

  ASSERT_EQ(whileRead.size(), 2u) << "one state for each run of the heat, none written during it";
  std::vector<LiveState> gates;
  for (const std::string& f : whileRead) {
    const auto s = ParseLiveState(f);
    ASSERT_TRUE(s.has_value()) << f;
    EXPECT_EQ(s->shows, LiveShows::Gate);
    EXPECT_EQ(s->label, "CUBS____.#49");
    EXPECT_EQ(s->groupName, "CUBS");
    gates.push_back(*s);
  }
  EXPECT_EQ((std::set<std::string>{gates[0].blue + "/" + gates[0].gold, gates[1].blue + "/" + gates[1].gold}),
            (std::set<std::string>{"JOE/ANN", "ANN/JOE"}));

  // The result as shown, after the tie on the exchanged lanes: ANN on Blue, JOE won Gold.
  const auto shown = ParseLiveState(r.File());
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(shown->shows, LiveShows::Result);
  ASSERT_TRUE(shown->last.has_value());
  LiveResult want{1, 49, "CUBS____.#49", 'G', "JOE", "ANN", "2.345", "290.7"};
  EXPECT_EQ(*shown->last, want);
  EXPECT_EQ(ParseHeatRecord(r.Record(1, 49)), (HeatRecord{{"ANN", "JOE", "JOE", "ANN", " 2.345", "290.7"}}));
}

TEST(LiveStateWrites, ASavedHeatOfferedThenRaceAgainIsARerun) {
  GateKit r;
  r.d.data.RaceMode = 2;  // manual: the operator names the winner
  ASSERT_EQ(SaveHeatRecord(r.RecordPath(1, 49), HeatRecord{{"JOE", "ANN", "ANN", "JOE", " 2.000", "340.9"}}), 0);
  std::vector<LiveState> atKeys;
  r.keys.beforeRead = [&](int) {
    if (const auto s = ParseLiveState(r.File())) atKeys.push_back(*s);
  };
  r.Type({key::Right, key::Enter});  // "Rerun this heat"
  r.Type({key::Enter, 'c'});         // JOE on Blue wins, accepted
  RunHeat(r.d);
  ASSERT_GE(atKeys.size(), 3u);
  EXPECT_EQ(atKeys[0].shows, LiveShows::Record);
  EXPECT_EQ(atKeys[0].first, "JOE");
  EXPECT_EQ(atKeys[0].second, "ANN");
  EXPECT_FALSE(atKeys[0].rerun);
  EXPECT_EQ(atKeys[2].shows, LiveShows::Gate);
  EXPECT_TRUE(atKeys[2].rerun);
  EXPECT_EQ(atKeys[2].blue, "JOE");
  EXPECT_EQ(atKeys.back().shows, LiveShows::Result);
  EXPECT_TRUE(atKeys.back().rerun);
  EXPECT_EQ(ParseHeatRecord(r.Record(1, 49)).Winner(), "JOE");
}

// A manual heat has no time, so its re-run won by the same entrant shows a result that
// reads as the old record: the state names the record file that was there, and the
// save replaces it with another.
TEST(LiveStateWrites, AResultNamesTheRecordFileItWouldReplace) {
  GateKit r;
  r.d.data.RaceMode = 2;
  ASSERT_EQ(SaveHeatRecord(r.RecordPath(1, 49), HeatRecord{{"JOE", "ANN", "JOE", "ANN", " .000", ""}}), 0);
  FileIdentity old;
  ASSERT_EQ(IdentityAt(r.RecordPath(1, 49), old), 0);
  std::optional<LiveState> shown;
  r.keys.beforeRead = [&](int) { shown = ParseLiveState(r.File()); };
  r.Type({key::Right, key::Enter});  // "Rerun this heat"
  r.Type({key::Enter, 'c'});         // JOE on Blue wins again, accepted
  RunHeat(r.d);
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(shown->shows, LiveShows::Result) << "the state at the key that takes the result";
  EXPECT_EQ(shown->last->time, ".000");
  ASSERT_TRUE(shown->prior.has_value());
  EXPECT_EQ(*shown->prior, old);
  FileIdentity saved;
  ASSERT_EQ(IdentityAt(r.RecordPath(1, 49), saved), 0);
  EXPECT_FALSE(saved == old) << "the save is a new file";
  const HeatRecord again = ParseHeatRecord(r.Record(1, 49));
  EXPECT_EQ(again.Winner() + again.Time(), "JOE .000") << "the same as the old one but for its file";
}

TEST(LiveStateWrites, AWriteThatFailsLeavesTheRaceAlone) {
  GateKit r;
  // A directory where the file would go: every replacement fails.
  ASSERT_EQ(::mkdir(LiveStatePath(r.d.data.DataDir).c_str(), 0777), 0);
  r.Type('c');
  RunHeat(r.d);
  EXPECT_EQ(r.keys.reads, 1) << "only the prompt after the result: no dialog";
  EXPECT_EQ(ParseHeatRecord(r.Record(1, 49)), (HeatRecord{{"JOE", "ANN", "JOE", "ANN", " 2.345", "290.7"}}));
  EXPECT_EQ(r.d.data.RaceMode, 1);
  for (const auto& e : std::filesystem::directory_iterator(r.d.data.DataDir))
    EXPECT_NE(e.path().filename().string().rfind(".slopster-", 0), 0u) << e.path();
}

}  // namespace
}  // namespace slop

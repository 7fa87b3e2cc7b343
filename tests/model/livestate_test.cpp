// The live state file: its text form both ways, what a reader refuses, a writer that no
// longer runs, and what the heat runner publishes around the wait for the gate.
#include "model/livestate.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "race/heatrunner.h"
#include "racekit.h"

namespace slop {
namespace {

LiveResult Result(char lane) {
  LiveResult r;
  r.group = 2;
  r.heat = 17;
  r.label = "WOLF____.#17";
  r.lane = lane;
  if (lane != 'T') {
    r.winner = "MARY ANN";
    r.loser = "JOS\xC3\xA9";
  }
  r.time = "2.305";
  r.speed = "295.8";
  return r;
}

LiveState State(LiveShows shows) {
  LiveState s;
  s.writer = {4242, 987654321};
  s.shows = shows;
  if (shows != LiveShows::Ended) {
    s.group = 2;
    s.groupName = "WOLF PACK";
  }
  if (shows == LiveShows::Gate || shows == LiveShows::Record || shows == LiveShows::Result || shows == LiveShows::Tie) {
    s.heat = 17;
    s.label = "WOLF_PAC.#17";
  }
  if (shows == LiveShows::Gate || shows == LiveShows::Result || shows == LiveShows::Tie) {
    s.blue = "MARY ANN";
    s.gold = "JOS\xC3\xA9";
  }
  if (shows == LiveShows::Record) {
    s.first = "MARY ANN";
    s.second = "JOS\xC3\xA9";
  }
  if (shows == LiveShows::Place) {
    s.place = 2;
    s.placed = "MARY ANN";
  }
  return s;
}

TEST(LiveStateForm, EveryScreenComesBackAsItWasWritten) {
  std::vector<LiveState> cases;
  for (LiveShows shows :
       {LiveShows::Gate, LiveShows::Record, LiveShows::Result, LiveShows::Tie, LiveShows::Place, LiveShows::Ended})
    cases.push_back(State(shows));
  cases[0].rerun = true;
  cases[2].last = Result('G');
  cases[3].last = Result('T');
  cases[4].last = Result('B');
  cases[4].announced = {{1, 3}, {2, 3}, {2, 2}};
  cases[5].announced = {{2, 1}};
  for (const LiveState& s : cases) {
    const std::string text = FormatLiveState(s);
    const auto back = ParseLiveState(text);
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_EQ(*back, s) << text;
  }
  // The form as the manual page gives it.
  EXPECT_EQ(FormatLiveState(cases[0]),
            "slopster-now 1\nwriter 4242 987654321\nshows gate\ngroup 2 WOLF PACK\nheat 17 WOLF_PAC.#17\n"
            "blue MARY ANN\ngold JOS\xC3\xA9\nrerun\nend\n");
}

TEST(LiveStateForm, AFileNotWhollyOursIsIgnored) {
  const std::string good = FormatLiveState([] {
    LiveState s = State(LiveShows::Result);
    s.last = Result('B');
    s.announced = {{1, 3}};
    return s;
  }());
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string t = good;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  const struct {
    const char* why;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"another program's file", "[state]\nheat=17\n"},
      {"a later version", replaced("slopster-now 1", "slopster-now 2")},
      {"cut short", good.substr(0, good.size() - 4)},
      {"last line unended", good.substr(0, good.size() - 1)},
      {"something after the end", good + "shows gate\n"},
      {"no writer", replaced("writer 4242 987654321\n", "")},
      {"writer 0", replaced("writer 4242", "writer 0")},
      {"writer not a number", replaced("writer 4242", "writer 42x2")},
      {"unknown screen", replaced("shows result", "shows menu")},
      {"group 26", replaced("group 2 ", "group 26 ")},
      {"heat 51", replaced("heat 17 ", "heat 51 ")},
      {"heat without label", replaced("heat 17 WOLF_PAC.#17", "heat 17")},
      {"result without its heat", replaced("heat 17 WOLF_PAC.#17\n", "")},
      {"lane of no kind", replaced("last-lane B", "last-lane X")},
      {"result lines without their heat", replaced("last 2 17 WOLF____.#17\n", "")},
      {"place 4", replaced("announced 1 3", "announced 1 4")},
      {"negative group", replaced("announced 1 3", "announced -1 3")},
      {"too long", replaced("end\n", std::string(20000, '#') + "\nend\n")},
  };
  ASSERT_TRUE(ParseLiveState(good).has_value());
  for (const auto& c : cases) EXPECT_FALSE(ParseLiveState(c.bytes).has_value()) << c.why << ":\n" << c.bytes;
  // What a later version adds is passed over.
  EXPECT_TRUE(ParseLiveState(replaced("end\n", "lights red\nend\n")).has_value());
}

TEST(LiveStateForm, OnlyAWriterThatStillRunsCounts) {
  test::TempDir dir;
  LiveState s = State(LiveShows::Gate);
  s.writer = SelfProcess();
  ASSERT_GT(s.writer.started, 0u);
  ASSERT_EQ(WriteLiveState(dir.path(), s), 0);
  ASSERT_TRUE(ReadLiveState(dir.path()).has_value());
  EXPECT_EQ(*ReadLiveState(dir.path()), s);

  // A program that has ended, and one whose id the system has since given to another.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  const auto childStarted = ProcessStarted(child);
  ::waitpid(child, nullptr, 0);
  const ProcessIdentity gone{child, childStarted.value_or(1)};
  const ProcessIdentity reused{s.writer.pid, s.writer.started + 1};
  for (const ProcessIdentity& who : {gone, reused, ProcessIdentity{0x7ffffff0, 1}}) {
    s.writer = who;
    ASSERT_EQ(WriteLiveState(dir.path(), s), 0);
    EXPECT_FALSE(ReadLiveState(dir.path()).has_value()) << who.pid << " " << who.started;
  }
  // A damaged file of a running writer, or none at all.
  test::WriteFile(LiveStatePath(dir.path()), "slopster-now 1\nwriter " + std::to_string(::getpid()) + " ");
  EXPECT_FALSE(ReadLiveState(dir.path()).has_value());
  EXPECT_FALSE(ReadLiveState(dir / "missing").has_value());
}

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

// The timed heat's wait loop: WAIT while the track is not ready, the heat screen once
// it is, GO! at the gate, and the heat abort menu on Esc.
#include <gtest/gtest.h>

#include "race/heatscreen.h"
#include "race/waitloop.h"
#include "racekit.h"
#include "ui/panels.h"

namespace slop {
namespace {

constexpr const char* kReady = " CUBS____.#09  Track READY! Opening starting gate will signal race start.";
constexpr const char* kGoldNotReady =
    " CUBS____.#09  Track not READY - check Gold track sensor (also: Computer cable).";

struct WaitKit : test::RaceKit {
  WaitKit() {
    Group(1, "CUBS", {"JOE", "ANN"});
    d.data.RaceMode = 1;
    d.data.CurrentGroup = 1;
    d.data.CurrentHeat = 9;
    d.race.Heat(9, 1) = HeatSlot{1, 2, 0, 0};
    track.decide = [] { return 2; };
    // The screen as it stood at each sensor read.
    track.onRead = [this](int) { atRead.push_back(kit.screen); };
  }
  std::int16_t Time() {
    DrawHeatScreen(d);
    std::int16_t outcome = 0;
    heat = TimeRaceHeat(d, outcome);
    return outcome;
  }
  HeatCount heat;  // what the last Time() counted
  // Esc is typed just before poll number n.
  void EscAtPoll(int n) {
    keys.onPoll = [this, n](int p) {
      if (p == n) keys.ahead.push_back(key::Esc);
    };
  }
  std::vector<ScreenModel> atRead;
};

// Rows 1 to 24 as DrawHeatScreen leaves them.
bool ShowsHeatScreen(const ScreenModel& s) {
  WaitKit ref;
  DrawHeatScreen(ref.d);
  for (int r = 1; r <= 24; ++r)
    for (int c = 1; c <= 80; ++c)
      if (!(s.at(r, c) == ref.kit.screen.at(r, c))) return false;
  return true;
}

TEST(TimeRaceHeat, WaitSignUntilReadyThenHeatScreenThenGo) {
  WaitKit w;
  w.track.pending = {test::switches::GoldTripped, test::switches::GoldTripped};
  EXPECT_EQ(w.Time(), 2);
  ASSERT_EQ(w.atRead.size(), 5u);  // two not ready, READY, gate, finish
  // Each pass of the not-ready loop draws WAIT, then reads, then reports.
  EXPECT_TRUE(test::Shows(w.atRead[0], WaitSign));
  EXPECT_TRUE(test::Shows(w.atRead[1], WaitSign));
  EXPECT_EQ(test::StatusText(w.atRead[1]), kGoldNotReady);
  EXPECT_EQ(w.atRead[1].at(25, 1).attr, 79);
  // READY: the message, and the heat screen without the sign while the gate is awaited.
  EXPECT_TRUE(ShowsHeatScreen(w.atRead[3]));
  EXPECT_EQ(test::StatusText(w.atRead[3]), kReady);
  EXPECT_EQ(w.atRead[3].at(25, 1).attr, 113);
  // The gate opened: GO! on the heat screen, the READY message kept, the heat timed.
  EXPECT_TRUE(test::Shows(w.atRead[4], GoSign));
  EXPECT_EQ(test::StatusText(w.kit.screen), kReady);
  EXPECT_GE(w.heat.passes, 1);
  EXPECT_EQ(w.heat.ns, 2'345'000'000);
  EXPECT_EQ(w.keys.reads, 0);
}

TEST(TimeRaceHeat, FinishSensorTrippedWhileReadyGoesBackToWaiting) {
  WaitKit w;
  w.track.pending = {sensor::Ready, test::switches::BlueTripped, test::switches::BlueTripped};
  EXPECT_EQ(w.Time(), 2);
  EXPECT_EQ(test::StatusText(w.atRead[2]), " CUBS____.#09  Track not READY - check Blue track sensor.");
  EXPECT_TRUE(test::Shows(w.atRead[2], WaitSign));
}

TEST(TimeRaceHeat, EscWhileNotReadyOpensTheMenuAndWaitingGoesOn) {
  struct Case {
    std::vector<KeyCode> menuKeys;
    std::string dialog;  // a second dialog shown, if any
  } cases[] = {
      {{key::Enter}, ""},  // "Continue Race"
      {{key::Esc}, ""},    // Esc: the same
      {{key::Right, key::Right, key::Enter, key::Enter}, "Feature not supported"},
      {{key::Right, key::Right, key::Right, key::Enter, key::Enter}, "Are you sure you want to end the race?"},
  };
  for (const auto& c : cases) {
    WaitKit w;
    w.track.pending = {test::switches::GoldTripped, test::switches::GoldTripped, test::switches::GoldTripped};
    w.EscAtPoll(1);
    for (KeyCode k : c.menuKeys) w.Type(k);
    EXPECT_EQ(w.Time(), 2);
    EXPECT_NE(test::RowText(w.SeenAt(0), 10).find("Heat Abort:"), std::string::npos);
    if (!c.dialog.empty()) {
      EXPECT_NE(test::RowText(w.SeenAt(c.menuKeys.size() - 1), 10).find(c.dialog), std::string::npos);
    }
    // The reading taken before the menu is reported after it, with WAIT drawn again.
    EXPECT_EQ(test::StatusText(w.atRead[1]), kGoldNotReady);
    EXPECT_TRUE(test::Shows(w.atRead[1], WaitSign));
    EXPECT_EQ(w.KeysLeft(), 0u);
  }
}

// The heat abort menu waits for the operator at the ordinary priority, whichever wait
// it interrupts, and the track is made ready for the heat again after it (the menu may
// have run test heats on it) before the next read.
TEST(TimeRaceHeat, AfterTheAbortMenuAtTheOrdinaryPriorityTheTrackIsPreparedAgain) {
  const struct {
    const char* wait;
    std::deque<std::uint8_t> pending;
    int escAtPoll;
  } cases[] = {
      {"not ready", {test::switches::GoldTripped, test::switches::GoldTripped}, 1},
      {"ready", {}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wait);
    WaitKit w;
    w.track.pending = c.pending;
    w.EscAtPoll(c.escAtPoll);
    std::vector<int> niceAtMenu;
    w.keys.beforeRead = [&w, &niceAtMenu](int) { niceAtMenu.push_back(w.priority.nice); };
    w.Type(key::Enter);  // "Continue Race"
    EXPECT_EQ(w.Time(), 2);
    EXPECT_EQ(niceAtMenu, std::vector<int>{0});
    EXPECT_EQ(w.priority.LoopNice(), -20);  // and the heat was counted raised
    EXPECT_EQ(w.priority.nice, 0);
    // Before the first read, and again after the menu (which came after the first read).
    EXPECT_EQ(w.track.preparedAt, (std::vector<int>{0, 1}));
  }
}

TEST(TimeRaceHeat, TrackTestFromTheMenuThenWaitingGoesOn) {
  WaitKit w;
  w.track.pending = {test::switches::GoldTripped};
  w.keys.onPoll = [&w](int p) {
    if (p <= 2) w.keys.ahead.push_back(key::Esc);  // the race's wait, then the test heat's
  };
  w.Type({key::Right, key::Enter});  // "Track Test"
  w.Type({key::Right, key::Enter});  // no re-calibration
  w.Type(key::Enter);                // "Exit Test Mode"
  const std::int16_t outcome = w.Time();
  EXPECT_GE(outcome, 1);
  EXPECT_LE(outcome, 3);
  EXPECT_NE(test::RowText(w.SeenAt(2), 10).find("Do you want to re-calibrate the track?"), std::string::npos);
  EXPECT_NE(test::RowText(w.SeenAt(4), 10).find("How do you want to proceed?"), std::string::npos);
  // Back in the race: the heat screen under the WAIT sign, the race's message.
  const ScreenModel& back = w.atRead[2];
  EXPECT_TRUE(test::Shows(back, WaitSign));
  EXPECT_EQ(test::StatusText(back), kGoldNotReady);
  EXPECT_EQ(back.at(24, 1).attr, 16);
  EXPECT_EQ(back.at(24, 80).attr, 96);
  EXPECT_EQ(w.KeysLeft(), 0u);
}

TEST(TimeRaceHeat, EndRaceConfirmedWhileReadyStopsAtOnce) {
  WaitKit w;
  w.EscAtPoll(2);  // the first poll of the READY loop
  w.Type({key::Right, key::Right, key::Right, key::Enter, key::Right, key::Enter});
  EXPECT_EQ(w.Time(), 4);
  EXPECT_EQ(w.heat.passes, 0);  // nothing counted
  EXPECT_EQ(w.track.heats, 0);
  EXPECT_EQ(w.atRead.size(), 1u);
}

TEST(TimeRaceHeat, EscAtTheMenuWhileReadyTakesAFreshReading) {
  WaitKit w;
  w.EscAtPoll(2);
  w.Type(key::Esc);
  EXPECT_EQ(w.Time(), 2);
  EXPECT_EQ(w.atRead.size(), 3u);  // READY, then the gate after the menu, then the finish
}

TEST(TimeRaceHeat, OtherKeysAreDropped) {
  WaitKit w;
  w.track.pending = {test::switches::GoldTripped};
  w.keys.onPoll = [&w](int p) {
    if (p <= 2) w.keys.ahead.push_back('x');
  };
  EXPECT_EQ(w.Time(), 2);
  EXPECT_EQ(w.keys.reads, 0);
}

}  // namespace
}  // namespace slop

namespace slop {
namespace {

// A heat whose finish never trips: the gate opens and the track reads running for
// `reads` more reads (the counting loop sees nothing else).
void NeverFinishes(test::ProgrammableTrack& track, int reads) {
  track.pending = {sensor::Ready, sensor::Started};
  track.pending.insert(track.pending.end(), static_cast<std::size_t>(reads), sensor::Started);
}

TEST(TimeRaceHeat, EscWhileTheHeatRunsOpensTheAbortMenuAndContinuingRunsItAgain) {
  WaitKit w;
  NeverFinishes(w.track, 20000);
  w.EscAtPoll(3);          // the first check inside the counting loop
  w.Type(key::Enter);      // "Continue Race"
  EXPECT_EQ(w.Time(), 0);  // no result: the heat runner runs the heat again
  EXPECT_EQ(w.track.stopped, 1);
  EXPECT_EQ(w.track.reads, 2 + 4096);
  EXPECT_NE(test::RowText(w.SeenAt(0), 10).find("Heat Abort:"), std::string::npos);
  EXPECT_EQ(w.heat.ns, -1);
  EXPECT_EQ(w.KeysLeft(), 0u);
}

TEST(TimeRaceHeat, NoFinishIn100SecondsSaysSoAndOpensTheAbortMenu) {
  WaitKit w;
  NeverFinishes(w.track, 20000);
  w.track.onRead = [&w](int) { w.track.clock.now += 10'000'000; };
  w.Type({key::Right, key::Right, key::Right, key::Enter, key::Right, key::Enter});  // End Race, Yes
  EXPECT_EQ(w.Time(), kStopped);
  EXPECT_EQ(w.track.stopped, 1);
  EXPECT_EQ(test::StatusText(w.SeenAt(0)), " CUBS____.#09  Heat stopped: no finish seen in 100 seconds.");
  EXPECT_EQ(w.SeenAt(0).at(25, 1).attr, 79);
  EXPECT_NE(test::RowText(w.SeenAt(0), 10).find("Heat Abort:"), std::string::npos);
  // The first read past 100 s of the heat clock at 10 ms a read: a slow track's loop
  // looks at the limit by the clock too, not only once in 4096 passes.
  EXPECT_EQ(w.track.reads, 10001);
}

}  // namespace
}  // namespace slop

// Track test flows on a script track: the run history, the averages, the calibration
// heat and the proceed menu.
#include "tracktest/tracktest.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tracktest/timingkit.h"

namespace slop::test {
namespace {

void Choose(ScriptedKeys& keys, int n) {
  for (int i = 1; i < n; ++i) keys.Type(key::Right);
  keys.Type(key::Enter);
}

// The screen at the first read after the status line showed `status`.
const ScreenModel& ScreenAfter(const TimingKit& k, const std::string& status) {
  for (const auto& s : k.track.shown)
    if (Trimmed(s.text) == status) return s.screen;
  ADD_FAILURE() << "never shown: " << status;
  return k.track.shown.back().screen;
}

int AttrAt(const ScreenModel& s, int row, int col) { return s.at(row, col).attr; }

constexpr int kGold = 38;  // the Gold panel's columns are the Blue ones moved right

TEST(TrackTest, NoAtTheFirstQuestionShowsEmptyHistoriesAndRestoresTheScreen) {
  TimingKit k("");
  FastPrint(k.t.kit, "the menu underneath", 5, 10, 30);
  const ScreenModel before = k.t.kit.screen;
  Choose(k.t.keys, 2);      // No
  k.t.keys.Type(key::Esc);  // the proceed question escaped: a new test loop
  Choose(k.t.keys, 1);      // Exit Test Mode
  TrackTest(k.d);

  EXPECT_TRUE(ScreenHas(k.t.SeenAt(0), "Do you want to re-calibrate the track?"));
  ExpectAtRow(k.t.SeenAt(0), 18, 18, "Processor Speed Adjustment Factor:  100");

  const ScreenModel& first = k.track.shown.front().screen;
  ExpectAtRow(first, 9, 6, "Processor Speed Adjustment Factor:  100");
  EXPECT_EQ(AttrAt(first, 9, 6), 113);
  ExpectAtRow(first, 13, 17, "BLUE Track");
  EXPECT_EQ(AttrAt(first, 13, 17), 113);
  ExpectAtRow(first, 13, 17 + kGold, "GOLD Track");
  EXPECT_EQ(AttrAt(first, 13, 17 + kGold), 118);
  ExpectAtRow(first, 21, 7, "Last run:");
  ExpectAtRow(first, 21, 7 + kGold, "Last run:");
  EXPECT_EQ(AttrAt(first, 21, 7 + kGold), 120);
  for (int row : {15, 17, 18, 19, 20, 22}) {
    ExpectAtRow(first, row, 5, std::string(34, ' '));
    ExpectAtRow(first, row, 5 + kGold, std::string(34, ' '));
  }

  // The second loop begins on the averages of the first: no run counts as 0.
  const ScreenModel& second = k.track.shown.back().screen;
  ExpectAtRow(second, 15, 8, "Average Time:  0 seconds");
  ExpectAtRow(second, 15, 8 + kGold, "Average Time:  0 seconds");
  EXPECT_EQ(AttrAt(second, 15, 8), 120);

  EXPECT_EQ(k.t.kit.screen, before);
  EXPECT_EQ(k.t.keys.Left(), 0u);
}

TEST(TrackTest, EachOutcomeGoesIntoItsLanesHistory) {
  const std::string line = "10:00:02   2.345 sec.  290.7 mph";
  const struct {
    const char* lane;
    const char* status;
    int statusAttr;
    bool blue, gold;
  } cases[] = {
      {"B", "Blue Win.", 113, true, false},
      {"G", "Gold Win.", 113, false, true},
      {"T", "Tie.", 116, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lane);
    TimingKit k(std::string("clock 10:00:00.00\n") + c.lane + " 2.345\n");
    Choose(k.t.keys, 2);
    Choose(k.t.keys, 1);
    TrackTest(k.d);

    const ScreenModel& s = ScreenAfter(k, c.status);
    EXPECT_EQ(AttrAt(s, 25, 2), c.statusAttr);
    for (bool blueLane : {true, false}) {
      const int col = blueLane ? 6 : 6 + kGold;
      const bool won = blueLane ? c.blue : c.gold;
      ExpectAtRow(s, 22, col, won ? line : std::string(32, ' '));
      if (won) {
        EXPECT_EQ(AttrAt(s, 22, col), 116);
      }
      ExpectAtRow(s, 15, col + 2, won ? "Average Time:  2.345 seconds" : "Average Time:  0 seconds");
    }
  }
}

TEST(TrackTest, SixWinsPushTheOldestRunOut) {
  TimingKit k("B 1.001\nB 1.002\nB 1.003\nB 1.004\nB 1.005\nB 1.006\n");
  Choose(k.t.keys, 2);
  Choose(k.t.keys, 3);  // Return to Test Mode: a new loop on the same history
  Choose(k.t.keys, 1);
  TrackTest(k.d);

  const ScreenModel& s = k.track.shown.back().screen;
  const char* times[] = {" 1.002", " 1.003", " 1.004", " 1.005"};
  for (int i = 0; i < 4; ++i) {
    ExpectAtRow(s, 17 + i, 16, times[i]);
    EXPECT_EQ(AttrAt(s, 17 + i, 6), 112);
  }
  ExpectAtRow(s, 22, 16, " 1.006");
  ExpectAtRow(s, 15, 8, "Average Time:  1.004 seconds");
}

// The sum is exact: in single precision 1.569 + 14.447 halves to a little under 8.008.
TEST(TrackTest, AveragesAreExactAndCutToSixCharacters) {
  const struct {
    const char* script;
    const char* blue;
  } cases[] = {
      {"B 1.569\nB 14.447\n", "Average Time:  8.008 seconds"},
      {"B 1.000\nB 1.000\nB 2.000\n", "Average Time:  1.333 seconds"},
      {"B 0.500\nB 0.250\n", "Average Time:  .375 seconds"},
      {"B 12.345\nB 10.001\n", "Average Time:  11.17 seconds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    TimingKit k(c.script);
    Choose(k.t.keys, 2);
    k.t.keys.Type(key::Esc);
    Choose(k.t.keys, 1);
    TrackTest(k.d);
    ExpectAtRow(k.track.shown.back().screen, 15, 8, c.blue);
  }
}

TEST(TrackTest, AveragesCountOnlyTheRunsThereAre) {
  TimingKit k("B 1.000\nB 2.000\n");
  Choose(k.t.keys, 2);
  k.t.keys.Type(key::Esc);
  Choose(k.t.keys, 1);
  TrackTest(k.d);
  const ScreenModel& s = k.track.shown.back().screen;
  ExpectAtRow(s, 15, 8, "Average Time:  1.5 seconds");
  ExpectAtRow(s, 15, 8 + kGold, "Average Time:  0 seconds");
}

TEST(CalibrationHeat, TheFactorIsPassesPerTenthOfASecondAndIsStored) {
  // `passes`: what the calibration heat counts, from which the factor follows.
  const struct {
    const char* script;
    std::int64_t passes, factor;
  } cases[] = {
      {"quantum 3.333334\nB 2.000\n", 600, 30},
      {"quantum 111.112\nB 1.000\n", 9, 1},  // 0.9 rounds to 1
      {"B 1.000\n", 1000, 100},              // exactly one second is enough
      {"quantum 0.5\nB 12.500\n", 25000, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    TimingKit k(std::string("clock 10:00:00.00\n") + c.script);
    Choose(k.t.keys, 1);  // Yes, re-calibrate
    Choose(k.t.keys, 1);  // then leave
    TrackTest(k.d);

    const ScreenModel& during = ScreenAfter(k, "Starting gate opened: Race started.");
    ExpectAtRow(during, 10, 29, "CALIBRATION HEAT");
    EXPECT_EQ(AttrAt(during, 10, 29), 116);
    ExpectAtRow(during, 20, 8, "seconds. For best results, let 10 or more seconds elapse.");
    EXPECT_EQ(k.d.race.TimingFactor, c.factor);
    EXPECT_EQ(ReadFile(k.d.configPath), " " + std::to_string(c.factor) + " \r\n");
    ExpectAtRow(k.track.shown.back().screen, 9, 6, "Processor Speed Adjustment Factor:  " + std::to_string(c.factor));
  }
}

TEST(CalibrationHeat, TooShortAHeatAsksToTryAgain) {
  // 0.99 s on the time of day, then a good heat.
  TimingKit k("clock 10:00:00.00\nB 0.990\nclock 10:00:00.00\nquantum 2\nB 1.000\n");
  Choose(k.t.keys, 1);
  Choose(k.t.keys, 1);  // Try Again
  Choose(k.t.keys, 1);
  TrackTest(k.d);
  EXPECT_TRUE(ScreenHas(k.t.SeenAt(1), "Insufficient time for proper calibration!"));
  EXPECT_TRUE(ScreenHas(k.t.SeenAt(1), "Cancel Calibration Heat"));
  EXPECT_EQ(k.d.race.TimingFactor, 50);
  EXPECT_EQ(ReadFile(k.d.configPath), " 50 \r\n");
}

TEST(CalibrationHeat, CancellingOrEscapingAtTheStartLeavesTheFactor) {
  // Too short; Esc before the start; a heat across midnight.
  for (const char* script : {"B 0.500\n", "", "clock 23:59:59.50\nB 2.000\n"}) {
    SCOPED_TRACE(script);
    TimingKit k(script);
    k.d.race.TimingFactor = 77;
    Choose(k.t.keys, 1);
    k.t.keys.Type(key::Esc);  // no answer: a beep and the same question
    Choose(k.t.keys, 2);      // Cancel Calibration Heat
    k.t.keys.Type(key::Esc);  // the proceed question: a new loop
    Choose(k.t.keys, 1);
    TrackTest(k.d);
    EXPECT_EQ(k.t.display.bells, 1);
    EXPECT_EQ(k.d.race.TimingFactor, 77);
    EXPECT_FALSE(FileExists(k.d.configPath));
  }
}

TEST(TrackTest, ReCalibrateFromTheProceedQuestion) {
  // The first loop reads the not-ready state once and is stopped by Esc.
  TimingKit k("clock 10:00:00.00\nquantum 4\n" + switches::Status(switches::GoldTripped, 1) + "B 2.000\n");
  Choose(k.t.keys, 2);
  k.t.keys.TypeAhead(key::Esc);
  Choose(k.t.keys, 2);  // Re-calibrate
  Choose(k.t.keys, 1);
  TrackTest(k.d);
  EXPECT_EQ(k.d.race.TimingFactor, 25);
  EXPECT_EQ(ReadFile(k.d.configPath), " 25 \r\n");
  ExpectAtRow(k.track.shown.back().screen, 9, 6, "Processor Speed Adjustment Factor:  25");
}

TEST(TrackTest, ShowsHowExactlyTheLastRunWasTimed) {
  TimingKit k("B 2.345\nbound 3.2\nG 2.000\nbound 0.0004\nT 1.000\n");
  Choose(k.t.keys, 2);
  Choose(k.t.keys, 1);
  TrackTest(k.d);
  const ScreenModel& first = ScreenAfter(k, "Blue Win.");
  ExpectAtRow(first, 9, 54,
              "Last run timed \xF1"
              "0.000 ms");
  EXPECT_EQ(AttrAt(first, 9, 54), 112);
  const ScreenModel& second = ScreenAfter(k, "Gold Win.");
  ExpectAtRow(second, 9, 54,
              "Last run timed \xF1"
              "3.200 ms");
  EXPECT_EQ(AttrAt(second, 9, 54), 116);  // the heat screen would call it uncertain
  const ScreenModel& third = ScreenAfter(k, "Tie.");
  ExpectAtRow(third, 9, 54,
              "Last run timed \xF1"
              "0.001 ms");  // rounded up
  EXPECT_EQ(AttrAt(third, 9, 54), 112);
}

// A run whose reads were 2 ms apart may have missed a finish: under the bound, in red,
// until a run that was watched closely enough.
TEST(TrackTest, ARunWhoseTrackWentUnwatchedTooLongSaysSoUnderItsBound) {
  TimingKit k("quantum 2\nB 2.000\nquantum 0.5\nG 2.000\n");
  k.track.polled = true;
  Choose(k.t.keys, 2);
  Choose(k.t.keys, 1);
  TrackTest(k.d);
  const ScreenModel& first = ScreenAfter(k, "Blue Win.");
  ExpectAtRow(first, 10, 54, "Unwatched 2.0 ms: re-run");
  EXPECT_EQ(AttrAt(first, 10, 54), 116);
  const ScreenModel& second = ScreenAfter(k, "Gold Win.");
  EXPECT_EQ(RowText(second, 10, 54, 79), std::string(26, ' '));
  EXPECT_EQ(AttrAt(second, 10, 54), 127);
}

// The thread raised but not its session's group: the notice says the raise holds only
// against this session's work.
TEST(TrackTest, AGroupThatCannotBeRaisedIsSaid) {
  TimingKit k("B 2.345\n");
  k.priority.RefuseGroup();
  Choose(k.t.keys, 2);
  Choose(k.t.keys, 1);
  TrackTest(k.d);
  const ScreenModel& s = ScreenAfter(k, "Blue Win.");
  EXPECT_NE(RowText(s, 11).find("Timing raised within this session only (see man slopster, PRIORITY)"),
            std::string::npos);
}

// The loops run raised and go back to the nice value they found; a refused raise is
// said once on row 11 and otherwise the test runs exactly as with the raise.
TEST(TrackTest, TheTimingLoopsRunRaisedAndARefusedRaiseIsSaidOnce) {
  const std::string note = "Timing at normal priority, not raised (see man slopster, PRIORITY)";
  std::vector<ScreenModel> screens;
  for (bool permit : {true, false}) {
    SCOPED_TRACE(permit);
    TimingKit k("clock 10:00:00.00\nB 2.345\n" + switches::Status(switches::GoldTripped, 3) + "G 2.500\n");
    k.priority.permit = permit;
    k.priority.nice = 5;
    std::vector<int> niceAtRead;
    k.track.onRead = [&](std::int64_t) { niceAtRead.push_back(k.priority.nice); };
    Choose(k.t.keys, 2);
    Choose(k.t.keys, 1);
    TrackTest(k.d);
    EXPECT_EQ(k.priority.nice, 5);
    const ScreenModel& s = ScreenAfter(k, "Gold Win.");
    EXPECT_EQ(RowText(s, 11).find(note) != std::string::npos, !permit);
    if (permit) {
      // Raised for the ready wait and the count only, never while the track is not
      // ready and the screen is drawn. Reads 1 ready, 2 gate, 3 to 2347 the count;
      // 2348 to 2350 not ready, 2351 ready, 2352 gate.
      ASSERT_GT(niceAtRead.size(), 2352u);
      for (std::size_t read : {1, 2348, 2349, 2350, 2351}) EXPECT_EQ(niceAtRead[read - 1], 5) << read;
      for (std::size_t read : {2, 3, 2347, 2352, 2353}) EXPECT_EQ(niceAtRead[read - 1], -20) << read;
    } else {
      EXPECT_TRUE(k.priority.changes.empty());
      EXPECT_TRUE(k.priority.Refused());
      for (int n : niceAtRead) EXPECT_EQ(n, 5);
    }
    screens.push_back(s);
  }
  // Row 11 apart, the same screen.
  for (int row = 1; row <= kRows; ++row) {
    if (row == 11) continue;
    EXPECT_EQ(RowText(screens[0], row), RowText(screens[1], row)) << row;
  }
}

TEST(TrackTest, AHeatStoppedWhileRunningLeadsToTheProceedMenu) {
  const struct {
    const char* script;
    bool esc;
    const char* status;
  } cases[] = {
      {"B 3600\n", true, "Starting gate opened: Race started."},
      {"quantum 10\nB 3600\n", false, "Heat stopped: no finish seen in 100 seconds."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    TimingKit k(c.script);
    if (c.esc)
      k.track.onRead = [&k](std::int64_t read) {
        if (read == 500) k.t.keys.PressNow(key::Esc);
      };
    Choose(k.t.keys, 2);
    Choose(k.t.keys, 1);  // Exit Test Mode
    TrackTest(k.d);
    EXPECT_EQ(k.track.stopped, 1);
    const ScreenModel& menu = k.t.keys.seen.back();  // Exit Test Mode chosen there
    EXPECT_TRUE(ScreenHas(menu, "How do you want to proceed?"));
    EXPECT_EQ(Trimmed(RowText(menu, kRows, 2, 80)), c.status);
    // No run was added to either lane.
    ExpectAtRow(menu, 22, 6, std::string(32, ' '));
    ExpectAtRow(menu, 22, 6 + kGold, std::string(32, ' '));
    EXPECT_EQ(k.t.keys.Left(), 0u);
  }
}

}  // namespace
}  // namespace slop::test

// The sensor waits and the counting loop, and how exactly they time a heat.
#include "timing/sensors.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "model/timetext.h"
#include "tracktest/timingkit.h"

namespace slop::test {
namespace {

const std::string kReady = "Track READY! Opening starting gate will signal race start.";
const std::string kStarted = "Starting gate opened: Race started.";
const std::string kGateMsg = "Track not READY - check Starting Gate sensor.";
const std::string kBlueMsg = "Track not READY - check Blue track sensor.";

TEST(NotReadyMessage, EveryCombinationOfTheThreeSwitchesIgnoringTheOtherBits) {
  const struct {
    int status;
    const char* message;
  } cases[] = {
      {switches::GoldTripped, "Track not READY - check Gold track sensor (also: Computer cable)."},
      {switches::BlueTripped, "Track not READY - check Blue track sensor."},
      {sensor::Started, "Track not READY - check Starting Gate sensor."},
      {sensor::NoPower, "Track not READY - check Interface Power (also: all track sensors)."},
      {switches::BothTripped, "Track not READY - check Both track sensors."},
      {sensor::GoldWon, "Track not READY - check Gold track and Starting Gate sensors."},
      {sensor::BlueWon, "Track not READY - check Blue track and Starting Gate sensors."},
      {sensor::Ready, "Track READY! Opening starting gate will signal race start."},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(NotReadyMessage(c.status), c.message) << std::hex << c.status;
    EXPECT_STREQ(NotReadyMessage(c.status | switches::Unused), c.message) << std::hex << (c.status | switches::Unused);
  }
}

TEST(TimeHeat, EachNotReadyStateShowsItsMessageInRedUntilTheTrackIsReady) {
  // Every faulty combination in turn, each with noise in the unused low bits.
  TimingKit k(switches::Status(switches::GoldTripped | switches::Unused, 2) +
              switches::Status(switches::BlueTripped | 0x15, 2) + switches::Status(sensor::Started | 0x0A, 2) +
              switches::Status(sensor::NoPower | 0x03, 2) + switches::Status(switches::BothTripped | 0x0C, 2) +
              switches::Status(sensor::GoldWon | 0x11, 2) + switches::Status(sensor::BlueWon | switches::Unused, 2) +
              "B 1.000\n");
  std::int16_t mode = 0;
  TimeHeat(k.d.track, k.d.kit, *k.d.priority, k.d.race, mode);
  EXPECT_EQ(mode, kBlueWon);
  const std::vector<std::string> want = {NotReadyMessage(switches::GoldTripped),
                                         NotReadyMessage(switches::BlueTripped),
                                         NotReadyMessage(sensor::Started),
                                         NotReadyMessage(sensor::NoPower),
                                         NotReadyMessage(switches::BothTripped),
                                         NotReadyMessage(sensor::GoldWon),
                                         NotReadyMessage(sensor::BlueWon),
                                         kReady,
                                         kStarted};
  EXPECT_EQ(k.Messages(), want);
  for (const auto& s : k.track.shown) {
    const std::string m = Trimmed(s.text);
    if (m.empty()) continue;
    EXPECT_EQ(s.attr, m.rfind("Track not", 0) == 0 ? 79 : 113) << m;
  }
}

TEST(TimeHeat, AGateOpenAtTheStartMustBeClosedBeforeTheHeatCanStart) {
  TimingKit k(switches::Status(sensor::Started, 5) + "G 2.000\n");
  std::int16_t mode = 0;
  const HeatCount heat = TimeHeat(k.d.track, k.d.kit, *k.d.priority, k.d.race, mode);
  EXPECT_EQ(mode, kGoldWon);
  EXPECT_EQ(k.Messages(), (std::vector<std::string>{kGateMsg, kReady, kStarted}));
  EXPECT_EQ(heat.ns, 2'000'000'000);
}

TEST(TimeHeat, AFinishSensorTrippingWhileReadyGoesBackToWaitingForReady) {
  // Ready, then the Blue sensor trips before the gate opens, then ready again.
  TimingKit k(switches::Status(sensor::Ready, 3) + switches::Status(switches::BlueTripped, 3) + "T 1.500\n");
  std::int16_t mode = 0;
  TimeHeat(k.d.track, k.d.kit, *k.d.priority, k.d.race, mode);
  EXPECT_EQ(mode, kTie);
  EXPECT_EQ(k.Messages(), (std::vector<std::string>{kReady, kBlueMsg, kReady, kStarted}));
}

TEST(TimeHeat, AGateOpeningWhileAFinishIsTrippedDoesNotStartTheHeat) {
  // Ready, then gate open with the Gold sensor tripped: not a start.
  TimingKit k(switches::Status(sensor::Ready, 1) + switches::Status(sensor::GoldWon, 2) + "B 1.000\n");
  std::int16_t mode = 0;
  TimeHeat(k.d.track, k.d.kit, *k.d.priority, k.d.race, mode);
  EXPECT_EQ(mode, kBlueWon);
  EXPECT_EQ(k.Messages(), (std::vector<std::string>{kReady, NotReadyMessage(sensor::GoldWon), kReady, kStarted}));
}

TEST(TimeHeat, BothFinishesOnTheFirstPassAreATieWithOnePass) {
  TimingKit k("quantum 1\nT 0.001\n");
  std::int16_t mode = 0;
  const HeatCount heat = TimeHeat(k.d.track, k.d.kit, *k.d.priority, k.d.race, mode);
  EXPECT_EQ(mode, kTie);
  EXPECT_EQ(heat.passes, 1);
  EXPECT_EQ(heat.ns, 1'000'000);
}

TEST(TimeHeat, EscWhileNotReadyStopsAndLeavesThePassCount) {
  TimingKit k(switches::Status(switches::GoldTripped, 100));
  k.t.keys.TypeAhead('x');  // other keys are dropped
  k.t.keys.TypeAhead(key::Esc);
  std::int16_t mode = 0;
  const HeatCount heat = TimeHeat(k.d.track, k.d.kit, *k.d.priority, k.d.race, mode);
  EXPECT_EQ(mode, kStopped);
  EXPECT_EQ(heat.outcome, kStopped);
  EXPECT_EQ(heat.passes, 0);  // nothing counted
  EXPECT_EQ(heat.ns, -1);
  EXPECT_EQ(k.watch.reads, 2);  // one read before each key check
}

TEST(TimeHeat, EscWhileReadyStops) {
  // Ready for two reads; then the used-up script waits ready and the kit presses Esc.
  TimingKit k(switches::Status(sensor::Ready, 2));
  std::int16_t mode = 0;
  TimeHeat(k.d.track, k.d.kit, *k.d.priority, k.d.race, mode);
  EXPECT_EQ(mode, kStopped);
  EXPECT_EQ(k.Messages(), (std::vector<std::string>{kReady}));
}

TEST(TimeHeat, Mode99CapturesTheTimeOfDayAtTheGateAndAtTheFinish) {
  TimingKit k("clock 10:00:00.00\nB 12.000\nclock 10:00:00.00\nB 12.000\n");
  k.d.race.GateClock = k.d.race.FinishClock = "stale";
  std::int16_t mode = 99;
  TimeHeat(k.d.track, k.d.kit, *k.d.priority, k.d.race, mode);
  EXPECT_EQ(mode, kBlueWon);
  // The ready read and the gate read take 1 ms each.
  EXPECT_EQ(k.d.race.GateClock, "36000.00");
  EXPECT_EQ(k.d.race.FinishClock, "36012.00");

  mode = 1;
  TimeHeat(k.d.track, k.d.kit, *k.d.priority, k.d.race, mode);
  EXPECT_EQ(mode, kBlueWon);
  EXPECT_EQ(k.d.race.GateClock, "");
  EXPECT_EQ(k.d.race.FinishClock, "");
}

TEST(TimeHeat, TheHeatTimeComesFromTheClockNotFromThePassCount) {
  // Half-millisecond reads: twice the passes the factor expects, the same time.
  TimingKit k("quantum 0.5\nB 1.234\n");
  k.d.race.TimingFactor = 100;
  std::int16_t mode = 0;
  const HeatCount heat = TimeHeat(k.d.track, k.d.kit, *k.d.priority, k.d.race, mode);
  EXPECT_EQ(heat.passes, 2468);
  const HeatTexts texts = MakeHeatTexts(heat);
  EXPECT_EQ(texts.time, " 1.234");
  EXPECT_EQ(texts.speed, "552.5");
}

TEST(CountHeat, TimesFromTheGateStampAndShowsTheStartBeforeCounting) {
  TimingKit k("B 0.500\n");
  std::int16_t status = 1;
  ReadSensors(k.d.track, status);  // ready
  ReadSensors(k.d.track, status);  // gate
  ASSERT_EQ(status & sensor::Switches, sensor::Started);
  const std::int64_t openedAt = k.script().clock().now;
  const GateStamp gate = GateOpened(k.d.track.HeatClock());
  EXPECT_EQ(gate.ns, openedAt);
  EXPECT_EQ(gate.boundNs, 0);
  // Drawing the start sign takes time on the heat clock; the heat still runs from the gate.
  k.script().clock().now += 3'000'000;
  const int frames = k.t.display.urgentFrames;
  const HeatCount heat = CountHeat(k.d.track, k.d.kit, gate);
  EXPECT_EQ(heat.outcome, kBlueWon);
  EXPECT_EQ(k.t.display.urgentFrames, frames + 1);
  EXPECT_EQ(heat.ns, 500'000'000);
  EXPECT_EQ(heat.passes, 497);
}

}  // namespace
}  // namespace slop::test

namespace slop::test {
namespace {

// Heats on a track polled as a port is, whose reads are spaced by the quantum: each
// edge lies in a window of two reads, so the gate and the finish are each placed
// within one quantum and the heat within two.
TEST(CountHeat, APolledTrackGivesTheMidpointTimeAndTheBoundOfItsReads) {
  const struct {
    const char* script;
    std::int64_t ns, bound;
  } cases[] = {
      {"quantum 1\nB 0.010\n", 10'000'000, 2'000'000},
      {"quantum 0.25\nG 2.000\n", 2'000'000'000, 500'000},
      {"quantum 0.3\nT 1.000\n", 1'000'000'000, 600'000},
  };
  for (const auto& c : cases) {
    TimingKit k(c.script);
    k.track.polled = true;
    std::int16_t mode = 0;
    const HeatCount heat = TimeHeat(k.d.track, k.d.kit, *k.d.priority, k.d.race, mode);
    EXPECT_GE(mode, kBlueWon) << c.script;
    // The script's finish can fall inside a read's span: the time is within the bound.
    EXPECT_LE(std::abs(heat.ns - c.ns), heat.boundNs) << c.script;
    EXPECT_EQ(heat.boundNs, c.bound) << c.script;
  }
}

TEST(CountHeat, TheScriptTrackTimesItsHeatsExactlyUnlessABoundIsScripted) {
  TimingKit k("quantum 0.3\nB 1.000\nbound 3.25\nG 2.5\nbound 0\nT 1\n");
  const std::int64_t bounds[] = {0, 3'250'000, 0};
  const std::int64_t times[] = {1'000'000'000, 2'500'000'000, 1'000'000'000};
  for (int i = 0; i < 3; ++i) {
    std::int16_t mode = 0;
    const HeatCount heat = TimeHeat(k.d.track, k.d.kit, *k.d.priority, k.d.race, mode);
    EXPECT_EQ(mode, i + 1);
    EXPECT_EQ(heat.ns, times[i]);
    EXPECT_EQ(heat.boundNs, bounds[i]);
  }
}

TEST(TimeHeat, TheTrackIsPreparedForEachWaitAndItsTroubleShownWhileNotReady) {
  TimingKit k(switches::Status(sensor::NoPower, 3) + switches::Status(sensor::Ready, 2) +
              switches::Status(switches::BlueTripped, 1) + "B 1\n");
  k.track.trouble = "Timer not answering on /dev/ttyS0.";
  k.track.onRead = [&k](std::int64_t read) {
    if (read == 4) k.track.trouble.clear();
  };
  std::int16_t mode = 0;
  TimeHeat(k.d.track, k.d.kit, *k.d.priority, k.d.race, mode);
  EXPECT_EQ(mode, kBlueWon);
  EXPECT_EQ(k.Messages(),
            (std::vector<std::string>{"Timer not answering on /dev/ttyS0.", kReady, kBlueMsg, kReady, kStarted}));
  EXPECT_EQ(k.track.prepared, 2);  // at the start and after the finish tripped while ready
  EXPECT_EQ(k.track.stopped, 0);
}

TEST(CountHeat, EscWhileTheHeatRunsStopsItWithinAFewThousandPasses) {
  TimingKit k("B 3600\n");
  int framesInCount = -1;
  k.track.onRead = [&](std::int64_t read) {
    if (read == 100) {
      k.t.keys.TypeAhead('x');  // other keys are dropped
      framesInCount = k.t.display.frames + k.t.display.urgentFrames;
    }
    if (read == 200) k.t.keys.TypeAhead(key::Esc);
  };
  std::int16_t mode = 0;
  const HeatCount heat = TimeHeat(k.d.track, k.d.kit, *k.d.priority, k.d.race, mode);
  EXPECT_EQ(mode, kStopped);
  EXPECT_EQ(k.track.stopped, 1);
  EXPECT_LE(k.watch.reads, 200 + 4096);
  EXPECT_EQ(heat.ns, -1);  // nothing timed
  EXPECT_EQ(k.Messages().back(), kStarted);
  // The script track's stopped heat is over: the track is ready for the next one.
  EXPECT_TRUE(k.script().UsedUp());
  // The count draws nothing, not even for the keys it takes (a repaint the terminal
  // owes waits for the next frame after it).
  EXPECT_EQ(k.t.display.frames + k.t.display.urgentFrames, framesInCount);
}

// A track whose every read takes 10 ms (a GPIO chip behind a slow USB bridge): the
// keyboard and the limit are looked at by the clock as well, not only once in thousands
// of passes, so Esc and the limit still take effect within a few reads.
TEST(CountHeat, OnASlowTrackEscAndTheLimitTakeEffectWithin50Ms) {
  for (const bool esc : {true, false}) {
    SCOPED_TRACE(esc ? "Esc" : "the limit");
    TimingKit k("quantum 10\nB 3600\n");
    std::int64_t pressedAt = -1;
    if (esc)
      k.track.onRead = [&](std::int64_t read) {
        if (read == 500) {
          pressedAt = k.script().clock().now;
          k.t.keys.PressNow(key::Esc);
        }
      };
    std::int16_t mode = 0;
    TimeHeat(k.d.track, k.d.kit, *k.d.priority, k.d.race, mode);
    EXPECT_EQ(mode, kStopped);
    EXPECT_EQ(k.track.stopped, 1);
    const std::int64_t stoppedAt = k.script().clock().now;
    if (esc) {
      ASSERT_GT(pressedAt, 0);
      EXPECT_LE(stoppedAt - pressedAt, 50'000'000) << (stoppedAt - pressedAt) / 1'000'000 << " ms";
    } else {
      EXPECT_EQ(Trimmed(RowText(k.t.kit, kRows, 2, 80)), kNoFinishMessage);
      EXPECT_GE(stoppedAt, 100'000'000'000);
      EXPECT_LE(stoppedAt, 100'050'000'000) << stoppedAt / 1'000'000 << " ms";
    }
  }
}

TEST(CountHeat, NoFinishIn100SecondsStopsTheHeatButNotACalibration) {
  TimingKit k("quantum 10\nB 200\nquantum 10\nB 200\n");
  std::int16_t mode = 0;
  TimeHeat(k.d.track, k.d.kit, *k.d.priority, k.d.race, mode);
  EXPECT_EQ(mode, kStopped);
  EXPECT_EQ(k.track.stopped, 1);
  EXPECT_EQ(Trimmed(RowText(k.t.kit, kRows, 2, 80)), kNoFinishMessage);
  EXPECT_EQ(k.t.kit.screen.at(kRows, 2).attr, 79);
  const std::int64_t stoppedAt = k.script().clock().now;
  EXPECT_GE(stoppedAt, 100'000'000'000);
  EXPECT_LT(stoppedAt, 100'000'000'000 + 4096 * 10'000'000LL);

  TimingKit c("quantum 10\nB 200\n");
  mode = 99;
  const HeatCount heat = TimeHeat(c.d.track, c.d.kit, *c.d.priority, c.d.race, mode);
  EXPECT_EQ(mode, kBlueWon);
  EXPECT_EQ(heat.ns, 200'000'000'000);
}

// A car stuck on a track paced by the real clock: Esc pressed a moment into the heat
// ends the count well within a second.
TEST(CountHeat, EscEndsAStuckHeatOnTheRealClockWithinASecond) {
  class StuckTrack final : public Track {
   public:
    explicit StuckTrack(std::function<void()> each) : each_(std::move(each)) {}
    std::uint8_t ReadStatus() override {
      each_();
      return sensor::Started;
    }
    Clock& HeatClock() override { return clock; }
    bool Simulated() const override { return true; }
    SystemClock clock;

   private:
    std::function<void()> each_;
  };
  TestKit t;
  std::int64_t pressedAt = -1;
  const std::int64_t start = SystemClock().MonotonicNs();
  StuckTrack track([&] {
    if (pressedAt < 0 && track.clock.MonotonicNs() - start > 200'000'000) {
      pressedAt = track.clock.MonotonicNs();
      t.keys.PressNow(key::Esc);
    }
  });
  doubles::NullPrinter printer;
  Random rng;
  doubles::HandPriority priority;
  Derby d(t.kit, track, printer, rng);
  d.priority = &priority;
  EXPECT_EQ(CountHeat(d.track, d.kit, GateOpened(track.clock)).outcome, kStopped);
  const std::int64_t took = track.clock.MonotonicNs() - pressedAt;
  EXPECT_GT(pressedAt, 0);
  EXPECT_LT(took, 1'000'000'000) << took / 1'000'000 << " ms";
}

}  // namespace
}  // namespace slop::test

namespace slop::test {
namespace {

// A polled track on a hand clock: READY, the gate, then the heat read by read, each
// read `spacing` after the one before and read `gapAt` `gap` after it; Blue finishes
// at read `finishAt`.
class PacedTrack final : public Track {
 public:
  std::uint8_t ReadStatus() override {
    ++reads;
    clock.now += reads == gapAt ? gap : spacing;
    if (reads == 1) return sensor::Ready;
    return reads < finishAt ? sensor::Started : sensor::BlueWon;
  }
  Clock& HeatClock() override { return clock; }
  bool Simulated() const override { return true; }
  bool HoldsFinishes() const override { return holds; }
  doubles::HandClock clock;
  std::int64_t spacing = 200'000, gap = 200'000;
  int reads = 0, gapAt = 50, finishAt = 100;
  bool holds = false;
};

TEST(CountHeat, KeepsTheLongestIntervalBetweenTwoReadsAndSaysWhenAFinishMayHaveBeenMissed) {
  const struct {
    std::int64_t spacing, gap;
    bool holds;
    std::int64_t unwatched;
    const char* note;
  } cases[] = {
      {200'000, 200'000, false, 200'000, ""},
      {200'000, 3'250'000, false, 3'250'000, "Unwatched 3.3 ms: re-run"},
      {200'000, 1'000'000, false, 1'000'000, ""},  // a millisecond is still watched
      {200'000, 1'000'001, false, 1'000'001, "Unwatched 1.1 ms: re-run"},
      {1'500'000, 1'500'000, false, 1'500'000, "Unwatched 1.5 ms: re-run"},
      {200'000, 5'000'000, true, 0, ""},  // queued edges: no blind interval
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.spacing) + " " + std::to_string(c.gap));
    TestKit t;
    doubles::HandPriority priority;
    RaceData race;
    PacedTrack track;
    track.spacing = c.spacing;
    track.gap = c.gap;
    track.holds = c.holds;
    std::int16_t mode = 0;
    const HeatCount heat = TimeHeat(track, t.kit, priority, race, mode);
    EXPECT_EQ(mode, kBlueWon);
    EXPECT_EQ(heat.passes, 98);
    EXPECT_EQ(heat.unwatchedNs, c.unwatched);
    EXPECT_EQ(MakeHeatTexts(heat).unwatched, c.note);
  }
}

// A port whose reads are counted, on the real clock: the gate opens `openAfterNs` after
// the first read.
class CountedPort final : public PortDevice {
 public:
  int Open(const std::string&) override { return 0; }
  int Claim() override { return 0; }
  int ReadRawStatus(std::uint8_t& raw) override {
    const std::int64_t now = clock.MonotonicNs();
    if (reads++ == 0) first = now;
    raw = now - first < openAfterNs ? 0x67 : 0x27;  // ready; the gate open
    return 0;
  }
  void Release() override {}
  SystemClock clock;
  std::int64_t openAfterNs = 200'000'000, first = 0;
  int reads = 0;
};

TEST(AwaitGate, APolledPortIsReadAtASteadyPaceNotAtFullSpeed) {
  auto device = std::make_unique<CountedPort>();
  CountedPort& port = *device;
  SystemClock clock;
  ParportTrack track(std::move(device), clock);
  std::string error;
  ASSERT_TRUE(track.Start("/dev/parport0", error)) << error;
  TestKit t;
  std::int16_t status = 1;
  std::int64_t edgeLo = clock.MonotonicNs();
  ReadSensors(track, status);
  ASSERT_EQ(status & sensor::Switches, sensor::Ready);
  GateStamp gate;
  ASSERT_EQ(AwaitGate(track, t.kit, edgeLo, status, gate), GateWait::Opened);
  const std::int64_t waited = clock.MonotonicNs() - port.first;
  // A read, then a sleep of the step: never more reads than steps fit into the wait (a
  // spinning wait makes hundreds of thousands), and the reads go on.
  EXPECT_LE(port.reads, waited / kGateStepNs + 2) << "in " << waited / 1'000'000 << " ms";
  EXPECT_GE(port.reads, 10);
  // The opening lies within the stamp's bound.
  EXPECT_LE(std::llabs(gate.ns - (port.first + port.openAfterNs)), gate.boundNs);
}

// The keyboard of a polled wait: the key is looked for by the clock, not after every
// read, and Esc still ends the wait.
class CountedKeys final : public KeyInput {
 public:
  bool KeyReady() override {
    ++looks;
    return pressed && pressed();
  }
  KeyCode ReadKey() override { return key::Esc; }
  void Flush() override {}
  std::function<bool()> pressed;
  int looks = 0;
};

TEST(AwaitGate, APolledWaitLooksAtTheKeyboardNowAndThenAndStillTakesEsc) {
  auto device = std::make_unique<CountedPort>();
  CountedPort& port = *device;
  port.openAfterNs = std::numeric_limits<std::int64_t>::max();  // the gate never opens
  SystemClock clock;
  ParportTrack track(std::move(device), clock);
  std::string error;
  ASSERT_TRUE(track.Start("/dev/parport0", error)) << error;
  CountedKeys keys;
  keys.pressed = [&port] { return port.reads >= 400; };  // Esc after 400 reads, 120 ms or more
  doubles::NullDisplay display;
  doubles::RecordingSpeaker speaker;
  Kit kit{display, keys, clock, speaker};
  std::int16_t status = 1;
  std::int64_t edgeLo = clock.MonotonicNs();
  ReadSensors(track, status);
  GateStamp gate;
  ASSERT_EQ(AwaitGate(track, kit, edgeLo, status, gate), GateWait::Esc);
  EXPECT_GE(port.reads, 400);
  // One look for each 20 ms or so (plus the first), never one a read.
  EXPECT_LE(keys.looks, port.reads / 10) << keys.looks << " looks in " << port.reads << " reads";
  EXPECT_GE(keys.looks, 2);
}

}  // namespace
}  // namespace slop::test

// The tunes and the tick wait, on the fake clock and the note recorder.
#include "ui/tunes.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/fakes.h"

namespace slop {
namespace {

// One tick of the PC clock: 65536 / 1193182 s.
constexpr double kTickNs = 65536.0 / 1193182.0 * 1e9;

// The first moment of the tick after `ns`.
double NextTickNs(std::int64_t ns) { return (std::floor(static_cast<double>(ns) / kTickNs) + 1) * kTickNs; }

TEST(TimerWait, EndsOnTickBoundariesBySleeping) {
  test::TestKit t;
  t.clock.now = 1'000'000'000;  // mid-tick
  const double first = NextTickNs(t.clock.now);
  TimerWait(t.kit, 1);
  // The tick counter is kept to the microsecond.
  EXPECT_GE(static_cast<double>(t.clock.now), first);
  EXPECT_LT(static_cast<double>(t.clock.now), first + 1000);
  TimerWait(t.kit, 3);
  EXPECT_NEAR(static_cast<double>(t.clock.now), first + 3 * kTickNs, 1000);
  // Nothing to wait for.
  const std::int64_t before = t.clock.now;
  TimerWait(t.kit, 0);
  TimerWait(t.kit, -4);
  EXPECT_EQ(t.clock.now, before);
}

// A clock whose sleeps end at half their length, as one cut short by a signal.
class ShortSleepClock final : public Clock {
 public:
  std::int64_t MonotonicNs() override { return now; }
  double SecondsSinceMidnight() override { return 0; }
  void SleepNs(std::int64_t ns) override {
    ++sleeps;
    now += ns / 2 + 1;
  }
  std::int64_t now = 5'000'000'000;
  int sleeps = 0;
};

TEST(TimerWait, GoesOnSleepingWhenASleepEndsEarly) {
  test::ScriptedKeys keys;
  doubles::NullDisplay display;
  ShortSleepClock clock;
  SilentSpeaker speaker;
  Kit kit(display, keys, clock, speaker);
  const double target = NextTickNs(clock.now) + kTickNs;
  TimerWait(kit, 2);
  EXPECT_GE(static_cast<double>(clock.now), target);
  EXPECT_LT(static_cast<double>(clock.now), target + 1000);
  EXPECT_LT(clock.sleeps, 60);  // each round sleeps, none spins
}

struct TuneCase {
  int n;
  std::vector<std::pair<int, int>> notes;  // Hz, ticks
};

TEST(PlayTune, HandsEveryTuneToTheSpeakerInWholeTicks) {
  const std::vector<TuneCase> cases{
      {1, {{100, 5}}},
      {2, {{200, 5}}},
      {3, {{400, 5}}},
      {4, {{800, 5}}},
      {5, {{1600, 5}}},
      {6, {{659, 1}, {523, 1}, {659, 1}, {523, 1}}},
      {7, {{300, 1}, {350, 1}, {400, 1}, {450, 1}, {500, 1}, {550, 1}, {600, 1}, {650, 1}, {700, 1}, {750, 1}}},
      {8, {{1000, 1}, {1100, 1}, {1200, 1}, {1300, 1}, {1400, 1}, {1500, 1}, {1600, 1}, {1700, 1}}},
      {9, {{200, 1}, {400, 1}, {800, 1}, {1600, 1}, {3200, 1}, {6400, 1}}},
      {10, {{220, 1}, {330, 1}, {440, 1}, {660, 1}, {880, 1}, {1319, 1}, {1760, 1}}},
  };
  for (const TuneCase& c : cases) {
    SCOPED_TRACE(c.n);
    test::TestKit t;
    const double firstTick = NextTickNs(t.clock.now);
    PlayTune(t.kit, c.n);
    EXPECT_EQ(t.speaker.tunes, 1);  // one hand-over, so the notes join without gaps
    ASSERT_EQ(t.speaker.played.size(), c.notes.size());
    for (std::size_t i = 0; i < c.notes.size(); ++i) {
      EXPECT_EQ(t.speaker.played[i].hz, c.notes[i].first);
      // 1 tick = 54.9 ms, 5 ticks = 274.6 ms, to the nearest millisecond.
      EXPECT_EQ(t.speaker.played[i].ms, c.notes[i].second == 1 ? 55 : 275);
    }
    // The tune starts on a tick; a speaker that plays it takes its time itself.
    EXPECT_NEAR(static_cast<double>(t.clock.now), firstTick, 1000);
  }
}

TEST(PlayTune, OtherNumbersPlayNothingAfterAtMostOneTick) {
  for (int n : {0, 11, -1, 100}) {
    SCOPED_TRACE(n);
    test::TestKit t;
    const std::int64_t start = t.clock.now;
    PlayTune(t.kit, n);
    EXPECT_EQ(t.speaker.tunes, 0);
    EXPECT_GT(t.clock.now, start);
    EXPECT_LE(static_cast<double>(t.clock.now - start), kTickNs + 1000);
  }
}

TEST(PlayTune, WithoutASoundDeviceTheTuneStillTakesItsTime) {
  struct Case {
    int n, ticks;
  };
  for (const Case& c : {Case{5, 5}, Case{6, 4}, Case{7, 10}}) {
    SCOPED_TRACE(c.n);
    test::ScriptedKeys keys;
    doubles::NullDisplay display;
    doubles::HandClock clock;
    SilentSpeaker speaker;
    Kit kit(display, keys, clock, speaker);
    const double firstTick = NextTickNs(clock.now);
    PlayTune(kit, c.n);
    EXPECT_NEAR(static_cast<double>(clock.now), firstTick + c.ticks * kTickNs, 1000);
  }
}

}  // namespace
}  // namespace slop

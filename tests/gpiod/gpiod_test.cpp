// The GPIO track's libgpiod calls, run against a stand-in libgpiod.so.2 (this program
// links it, so the track's run-time load finds it): the request type and flags of each
// line, the values and events read back through the library, the fall-back request,
// and the lines released.
#include <gpiod.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "fake_gpiod.h"
#include "platform/clock.h"
#include "platform/track/tracks.h"

namespace slop {
namespace {

constexpr int kPullUp = GPIOD_LINE_REQUEST_FLAG_BIAS_PULL_UP;
constexpr int kActiveLow = GPIOD_LINE_REQUEST_FLAG_ACTIVE_LOW;

class GpiodCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    fakegpiod_reset();
    // Pull-ups: every switch open, so the gate reads open and both finishes clear.
    for (unsigned line : {17u, 27u, 22u, 5u, 6u, 13u}) fakegpiod_level(line, 1, 0);
  }
  void TearDown() override { fakegpiod_reset(); }

  // Reads until the masked status is `want`, for at most a second of real time.
  int ReadUntil(Track& track, int mask, int want) {
    const std::int64_t deadline = clock.MonotonicNs() + 1'000'000'000;
    int seen;
    do {
      seen = track.ReadStatus() & mask;
    } while (seen != want && clock.MonotonicNs() < deadline);
    return seen;
  }

  SystemClock clock;
  std::string error, notice;
};

TEST_F(GpiodCalls, RequestsBothEdgesWithPullUpsTimesAHeatAndReleasesTheLines) {
  fakegpiod_level(27, 0, 0);  // the inverted Blue line reads active when high
  {
    auto track = MakeTrack("gpio::17,27i,22", clock, 1, error, notice);
    ASSERT_TRUE(track) << error;
    EXPECT_EQ(notice, "GPIO track gpiochip0, lines 17,27i,22: kernel edge times, tie 0.1 ms");
    for (unsigned line : {17u, 27u, 22u}) {
      EXPECT_TRUE(fakegpiod_requested(line)) << line;
      EXPECT_EQ(fakegpiod_request_type(line), GPIOD_LINE_REQUEST_EVENT_BOTH_EDGES) << line;
      EXPECT_STREQ(fakegpiod_consumer(line), "slopster");
    }
    EXPECT_EQ(fakegpiod_flags(17), kPullUp | kActiveLow);
    EXPECT_EQ(fakegpiod_flags(27), kPullUp);
    EXPECT_EQ(fakegpiod_flags(22), kPullUp | kActiveLow);

    track->PrepareHeat();
    EXPECT_EQ(ReadUntil(*track, 0xE0, 0x60), 0x60);
    fakegpiod_level(17, 0, 1'000'000'000);  // the gate closed (pulled to ground)
    EXPECT_EQ(ReadUntil(*track, 0xE0, 0x20), 0x20);
    fakegpiod_level(17, 1, 2'000'000'000);  // opened
    EXPECT_EQ(ReadUntil(*track, 0xE0, 0x60), 0x60);
    fakegpiod_level(27, 1, 4'345'678'901);  // a car over the Blue sensor
    EXPECT_EQ(ReadUntil(*track, 0xA0, 0xA0), 0xA0);
    HeatTiming timing;
    ASSERT_TRUE(track->MeasuredHeat(timing));
    EXPECT_EQ(timing.ns, 2'345'678'901);
    EXPECT_EQ(timing.boundNs, 1);
    EXPECT_EQ(fakegpiod_releases(17), 0);
  }
  for (unsigned line : {17u, 27u, 22u}) {
    EXPECT_FALSE(fakegpiod_requested(line)) << line;
    EXPECT_EQ(fakegpiod_releases(line), 1) << line;
  }
  EXPECT_FALSE(fakegpiod_chip_open());
}

// As on a real kernel, the lines read their new levels before their edges are
// delivered: a finish that reads active before the gate's edge is here waits for the
// edges, and the heat is timed by them.
TEST_F(GpiodCalls, EdgesDeliveredAfterTheLevelsStillTimeTheHeat) {
  auto track = MakeTrack("gpio", clock, 1, error, notice);
  ASSERT_TRUE(track) << error;
  track->PrepareHeat();
  fakegpiod_set_level(17, 0);  // the gate closed
  EXPECT_EQ(ReadUntil(*track, 0xE0, 0x20), 0x20);
  fakegpiod_set_level(17, 1);  // opened, its edge still on the way
  EXPECT_EQ(ReadUntil(*track, 0xE0, 0x60), 0x60);
  fakegpiod_set_level(27, 0);  // a car over the Blue sensor, before either edge is here
  EXPECT_EQ(track->ReadStatus() & 0xA0, 0x20) << "the heat ended before its edges came";
  fakegpiod_queue(17, 2'000'000'000);
  fakegpiod_queue(27, 4'345'678'901);
  EXPECT_EQ(ReadUntil(*track, 0xA0, 0xA0), 0xA0);
  HeatTiming timing;
  ASSERT_TRUE(track->MeasuredHeat(timing));
  EXPECT_EQ(timing.ns, 2'345'678'901);
  EXPECT_EQ(timing.boundNs, 1);
}

// Like the kernel, a line keeps its first 16 unread edges and drops the rest.
TEST_F(GpiodCalls, UnreadEdgesBeyondTheKernelsQueueAreDropped) {
  auto track = MakeTrack("gpio", clock, 1, error, notice);
  ASSERT_TRUE(track) << error;
  gpiod_line* line = gpiod_chip_get_line(gpiod_chip_open("/dev/gpiochip0"), 17);
  for (int i = 0; i < 40; ++i) fakegpiod_queue(17, 1'000 + i);
  gpiod_line_event events[32];
  ASSERT_EQ(gpiod_line_event_read_fd_multiple(gpiod_line_event_get_fd(line), events, 32), 16);
  EXPECT_EQ(events[0].ts.tv_nsec, 1'000);
  EXPECT_EQ(events[15].ts.tv_nsec, 1'015);
  EXPECT_EQ(gpiod_line_event_read_fd_multiple(gpiod_line_event_get_fd(line), events, 32), -1);
}

TEST_F(GpiodCalls, AChipWithoutEdgeEventsGetsPlainInputsWithPullUps) {
  fakegpiod_no_events(1);
  auto track = MakeTrack("gpio:0:5,6,13", clock, 1, error, notice);  // the chip by number
  ASSERT_TRUE(track) << error;
  EXPECT_EQ(notice, "GPIO track gpiochip0, lines 5,6,13: no edge events, polled, clock times");
  for (unsigned line : {5u, 6u, 13u}) {
    EXPECT_EQ(fakegpiod_request_type(line), GPIOD_LINE_REQUEST_DIRECTION_INPUT) << line;
    EXPECT_EQ(fakegpiod_flags(line), kPullUp | kActiveLow) << line;
  }
  EXPECT_EQ(track->ReadStatus() & 0xE0, 0x60);
  fakegpiod_level(5, 0, 0);
  EXPECT_EQ(track->ReadStatus() & 0xE0, 0x20);
  fakegpiod_level(5, 1, 0);
  fakegpiod_level(13, 0, 0);
  EXPECT_EQ(track->ReadStatus() & 0xE0, 0x40);  // Gold won
  HeatTiming timing;
  EXPECT_FALSE(track->MeasuredHeat(timing));
}

TEST_F(GpiodCalls, ALineHeldElsewhereOrAMissingChipStopsTheStartWithNothingHeld) {
  fakegpiod_hold(22, "lightshow");
  EXPECT_FALSE(MakeTrack("gpio", clock, 1, error, notice));
  EXPECT_EQ(error, "Cannot request GPIO line 22 of gpiochip0 for the Gold finish: it is in use by 'lightshow'");
  EXPECT_FALSE(fakegpiod_requested(17));
  EXPECT_FALSE(fakegpiod_requested(27));
  EXPECT_FALSE(fakegpiod_chip_open());

  EXPECT_FALSE(MakeTrack("gpio:gpiochip5", clock, 1, error, notice));
  EXPECT_EQ(error.rfind("Cannot open the GPIO chip gpiochip5: No such file or directory", 0), 0u) << error;
  EXPECT_FALSE(MakeTrack("gpio::17,27,60", clock, 1, error, notice));
  EXPECT_EQ(error, "The GPIO chip gpiochip0 has 54 lines: there is no line 60 for the Gold finish");
  EXPECT_FALSE(fakegpiod_chip_open());
}

}  // namespace
}  // namespace slop

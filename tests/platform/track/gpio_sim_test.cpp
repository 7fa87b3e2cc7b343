// The GPIO track on a real kernel chip: the kernel's gpio-sim module, set up through
// configfs, whose lines the test pulls up and down as the track's switches would. It
// needs root and a kernel with gpio-sim; without them it is skipped and says why.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/clock.h"
#include "platform/track/tracks.h"
#include "support/gpiosim.h"

namespace slop {
namespace {

// Reads until the switches (masked) show `want`, for at most a second.
bool ReadUntil(Track& track, Clock& clock, int mask, int want, int& seen) {
  const std::int64_t deadline = clock.MonotonicNs() + 1'000'000'000;
  do {
    seen = track.ReadStatus() & mask;
    if (seen == want) return true;
  } while (clock.MonotonicNs() < deadline);
  return false;
}

TEST(GpioSim, TimesAHeatOnAKernelChipEndToEnd) {
#ifndef SLOPSTER_HAVE_GPIO
  GTEST_SKIP() << "GPIO support is not built in (no libgpiod 1.x at build time)";
#else
  if (::geteuid() != 0) GTEST_SKIP() << "setting up a gpio-sim chip through configfs needs root";
  if (!test::IsDirectory(test::kSimConfig) && ::access("/sbin/modprobe", X_OK) == 0)
    (void)std::system("/sbin/modprobe -q gpio-sim 2>/dev/null");
  if (!test::IsDirectory(test::kSimConfig))
    GTEST_SKIP() << "this kernel has no gpio-sim module (no " << test::kSimConfig
                 << ": it needs CONFIG_GPIO_SIM and configfs), so no simulated chip can be made";
  test::SimChip sim;
  std::string why;
  ASSERT_TRUE(sim.Create(why)) << why;

  SystemClock clock;
  std::string error, notice;
  const std::string option = "gpio:" + sim.chip + ":0,1,2";
  {
    auto track = MakeTrack(option, clock, 1, error, notice);
    ASSERT_TRUE(track) << error;
    EXPECT_EQ(notice, "GPIO track " + sim.chip + ", lines 0,1,2: kernel edge times, tie 0.1 ms");

    // A second program cannot have the lines while this one holds them.
    std::string refused, unused;
    EXPECT_FALSE(MakeTrack(option, clock, 1, refused, unused));
    EXPECT_NE(refused.find("it is in use by 'slopster'"), std::string::npos) << refused;

    // The pull-ups read as the gate open and both finishes clear; closing the gate
    // makes the track ready.
    int seen = 0;
    track->PrepareHeat();
    ASSERT_TRUE(ReadUntil(*track, clock, 0xE0, 0x60, seen)) << std::hex << seen;
    ASSERT_TRUE(sim.Switch(0, true));
    ASSERT_TRUE(ReadUntil(*track, clock, 0xE0, 0x20, seen)) << std::hex << seen;

    const std::int64_t openFrom = clock.MonotonicNs();
    ASSERT_TRUE(sim.Switch(0, false));
    const std::int64_t openTo = clock.MonotonicNs();
    ASSERT_TRUE(ReadUntil(*track, clock, 0xE0, 0x60, seen)) << std::hex << seen;
    // The cars run for 30 ms while the counting loop reads.
    const std::int64_t run = clock.MonotonicNs() + 30'000'000;
    while (clock.MonotonicNs() < run) ASSERT_EQ(track->ReadStatus() & 0xA0, 0x20);
    const std::int64_t finishFrom = clock.MonotonicNs();
    ASSERT_TRUE(sim.Switch(1, true));
    const std::int64_t finishTo = clock.MonotonicNs();
    ASSERT_TRUE(ReadUntil(*track, clock, 0xA0, 0xA0, seen)) << "Blue should have won: " << std::hex << seen;

    HeatTiming timing;
    ASSERT_TRUE(track->MeasuredHeat(timing));
    EXPECT_EQ(timing.boundNs, 1);
    // The kernel saw each edge while the test's write was under way, or soon after it:
    // the simulated interrupt runs later, by up to tens of milliseconds in a guest
    // under an emulated processor on a busy host.
    constexpr std::int64_t kLate = 50'000'000;
    EXPECT_GE(timing.ns, finishFrom - openTo - kLate);
    EXPECT_LE(timing.ns, finishTo - openFrom + kLate);
    std::printf("gpio-sim heat: %.6f ms by the kernel's timestamps, the writes %.6f to %.6f ms apart\n",
                timing.ns / 1e6, (finishFrom - openTo) / 1e6, (finishTo - openFrom) / 1e6);

    // The next heat: the car leaves the sensor, the gate is closed again, and Gold wins.
    track->PrepareHeat();
    ASSERT_TRUE(sim.Switch(1, false));
    ASSERT_TRUE(sim.Switch(0, true));
    ASSERT_TRUE(ReadUntil(*track, clock, 0xE0, 0x20, seen)) << std::hex << seen;
    ASSERT_TRUE(sim.Switch(0, false));
    ASSERT_TRUE(ReadUntil(*track, clock, 0xE0, 0x60, seen)) << std::hex << seen;
    ASSERT_TRUE(sim.Switch(2, true));
    ASSERT_TRUE(ReadUntil(*track, clock, 0xA0, 0x00, seen)) << "Gold should have won: " << std::hex << seen;
    ASSERT_TRUE(track->MeasuredHeat(timing));
    EXPECT_GT(timing.ns, 0);
    EXPECT_LT(timing.ns, 1'000'000'000);
  }
  // The lines were released with the track.
  auto again = MakeTrack(option, clock, 1, error, notice);
  EXPECT_TRUE(again) << error;
#endif
}

}  // namespace
}  // namespace slop

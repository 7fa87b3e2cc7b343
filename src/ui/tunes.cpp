// The speaker tunes. Notes last whole ticks of the PC's 18.2 Hz clock, and a tune
// starts on a tick so that its first note gets its full length.
#include "ui/tunes.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace slop {

namespace {

// All ten tunes in one run: minus the tune number, the number of notes, then the
// notes as (frequency in Hz, length in ticks).
// clang-format off
constexpr std::array<std::int16_t, 100> kTuneTable{
    -1, 1, 100, 5,
    -2, 1, 200, 5,
    -3, 1, 400, 5,
    -4, 1, 800, 5,
    -5, 1, 1600, 5,
    -6, 4, 659, 1, 523, 1, 659, 1, 523, 1,
    -7, 10, 300, 1, 350, 1, 400, 1, 450, 1, 500, 1, 550, 1, 600, 1, 650, 1, 700, 1, 750, 1,
    -8, 8, 1000, 1, 1100, 1, 1200, 1, 1300, 1, 1400, 1, 1500, 1, 1600, 1, 1700, 1,
    -9, 6, 200, 1, 400, 1, 800, 1, 1600, 1, 3200, 1, 6400, 1,
    -10, 7, 220, 1, 330, 1, 440, 1, 660, 1, 880, 1, 1319, 1, 1760, 1,
};
// clang-format on
static_assert(kTuneTable[98] == 1760 && kTuneTable[99] == 1, "the run ends with tune 10's last note");

// The PC clock ticks 1193182 / 65536 times a second, i.e. 596591 ticks every
// 32768 seconds. Working in microseconds keeps the products inside 64 bits for any
// uptime.
constexpr std::int64_t kTicksPerCycle = 596591;
constexpr std::int64_t kUsPerCycle = 32768LL * 1000000LL;
constexpr double kTicksPerSecond = 1193182.0 / 65536.0;

std::int64_t TickAt(std::int64_t ns) {
  const std::int64_t us = ns / 1000;
  return us / kUsPerCycle * kTicksPerCycle + us % kUsPerCycle * kTicksPerCycle / kUsPerCycle;
}

// The first moment (in ns) at which the tick counter reads `tick`.
std::int64_t TickStartNs(std::int64_t tick) {
  const std::int64_t rest = tick % kTicksPerCycle;
  const std::int64_t us =
      tick / kTicksPerCycle * kUsPerCycle + (rest * kUsPerCycle + kTicksPerCycle - 1) / kTicksPerCycle;
  return us * 1000;
}

}  // namespace

void TimerWait(Kit& k, int ticks) {
  if (ticks <= 0) return;
  const std::int64_t target = TickAt(k.clock.MonotonicNs()) + ticks;
  // Sleep up to the tick we wait for; a sleep that ends early just goes round again.
  for (std::int64_t now = k.clock.MonotonicNs(); TickAt(now) < target; now = k.clock.MonotonicNs())
    k.clock.SleepNs(TickStartNs(target) - now);
}

void PlayTune(Kit& k, int n) {
  TimerWait(k, 1);
  if (n < 1 || n > 10) return;

  std::size_t i = 0;
  while (i < kTuneTable.size() && kTuneTable[i] != -n) ++i;
  if (i + 1 >= kTuneTable.size()) return;
  const int count = kTuneTable[i + 1];

  std::vector<Note> notes;
  int totalTicks = 0;
  for (int j = 0; j < count; ++j) {
    const int hz = kTuneTable[i + 2 + 2 * static_cast<std::size_t>(j)];
    const int ticks = kTuneTable[i + 3 + 2 * static_cast<std::size_t>(j)];
    notes.push_back({hz, static_cast<int>(std::lround(ticks * 1000.0 / kTicksPerSecond))});
    totalTicks += ticks;
  }
  // Without a sound device the tune still takes its time, so a heat's winner screen
  // keeps the same pace with or without sound.
  if (!k.speaker.Play(notes)) TimerWait(k, totalTicks);
}

}  // namespace slop

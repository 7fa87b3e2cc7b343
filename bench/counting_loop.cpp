// The speed of the counting loop that times every heat: passes a second with a
// status read from memory and with a read that asks the clock, as the simulated
// tracks do.
//
//   counting_loop [--seconds S]
#include <cstdio>

#include "benchkit.h"
#include "race/sensors.h"

namespace slop::bench {
namespace {

// Running for a set number of reads, then Blue finishes: the cheapest possible read.
class CountedTrack final : public Track {
 public:
  explicit CountedTrack(Clock& clock) : clock_(clock) {}
  std::int64_t left = 0;
  std::uint8_t ReadStatus() override { return --left > 0 ? 0x60 : 0xE0; }
  Clock& HeatClock() override { return clock_; }
  bool Simulated() const override { return true; }

 private:
  Clock& clock_;
};

// Running until a time of the monotonic clock.
class ClockedTrack final : public Track {
 public:
  explicit ClockedTrack(Clock& clock) : clock_(clock) {}
  std::int64_t finishAt = 0;
  std::uint8_t ReadStatus() override { return clock_.MonotonicNs() < finishAt ? 0x60 : 0xE0; }
  Clock& HeatClock() override { return clock_; }
  bool Simulated() const override { return true; }

 private:
  Clock& clock_;
};

}  // namespace
}  // namespace slop::bench

int main(int argc, char** argv) {
  using namespace slop;
  using namespace slop::bench;
  const double seconds = Option(argc, argv, "--seconds", 3);
  SystemClock clock;

  ClockedTrack clocked(clock);
  BenchKit a(clocked);
  clocked.finishAt = clock.MonotonicNs() + static_cast<std::int64_t>(seconds * 1e9);
  GateOpened(a.d);
  CountHeat(a.d);
  const double clockedRate = static_cast<double>(a.d.race.PassCount) / (static_cast<double>(a.d.race.HeatNs) / 1e9);

  CountedTrack counted(clock);
  BenchKit b(counted);
  counted.left = static_cast<std::int64_t>(clockedRate * seconds * 10);  // a guess at the same span
  GateOpened(b.d);
  CountHeat(b.d);
  const double countedRate = static_cast<double>(b.d.race.PassCount) / (static_cast<double>(b.d.race.HeatNs) / 1e9);

  std::printf("clock_read_passes_per_second=%.0f\nmemory_read_passes_per_second=%.0f\n", clockedRate,
              countedRate);
  std::printf("memory_read_heat_s=%.3f\n", static_cast<double>(b.d.race.HeatNs) / 1e9);
  return 0;
}

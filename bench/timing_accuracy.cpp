// How well heats are timed: a simulated track whose gate opens and whose finish
// sensor trips at exact times of the monotonic clock, a calibration heat, then heats
// of known length timed by the program's own loops. Prints the errors of the times the
// program shows (from the heat clock) and of the old conversion of the same heats'
// pass counts through the calibrated factor, the heats' own bounds and how many heats
// erred by more than their bound (bound_misses, which must be 0), and the nice value
// the loops ran at (priority; run it under `setpriv --inh-caps=-sys_nice
// --bounding-set=-sys_nice` as root, or as an ordinary user, to see them unraised).
//
//   timing_accuracy [--heats N] [--calibration SECONDS] [--load N]
//
// --load starts N busy processes for the run (one per core is a loaded machine).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <random>
#include <vector>

#include "benchkit.h"
#include "timing/sensors.h"
#include "tracktest/tracktest.h"

namespace slop::bench {
namespace {

// Ready until the gate time, open until the finish time, then the Blue sensor trips.
class TimedTrack final : public Track {
 public:
  explicit TimedTrack(Clock& clock) : clock_(clock) {}
  void Plan(std::int64_t gateAt, std::int64_t runNs) {
    gateAt_ = gateAt;
    finishAt_ = gateAt + runNs;
  }
  std::uint8_t ReadStatus() override {
    const std::int64_t now = clock_.MonotonicNs();
    if (now < gateAt_) return 0x20;
    if (now < finishAt_) return 0x60;
    return 0xE0;
  }
  Clock& HeatClock() override { return clock_; }
  bool Simulated() const override { return true; }

 private:
  Clock& clock_;
  std::int64_t gateAt_ = 0, finishAt_ = 0;
};

struct Errors {
  std::vector<double> ms;
  void Print(const char* name) {
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) {
      return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * static_cast<double>(ms.size())))];
    };
    std::printf("%s_median_ms=%.4f\n%s_p99_ms=%.4f\n%s_max_ms=%.4f\n", name, at(0.5), name,
                at(0.99), name, ms.back());
  }
};

std::vector<pid_t> StartLoad(int n) {
  std::vector<pid_t> pids;
  for (int i = 0; i < n; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      volatile unsigned long spin = 0;
      for (;;) spin = spin + 1;
    }
    if (pid > 0) pids.push_back(pid);
  }
  return pids;
}

void StopLoad(const std::vector<pid_t>& pids) {
  for (pid_t pid : pids) kill(pid, SIGKILL);
  for (pid_t pid : pids) waitpid(pid, nullptr, 0);
}

}  // namespace
}  // namespace slop::bench

int main(int argc, char** argv) {
  using namespace slop;
  using namespace slop::bench;
  const int heats = static_cast<int>(Option(argc, argv, "--heats", 20));
  const double calibration = Option(argc, argv, "--calibration", 10);
  const int load = static_cast<int>(Option(argc, argv, "--load", 0));
  if (heats < 1 || calibration < 1 || load < 0) {
    std::fprintf(stderr, "usage: timing_accuracy [--heats N] [--calibration SECONDS] [--load N]\n");
    return 2;
  }

  SystemClock clock;
  TimedTrack track(clock);
  BenchKit b(track);
  char config[] = "/tmp/timing-accuracy-XXXXXX";
  const int fd = mkstemp(config);
  if (fd >= 0) close(fd);
  b.d.configPath = config;
  const std::vector<pid_t> competitors = StartLoad(load);
  constexpr std::int64_t kLeadIn = 50'000'000;  // ready for a moment before each gate

  // The calibration heat, through the track test's own code.
  track.Plan(clock.MonotonicNs() + kLeadIn, static_cast<std::int64_t>(calibration * 1e9));
  CalibrationHeat(b.d);
  const std::int64_t factor = b.d.race.TimingFactor;

  std::mt19937_64 rng(12345);
  std::uniform_int_distribution<std::int64_t> length(2'500'000'000, 4'000'000'000);
  Errors clockErrors, passErrors, bounds;
  int boundMisses = 0;
  double slowest = 1e300, fastest = 0;
  for (int i = 0; i < heats; ++i) {
    const std::int64_t run = length(rng);
    track.Plan(clock.MonotonicNs() + kLeadIn, run);
    std::int16_t mode = 0;
    const HeatCount heat = TimeHeat(b.d.track, b.d.kit, *b.d.priority, b.d.race, mode);
    const double trueMs = static_cast<double>(run) / 1e6;
    const std::int64_t error = heat.ns - run;
    clockErrors.ms.push_back(std::fabs(static_cast<double>(error)) / 1e6);
    bounds.ms.push_back(static_cast<double>(heat.boundNs) / 1e6);
    if (std::llabs(error) > heat.boundNs) ++boundMisses;
    const double passMs = static_cast<double>(heat.passes) * 100.0 / static_cast<double>(factor);
    passErrors.ms.push_back(std::fabs(passMs - trueMs));
    const double rate = static_cast<double>(heat.passes) / (trueMs / 1000.0);
    slowest = std::min(slowest, rate);
    fastest = std::max(fastest, rate);
  }
  StopLoad(competitors);
  unlink(config);

  std::printf("heats=%d\ncalibration_s=%g\nload=%d\ntiming_factor=%lld\n", heats, calibration,
              load, static_cast<long long>(factor));
  std::printf("passes_per_second_min=%.0f\npasses_per_second_max=%.0f\npass_rate_spread_pct=%.2f\n",
              slowest, fastest, (fastest - slowest) / slowest * 100.0);
  clockErrors.Print("clock");
  bounds.Print("bound");
  std::printf("bound_misses=%d\n", boundMisses);
  passErrors.Print("passcount");
  const Priority& priority = *b.d.priority;
  std::printf("priority=%d%s\n", priority.loopNice, priority.refused ? " (raise refused)" : "");
  return 0;
}

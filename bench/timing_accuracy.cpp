// How well heats are timed: a simulated track whose gate opens and whose finish
// sensor trips at exact times of the monotonic clock, a calibration heat, then heats
// of known length timed by the program's own loops. Prints the errors of the times the
// program shows (from the heat clock) and of the old conversion of the same heats'
// pass counts through the calibrated factor, the heats' own bounds and how many heats
// erred by more than their bound (bound_misses, which must be 0), and the nice value
// the loops ran at (priority; run it under `setpriv --inh-caps=-sys_nice
// --bounding-set=-sys_nice` as root, or as an ordinary user, to see them unraised).
// Each gate opens a moment after the program's first read of the track ready, so a
// benchmark held off the processor never finds a gate that opened unseen.
//
//   timing_accuracy [--heats N] [--calibration SECONDS] [--pulse MS]
//                   [--load N [--load-nice NICE] [--load-sessions 1]]
//
// --load starts N busy processes for the run (one per core is a loaded machine), at
// nice NICE, each in a session of its own with --load-sessions 1. --pulse makes every
// heat a short pulse: the Blue finish is blocked for MS milliseconds only and the Gold
// one trips 20 ms after it and stays, so a read that missed the pulse gives Gold the
// heat; it prints the pulses seen and missed and the missed ones whose heat did not say
// that the track went unwatched for longer than a finish is trusted to last
// (missed_unflagged, which must be 0 for pulses of at least 1 ms).
// --state 1 writes the live state file as a race does, into a temporary data
// directory: the heat at the gate before each wait, its result after the heat.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "benchkit.h"
#include "race/livereport.h"
#include "timing/sensors.h"
#include "tracktest/tracktest.h"

namespace slop::bench {
namespace {

// Ready until a moment after it was first read ready, then open until the finish time,
// then the Blue sensor trips (for `pulseNs` only, when set, with the Gold one tripping
// 20 ms after the Blue one and staying).
class TimedTrack final : public Track {
 public:
  explicit TimedTrack(Clock& clock) : clock_(clock) {}
  void Plan(std::int64_t leadNs, std::int64_t runNs, std::int64_t pulseNs = 0) {
    leadNs_ = leadNs;
    runNs_ = runNs;
    pulseNs_ = pulseNs;
    gateAt_ = -1;
  }
  std::uint8_t ReadStatus() override {
    const std::int64_t now = clock_.MonotonicNs();
    if (gateAt_ < 0) gateAt_ = now + leadNs_;  // seen ready: the gate is planned now
    if (now < gateAt_) return 0x20;
    const std::int64_t finishAt = gateAt_ + runNs_;
    if (now < finishAt) return 0x60;
    if (pulseNs_ == 0) return 0xE0;
    if (now < finishAt + pulseNs_) return 0xE0;          // Blue blocked
    return now < finishAt + kGoldAfterNs ? 0x60 : 0x40;  // then Gold, for good
  }
  Clock& HeatClock() override { return clock_; }
  bool Simulated() const override { return true; }
  static constexpr std::int64_t kGoldAfterNs = 20'000'000;

 private:
  Clock& clock_;
  std::int64_t leadNs_ = 0, runNs_ = 0, pulseNs_ = 0, gateAt_ = -1;
};

struct Errors {
  std::vector<double> ms;
  void Print(const char* name) {
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) {
      return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * static_cast<double>(ms.size())))];
    };
    std::printf("%s_median_ms=%.4f\n%s_p99_ms=%.4f\n%s_max_ms=%.4f\n", name, at(0.5), name, at(0.99), name, ms.back());
  }
};

}  // namespace
}  // namespace slop::bench

int main(int argc, char** argv) {
  using namespace slop;
  using namespace slop::bench;
  const int heats = static_cast<int>(Option(argc, argv, "--heats", 20));
  const double calibration = Option(argc, argv, "--calibration", 10);
  const Load load = Load::FromOptions(argc, argv);
  const bool state = Option(argc, argv, "--state", 0) != 0;
  const auto pulseNs = static_cast<std::int64_t>(Option(argc, argv, "--pulse", 0) * 1e6);
  if (heats < 1 || calibration < 1 || load.n < 0 || pulseNs < 0) {
    std::fprintf(stderr,
                 "usage: timing_accuracy [--heats N] [--calibration SECONDS] [--pulse MS] [--state 1]\n"
                 "                       [--load N [--load-nice NICE] [--load-sessions 1]]\n");
    return 2;
  }

  SystemClock clock;
  TimedTrack track(clock);
  BenchKit b(track);
  char config[] = "/tmp/timing-accuracy-XXXXXX";
  const int fd = mkstemp(config);
  if (fd >= 0) close(fd);
  b.d.configPath = config;
  char dataDir[] = "/tmp/timing-accuracy-data-XXXXXX";
  if (state) {
    if (mkdtemp(dataDir) == nullptr) return 2;
    b.d.data.DataDir = dataDir;
    b.d.data.GroupName(1) = MakeField("CUBS");
    b.d.data.NameLine(1, 1, 1) = MakeField("AMY");
    b.d.data.NameLine(1, 2, 1) = MakeField("BEN");
    CountGroups(b.d.data);
    b.d.data.CurrentGroup = 1;
    b.d.race.Heat(9, 1) = HeatSlot{1, 2, 0, 0};
    LiveReport(b.d.data, b.d.race.Live).RaceStart();
  }
  const std::vector<pid_t> competitors = StartLoad(load);
  constexpr std::int64_t kLeadIn = 50'000'000;  // ready for a moment before each gate

  // The calibration heat, through the track test's own code.
  track.Plan(kLeadIn, static_cast<std::int64_t>(calibration * 1e9));
  CalibrationHeat(b.d);
  const std::int64_t factor = b.d.race.TimingFactor;

  std::mt19937_64 rng(12345);
  // A short pulse's heat need not be long: what counts is whether the pulse is seen.
  std::uniform_int_distribution<std::int64_t> length(pulseNs > 0 ? 100'000'000 : 2'500'000'000,
                                                     pulseNs > 0 ? 300'000'000 : 4'000'000'000);
  Errors clockErrors, passErrors, bounds;
  int boundMisses = 0;
  double slowest = 1e300, fastest = 0;
  int seen = 0, missed = 0, missedFlagged = 0, missedUnflagged = 0;
  for (int i = 0; i < heats; ++i) {
    const std::int64_t run = length(rng);
    track.Plan(kLeadIn, run, pulseNs);
    std::int16_t mode = 0;
    if (state) {
      b.d.data.CurrentHeat = static_cast<std::int16_t>(9 + i % 30);
      LiveReport(b.d.data, b.d.race.Live).AtGate(b.d.race.Heat(9, 1), false);
    }
    const HeatCount heat = TimeHeat(b.d.track, b.d.kit, *b.d.priority, b.d.race, mode);
    const HeatTexts texts = MakeHeatTexts(heat);
    if (state) LiveReport(b.d.data, b.d.race.Live).Result(b.d.race.Heat(9, 1), kBlueWon, texts, false);
    if (pulseNs > 0) {
      const bool flagged = !texts.unwatched.empty();
      if (mode == kBlueWon) {
        ++seen;
      } else {
        ++missed;
        ++(flagged ? missedFlagged : missedUnflagged);
      }
      continue;  // a missed pulse is no heat of that length
    }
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
  if (state) {
    unlink(LiveStatePath(dataDir).c_str());
    rmdir(dataDir);
  }

  std::printf("heats=%d\ncalibration_s=%g\nload=%s\nstate_file=%s\ntiming_factor=%lld\n", heats, calibration,
              load.Text().c_str(), state ? "written" : "none", static_cast<long long>(factor));
  const Priority& priority = *b.d.priority;
  const char* group = priority.GroupRefused() ? " (session group not raised)" : "";
  if (pulseNs > 0) {
    std::printf("pulse_ms=%g\npulses_seen=%d\npulses_missed=%d\nmissed_flagged=%d\nmissed_unflagged=%d\n",
                static_cast<double>(pulseNs) / 1e6, seen, missed, missedFlagged, missedUnflagged);
    std::printf("priority=%d%s%s\n", priority.LoopNice(), priority.Refused() ? " (raise refused)" : "", group);
    return 0;
  }
  std::printf("passes_per_second_min=%.0f\npasses_per_second_max=%.0f\npass_rate_spread_pct=%.2f\n", slowest, fastest,
              (fastest - slowest) / slowest * 100.0);
  clockErrors.Print("clock");
  bounds.Print("bound");
  std::printf("bound_misses=%d\n", boundMisses);
  passErrors.Print("passcount");
  std::printf("priority=%d%s%s\n", priority.LoopNice(), priority.Refused() ? " (raise refused)" : "", group);
  return 0;
}

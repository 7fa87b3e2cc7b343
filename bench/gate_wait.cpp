// What the wait for the gate costs and how exactly it places the gate, per kind of
// track: the share of a core the waiting thread used from READY to the gate opening
// (its own CPU time by getrusage over the wall time of the wait), and the gate's
// error against the moment it truly opened and its bound (bound_misses must be 0).
//
//   gate_wait --track parport|gpio|gpio-polled|serial|script|sim|sleep [--waits N] [--wait-ms MS]
//             [--step US] [--raise 0] [--load N [--load-nice NICE] [--load-sessions 1]]
//
// parport: the ParportTrack on a simulated port whose reads cost what a ppdev read
//          costs (--read-us, 0.46 us by default), read at its steady pace (--step);
// gpio:    the GpioTrack with edge events on a chip whose event descriptor another
//          thread makes readable when it opens the gate;
// gpio-polled: the GpioTrack on a chip without edge events (many USB bridges), whose
//          reads cost --read-us as the port's do, read at the port's steady pace;
// serial:  the SerialTrack against the emulated timer on a pseudo-terminal (the timer
//          times the heat itself: the gate's placement is not used);
// script:  a used-up script track waiting for the operator (no gate opens: the CPU
//          share of --wait-ms of waiting);
// sim:     the self-running track, which knows when its gate opens;
// sleep:   no track, only the fine sleeps of --step for --wait-ms: what the wake-ups of
//          a polled wait cost by themselves on this machine.
// --raise 0 runs the wait at the ordinary priority.
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include "benchkit.h"
#include "platform/priority.h"
#include "platform/track/tracks.h"
#include "platform/track/tracks_gpio.h"
#include "platform/track/tracks_serial.h"
#include "platform/track/tracks_wait.h"
#include "support/timeremulator.h"
#include "timing/sensors.h"

namespace slop::bench {
namespace {

std::int64_t ThreadCpuNs() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return (static_cast<std::int64_t>(u.ru_utime.tv_sec) + u.ru_stime.tv_sec) * 1'000'000'000 +
         (static_cast<std::int64_t>(u.ru_utime.tv_usec) + u.ru_stime.tv_usec) * 1000;
}

// Spins for `ns` on the clock: the cost of a real port's read.
void Spend(SystemClock& clock, std::int64_t ns) {
  const std::int64_t until = clock.MonotonicNs() + ns;
  while (clock.MonotonicNs() < until) {
  }
}

// A port that reads ready until the planned gate, then open; each read costs `readNs`.
class SimulatedPort final : public PortDevice {
 public:
  int Open(const std::string&) override { return 0; }
  int Claim() override { return 0; }
  int ReadRawStatus(std::uint8_t& raw) override {
    Spend(clock, readNs);
    raw = clock.MonotonicNs() < gateAt.load() ? 0x67 : 0x27;
    return 0;
  }
  void Release() override {}
  SystemClock clock;
  std::int64_t readNs = 460;
  std::atomic<std::int64_t> gateAt{0};
};

// Three lines whose gate another thread opens, with one descriptor for their events.
class EventChip final : public GpioDevice {
 public:
  EventChip() {
    if (pipe(pipe_) != 0) pipe_[0] = pipe_[1] = -1;
  }
  ~EventChip() override {
    close(pipe_[0]);
    close(pipe_[1]);
  }
  int Open(const std::string&) override { return 0; }
  std::string ChipName() override { return "gpiochip-bench"; }
  unsigned LineCount() override { return 54; }
  int Request(const GpioRequest&, int&) override { return 0; }
  std::string LineHolder(unsigned) override { return {}; }
  int ReadValues(std::array<bool, 3>& values) override {
    std::lock_guard<std::mutex> lock(mutex_);
    values = active_;
    return 0;
  }
  int ReadEvents(std::vector<GpioEvent>& events) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queued_.empty()) return 0;
    for (const GpioEvent& e : queued_) events.push_back(e);
    queued_.clear();
    char drained[16];
    [[maybe_unused]] const ssize_t n = read(pipe_[0], drained, sizeof drained);
    return 0;
  }
  int EventDescriptors(int* fds) override {
    fds[0] = pipe_[0];
    return 1;
  }
  void Release() override {}
  void Set(bool gateClosed, Clock& clock, std::int64_t* at) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::int64_t now = clock.MonotonicNs();
    if (at != nullptr) *at = now;
    active_ = {gateClosed, false, false};
    queued_.push_back({kGpioGate, now});
    [[maybe_unused]] const ssize_t n = write(pipe_[1], "e", 1);
  }

 private:
  std::mutex mutex_;
  std::array<bool, 3> active_{true, false, false};
  std::vector<GpioEvent> queued_;
  int pipe_[2] = {-1, -1};
};

// Three lines on a chip that has no edge events: they can only be read, each read
// costing `readNs`; the gate reads open from `gateAt`.
class PolledChip final : public GpioDevice {
 public:
  int Open(const std::string&) override { return 0; }
  std::string ChipName() override { return "gpiochip-bench"; }
  unsigned LineCount() override { return 54; }
  int Request(const GpioRequest& request, int&) override { return request.bothEdges ? EOPNOTSUPP : 0; }
  std::string LineHolder(unsigned) override { return {}; }
  int ReadValues(std::array<bool, 3>& values) override {
    Spend(clock, readNs);
    values = {clock.MonotonicNs() < gateAt.load(), false, false};
    return 0;
  }
  int ReadEvents(std::vector<GpioEvent>&) override { return 0; }
  int EventDescriptors(int*) override { return 0; }
  void Release() override {}
  SystemClock clock;
  std::int64_t readNs = 460;
  std::atomic<std::int64_t> gateAt{std::numeric_limits<std::int64_t>::max()};
};

// A priority that is never raised, for --raise 0.
class Unraised final : public Priority {
 public:
  bool Raise(int& before) override {
    before = 0;
    return false;
  }
  void Restore(int) override {}
  int Current() override { return getpriority(PRIO_PROCESS, 0); }
};

struct Result {
  Figures cpuPct, errorMs, boundMs;
  int misses = 0;
};

// One wait from a read that saw READY to the gate opening at `openAt` (or to the end of
// `waitNs` when nothing opens it).
bool WaitOnce(Track& track, Kit& kit, Priority& priority, std::int64_t trueGate, Result& r, SystemClock& clock,
              GateStamp* stamp = nullptr) {
  std::int16_t status = 1;
  std::int64_t edgeLo = track.HeatClock().MonotonicNs();
  ReadSensors(track, status);
  if ((status & sensor::Switches) != sensor::Ready) return false;
  RaisedPriority raised(priority);
  const std::int64_t cpu0 = ThreadCpuNs(), wall0 = clock.MonotonicNs();
  GateStamp gate;
  const GateWait wait = AwaitGate(track, kit, edgeLo, status, gate);
  const std::int64_t cpu = ThreadCpuNs() - cpu0, wall = clock.MonotonicNs() - wall0;
  r.cpuPct.v.push_back(100.0 * static_cast<double>(cpu) / static_cast<double>(wall));
  if (stamp != nullptr) *stamp = gate;
  if (wait != GateWait::Opened || trueGate < 0) return wait == GateWait::Opened;
  const std::int64_t error = gate.ns - trueGate;
  r.errorMs.v.push_back(std::fabs(static_cast<double>(error)) / 1e6);
  r.boundMs.v.push_back(static_cast<double>(gate.boundNs) / 1e6);
  if (std::llabs(error) > gate.boundNs) ++r.misses;
  return true;
}

}  // namespace
}  // namespace slop::bench

int main(int argc, char** argv) {
  using namespace slop;
  using namespace slop::bench;
  std::string kind;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--track") kind = argv[i + 1];
  const int waits = static_cast<int>(Option(argc, argv, "--waits", 40));
  const auto waitNs = static_cast<std::int64_t>(Option(argc, argv, "--wait-ms", 500) * 1e6);
  const auto stepNs = static_cast<std::int64_t>(Option(argc, argv, "--step", kGateStepNs / 1000.0) * 1e3);
  const auto readNs = static_cast<std::int64_t>(Option(argc, argv, "--read-us", 0.46) * 1e3);
  const bool raise = Option(argc, argv, "--raise", 1) != 0;
  const Load load = Load::FromOptions(argc, argv);
  if (kind.empty() || waits < 1 || waitNs <= 0) {
    std::fprintf(
        stderr,
        "usage: gate_wait --track parport|gpio|gpio-polled|serial|script|sim|sleep [--waits N] [--wait-ms MS]\n"
        "                 [--step US] [--read-us US] [--raise 0]\n"
        "                 [--load N [--load-nice NICE] [--load-sessions 1]]\n");
    return 2;
  }

  SystemClock clock;
  doubles::IdleTrack idle;  // for the kit; each kind makes its own track
  BenchKit b(idle);
  Unraised unraised;
  Priority& priority = raise ? TimingPriority() : static_cast<Priority&>(unraised);
  Result r;
  std::mt19937_64 rng(7);
  // The gate opens at a random moment of the wait's second half.
  std::uniform_int_distribution<std::int64_t> when(waitNs / 2, waitNs);
  const std::vector<pid_t> competitors = StartLoad(load);
  std::string error;

  if (kind == "parport") {
    auto device = std::make_unique<SimulatedPort>();
    SimulatedPort& port = *device;
    port.readNs = readNs;
    ParportTrack track(std::move(device), clock);
    track.SetGateStep(stepNs);
    if (!track.Start("/dev/parport-bench", error)) return 1;
    for (int i = 0; i < waits; ++i) {
      const std::int64_t at = clock.MonotonicNs() + when(rng);
      port.gateAt = at;
      WaitOnce(track, b.kit, priority, at, r, clock);
      port.gateAt = std::numeric_limits<std::int64_t>::max();  // closed again
    }
  } else if (kind == "gpio") {
    auto device = std::make_unique<EventChip>();
    EventChip& chip = *device;
    GpioTrack track(std::move(device), clock);
    if (!track.Start(GpioTrackChoice{}, error)) return 1;
    for (int i = 0; i < waits; ++i) {
      track.PrepareHeat();
      std::int64_t at = -1;
      const std::int64_t after = when(rng);
      std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::nanoseconds(after));
        chip.Set(false, clock, &at);
      });
      // The opening's time is known only once the opener has taken it.
      GateStamp gate;
      WaitOnce(track, b.kit, priority, -1, r, clock, &gate);
      opener.join();
      const std::int64_t gateError = gate.ns - at;
      r.errorMs.v.push_back(std::fabs(static_cast<double>(gateError)) / 1e6);
      r.boundMs.v.push_back(static_cast<double>(gate.boundNs) / 1e6);
      if (std::llabs(gateError) > gate.boundNs) ++r.misses;
      chip.Set(true, clock, nullptr);  // the gate closed for the next wait
      track.PrepareHeat();
    }
  } else if (kind == "gpio-polled") {
    auto device = std::make_unique<PolledChip>();
    PolledChip& chip = *device;
    chip.readNs = readNs;
    GpioTrack track(std::move(device), clock);
    if (!track.Start(GpioTrackChoice{}, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    for (int i = 0; i < waits; ++i) {
      const std::int64_t at = clock.MonotonicNs() + when(rng);
      chip.gateAt = at;
      WaitOnce(track, b.kit, priority, at, r, clock);
      chip.gateAt = std::numeric_limits<std::int64_t>::max();  // closed again
    }
  } else if (kind == "serial") {
    test::TimerEmulator timer;
    TimerSettings settings;
    SerialTrack track(settings, clock);
    if (!track.Start(timer.Path(), error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    for (int i = 0; i < waits; ++i) {
      test::TimerEmulator::Heat heat{{"2.0000", "2.1000"}, static_cast<int>(when(rng) / 1'000'000), -1};
      timer.Queue(heat);
      track.PrepareHeat();
      WaitOnce(track, b.kit, priority, -1, r, clock);
      track.StopHeat();
    }
  } else if (kind == "script") {
    std::vector<ScriptStep> steps;
    ScriptTrack track(steps, 0);
    for (int i = 0; i < waits; ++i) {
      // Nothing ever opens the gate: the wait's own loop of a read and a pause, for
      // --wait-ms.
      std::int16_t status = 1;
      RaisedPriority raised(priority);
      const std::int64_t cpu0 = ThreadCpuNs(), wall0 = clock.MonotonicNs();
      KeyWake keys;
      while (clock.MonotonicNs() - wall0 < waitNs) {
        ReadSensors(track, status);
        track.PauseForGate(keys, 20'000'000);
      }
      const std::int64_t cpu = ThreadCpuNs() - cpu0, wall = clock.MonotonicNs() - wall0;
      r.cpuPct.v.push_back(100.0 * static_cast<double>(cpu) / static_cast<double>(wall));
    }
  } else if (kind == "sleep") {
    for (int i = 0; i < waits; ++i) {
      RaisedPriority raised(priority);
      const std::int64_t cpu0 = ThreadCpuNs(), wall0 = clock.MonotonicNs();
      while (clock.MonotonicNs() - wall0 < waitNs) FineSleep(stepNs);
      const std::int64_t cpu = ThreadCpuNs() - cpu0, wall = clock.MonotonicNs() - wall0;
      r.cpuPct.v.push_back(100.0 * static_cast<double>(cpu) / static_cast<double>(wall));
    }
  } else if (kind == "sim") {
    SimTrack track(clock, 3);
    // Each wait lasts the track's two seconds of READY: a few are enough.
    for (int i = 0; i < std::min(waits, 5); ++i) {
      // Wait for the next READY, then for its gate (two seconds later).
      while ((track.ReadStatus() & sensor::Switches) != sensor::Ready) clock.SleepNs(1'000'000);
      // The gate's time is the track's own plan: exact by construction, not measured.
      WaitOnce(track, b.kit, priority, -1, r, clock);
    }
  } else {
    std::fprintf(stderr, "gate_wait: unknown track '%s'\n", kind.c_str());
    StopLoad(competitors);
    return 2;
  }
  StopLoad(competitors);

  std::printf("track=%s\nwaits=%zu\nload=%s\n", kind.c_str(), r.cpuPct.v.size(), load.Text().c_str());
  if (kind == "parport" || kind == "gpio-polled" || kind == "sleep")
    std::printf("step_us=%.0f\nread_us=%.2f\n", kind == "gpio-polled" ? kGateStepNs / 1e3 : stepNs / 1e3, readNs / 1e3);
  std::printf("cpu_share_pct_median=%.2f\ncpu_share_pct_p99=%.2f\n", r.cpuPct.At(0.5), r.cpuPct.At(0.99));
  if (!r.errorMs.v.empty())
    std::printf(
        "gate_error_ms_median=%.4f\ngate_error_ms_p99=%.4f\ngate_bound_ms_median=%.4f\n"
        "gate_bound_ms_p99=%.4f\nbound_misses=%d\n",
        r.errorMs.At(0.5), r.errorMs.At(0.99), r.boundMs.At(0.5), r.boundMs.At(0.99), r.misses);
  std::printf("priority=%s%s\n", raise ? (priority.Refused() ? "raise refused" : "raised") : "not raised",
              priority.GroupRefused() ? " (session group not raised)" : "");
  return 0;
}

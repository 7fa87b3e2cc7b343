// The speed of the timing loops: passes a second of the counting loop with a status
// read from memory and with a read that asks the clock (as the simulated tracks do),
// what the clock read of every pass costs, and what the key poll of the gate wait
// costs on a real terminal (a pseudo-terminal), so how late a gate opening can be seen:
//   count_pass_ns           one pass of the counting loop (memory read, clock read)
//   clock_read_ns           the clock read alone
//   poll_key_with_frame_ns  the kit's key poll, which also hands the frame over
//   key_ready_ns            the terminal's own check for a key, all the gate wait makes
//   gate_wait_pass_ns       one pass of the gate wait (key check, read, clock read)
//   gate_bound_us           the bound of a gate opening seen by that wait
//
//   counting_loop [--seconds S]
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

#include "benchkit.h"
#include "platform/terminal/terminal.h"
#include "timing/sensors.h"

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

// Ready (gate closed) for a set number of reads, then the gate opens.
class GateTrack final : public Track {
 public:
  explicit GateTrack(Clock& clock) : clock_(clock) {}
  std::int64_t left = 0;
  std::uint8_t ReadStatus() override { return --left > 0 ? 0x20 : 0x60; }
  Clock& HeatClock() override { return clock_; }
  bool Simulated() const override { return true; }

 private:
  Clock& clock_;
};

double PassesPerSecond(const HeatCount& heat) {
  return static_cast<double>(heat.passes) / (static_cast<double>(heat.ns) / 1e9);
}

// A pseudo-terminal whose other end nobody types on, taken over by the program's own
// terminal layer: the key poll as the operator's terminal answers it.
struct PtyTerminal {
  PtyTerminal() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    error = terminal.Open(ptsname(master));
  }
  ~PtyTerminal() {
    terminal.Close();
    if (master >= 0) close(master);
  }
  int master = -1;
  Terminal terminal;
  std::string error = "no pseudo-terminal";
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
  const double clockedRate = PassesPerSecond(CountHeat(clocked, a.d.kit, GateOpened(clock)));

  CountedTrack counted(clock);
  BenchKit b(counted);
  counted.left = static_cast<std::int64_t>(clockedRate * seconds * 2);  // a guess at the same span
  const HeatCount countedHeat = CountHeat(counted, b.d.kit, GateOpened(clock));
  const double countedRate = PassesPerSecond(countedHeat);

  // The clock read alone, as the loops make it once a pass.
  constexpr int kReads = 20'000'000;
  std::int64_t sink = 0;
  const std::int64_t t0 = clock.MonotonicNs();
  for (int i = 0; i < kReads; ++i) sink += clock.MonotonicNs();
  const double clockReadNs = static_cast<double>(clock.MonotonicNs() - t0) / kReads;

  std::printf("clock_read_passes_per_second=%.0f\nmemory_read_passes_per_second=%.0f\n", clockedRate, countedRate);
  std::printf("memory_read_heat_s=%.3f\n", static_cast<double>(countedHeat.ns) / 1e9);
  std::printf("count_pass_ns=%.1f\nclock_read_ns=%.1f\n", 1e9 / countedRate, clockReadNs);

  // The gate wait on a real terminal: one key poll, one read and one clock reading a
  // pass, so a pass is the longest a gate opening can wait to be seen.
  PtyTerminal pty;
  if (!pty.error.empty()) {
    std::printf("key_poll=unmeasured (%s)\n", pty.error.c_str());
    return sink == 42;
  }
  SilentSpeaker speaker;
  Kit kit{pty.terminal, pty.terminal, clock, speaker};
  constexpr int kPolls = 200'000;
  const std::int64_t p0 = clock.MonotonicNs();
  for (int i = 0; i < kPolls; ++i) PollKey(kit);
  const double pollNs = static_cast<double>(clock.MonotonicNs() - p0) / kPolls;
  // Of which the terminal's own check for input (the rest hands the frame over).
  const std::int64_t r0 = clock.MonotonicNs();
  for (int i = 0; i < kPolls; ++i) sink += pty.terminal.KeyReady();
  const double readyNs = static_cast<double>(clock.MonotonicNs() - r0) / kPolls;

  GateTrack gate(clock);
  gate.left = kPolls;
  std::int64_t edgeLo = clock.MonotonicNs();
  std::int16_t status = 0;
  const std::int64_t w0 = clock.MonotonicNs();
  GateStamp stamp;
  AwaitGate(gate, kit, edgeLo, status, stamp);
  const double gatePassNs = static_cast<double>(clock.MonotonicNs() - w0) / kPolls;
  std::printf("poll_key_with_frame_ns=%.1f\nkey_ready_ns=%.1f\ngate_wait_pass_ns=%.1f\ngate_bound_us=%.2f\n", pollNs,
              readyNs, gatePassNs, static_cast<double>(stamp.boundNs) / 1e3);
  return sink == 42;
}

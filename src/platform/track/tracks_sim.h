#pragma once
// The self-running simulated track, paced by the real clock.
#include <cstdint>
#include <random>

#include "platform/clock.h"
#include "platform/track/track.h"

namespace slop {

// Runs heat after heat by the real clock: the gate is closed for a while (ready), opens,
// the cars cross the finish 2.5 to 4 s later (now and then both in the same instant)
// and stay over the sensors a moment, and the gate stays open until it is closed again
// for the next heat.
class SimTrack final : public Track {
 public:
  SimTrack(Clock& clock, std::uint64_t seed);
  std::uint8_t ReadStatus() override;
  Clock& HeatClock() override { return clock_; }
  bool Simulated() const override { return true; }
  // It knows when its gate opens: the wait sleeps until then.
  bool PauseForGate(const KeyWake& keys, std::int64_t limitNs) override;
  bool GateEdge(std::int64_t& ns, std::int64_t& boundNs) override;
  // A finished car stays over its sensor for kParkedNs.
  bool HoldsFinishes() const override { return true; }

  // How long each part of a heat lasts, in nanoseconds.
  static constexpr std::int64_t kReadyNs = 2'000'000'000;  // gate closed, waiting
  static constexpr std::int64_t kMinHeatNs = 2'500'000'000;
  static constexpr std::int64_t kMaxHeatNs = 4'000'000'000;
  static constexpr std::int64_t kParkedNs = 800'000'000;   // cars left over the sensors
  static constexpr std::int64_t kResetNs = 1'500'000'000;  // last car to gate closed

 private:
  void NewHeat(std::int64_t now);
  Clock& clock_;
  std::mt19937_64 rng_;
  std::int64_t gateAt_ = 0, blueAt_ = 0, goldAt_ = 0, endAt_ = -1;
  bool lastReadOpen_ = false;  // the last read found the gate open
};

}  // namespace slop

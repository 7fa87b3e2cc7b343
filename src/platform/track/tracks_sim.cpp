// The self-running track: heats paced by the real clock, for demonstrations.
#include "platform/track/tracks_sim.h"
#include "platform/track/tracks_wait.h"

namespace slop {

SimTrack::SimTrack(Clock& clock, std::uint64_t seed) : clock_(clock), rng_(seed) {}

void SimTrack::NewHeat(std::int64_t now) {
  std::uniform_int_distribution<std::int64_t> runTime(kMinHeatNs, kMaxHeatNs);
  // Close races are the interesting ones: the loser is at most a second behind.
  std::uniform_int_distribution<std::int64_t> margin(1'000'000, 1'000'000'000);
  std::uniform_int_distribution<int> draw(0, 99);
  gateAt_ = now + kReadyNs;
  const std::int64_t winner = gateAt_ + runTime(rng_);
  const int d = draw(rng_);
  if (d < 6) {  // a dead heat: both sensors trip in the same instant
    blueAt_ = goldAt_ = winner;
  } else {
    std::int64_t loser = winner + margin(rng_);
    if (loser > gateAt_ + kMaxHeatNs) loser = gateAt_ + kMaxHeatNs;
    if (loser == winner) ++loser;
    const bool blueWins = d % 2 == 0;
    blueAt_ = blueWins ? winner : loser;
    goldAt_ = blueWins ? loser : winner;
  }
  endAt_ = (blueAt_ > goldAt_ ? blueAt_ : goldAt_) + kResetNs;
}

std::uint8_t SimTrack::ReadStatus() {
  const std::int64_t now = clock_.MonotonicNs();
  if (endAt_ < 0 || now >= endAt_) NewHeat(now);
  lastReadOpen_ = now >= gateAt_;
  if (now < gateAt_) return sensor::Ready;
  std::uint8_t status = sensor::Started;
  // A finished car stays over its sensor until the cars are taken off the track, so
  // a late look still sees who was first; then only the open gate remains.
  const std::int64_t clearAt = endAt_ - kResetNs + kParkedNs;
  if (now >= blueAt_ && now < clearAt) status |= sensor::BlueFinish;
  if (now >= goldAt_ && now < clearAt) status &= static_cast<std::uint8_t>(~sensor::GoldFinish);
  return status;
}

bool SimTrack::PauseForGate(const KeyWake& keys, std::int64_t limitNs) {
  const std::int64_t now = clock_.MonotonicNs();
  if (endAt_ < 0 || now >= gateAt_) return false;
  const std::int64_t left = gateAt_ - now;
  BlockOn(keys, {}, left < limitNs ? left : limitNs);
  return true;
}

bool SimTrack::GateEdge(std::int64_t& ns, std::int64_t& boundNs) {
  if (!lastReadOpen_) return false;
  ns = gateAt_;
  boundNs = 0;
  return true;
}

}  // namespace slop

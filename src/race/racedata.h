#pragma once
// The brackets' heats, the lane counters and the timing values of the last heat.
#include <array>
#include <cstdint>
#include <string>

#include "entrants/derbydata.h"

namespace slop {

constexpr int kHeats = 50;

struct HeatSlot {
  std::int16_t Blue = 0, Gold = 0, Winner = 0, Loser = 0;
};

enum HeatOutcome : std::int16_t { kBlueWon = 1, kGoldWon = 2, kTie = 3, kStopped = 4 };
// The counting loop's answer when no finish was seen within its time limit.
constexpr std::int16_t kNoFinish = 5;

struct RaceData {
  // [heat 0..50][group 0..25]; heat 0 and group 0 unused.
  std::array<std::array<HeatSlot, kGroups + 1>, kHeats + 1> HeatTable{};
  // [group][slot 0..32]
  std::array<std::array<std::int16_t, kSlots + 1>, kGroups + 1> LaneBalance{};

  std::int64_t PassCount = 0;     // passes of the counting loop in the last heat
  std::int64_t TimingFactor = 100;  // passes per tenth of a second
  std::string GateClock, FinishClock;
  // The last heat's span on the heat clock, in nanoseconds, from the gate opening to
  // the first finish; negative when no heat was timed (a manual race, a stopped heat).
  std::int64_t HeatNs = -1;
  // How exact HeatNs is: the true span lies within HeatNs +- HeatBoundNs.
  std::int64_t HeatBoundNs = 0;
  // The gate opening on the heat clock and its bound; GateNs is -1 when none is
  // pending. GateReadNs is a reading taken before the read that saw the gate open:
  // the counting loop's first edge window starts there.
  std::int64_t GateNs = -1;
  std::int64_t GateBoundNs = 0;
  std::int64_t GateReadNs = -1;

  HeatSlot& Heat(int heat, int group) {
    return HeatTable[static_cast<std::size_t>(heat)][static_cast<std::size_t>(group)];
  }
};

}  // namespace slop

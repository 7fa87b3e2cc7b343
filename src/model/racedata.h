#pragma once
// The brackets' heats, the lane counters, the timing factor and what a heat measured.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/derbydata.h"
#include "model/livestate.h"

namespace slop {

constexpr int kHeats = 50;

struct HeatSlot {
  std::int16_t Blue = 0, Gold = 0, Winner = 0, Loser = 0;
};

enum HeatOutcome : std::int16_t { kBlueWon = 1, kGoldWon = 2, kTie = 3, kStopped = 4 };
// The counting loop's answer when no finish was seen within its time limit.
constexpr std::int16_t kNoFinish = 5;
// ... and when a timer ended the heat with no lane's time readable (run it again).
constexpr std::int16_t kUnread = 6;

// What the counting loop measured of one heat: how it ended, its passes, and its span on
// the heat clock from the gate opening to the first finish with the error bound of that
// span (the true span lies within ns +- boundNs); ns is negative when nothing was timed
// (a manual race, a stopped heat).
// unwatchedNs is the longest span between two sensor reads of the heat: a finish
// shorter than that may have come and gone unseen (0 for a track that holds them).
// blueUnread and goldUnread: a timer's report for that lane could not be read, so the
// heat was decided without it.
struct HeatCount {
  std::int16_t outcome = 0;
  std::int64_t passes = 0;
  std::int64_t ns = -1;
  std::int64_t boundNs = 0;
  std::int64_t unwatchedNs = 0;
  bool blueUnread = false, goldUnread = false;
};

struct RaceData {
  // [heat 0..50][group 0..25]; heat 0 and group 0 unused.
  std::array<std::array<HeatSlot, kGroups + 1>, kHeats + 1> HeatTable{};
  // [group][slot 0..32]
  std::array<std::array<std::int16_t, kSlots + 1>, kGroups + 1> LaneBalance{};

  std::int64_t TimingFactor = 100;  // passes per tenth of a second
  std::string GateClock, FinishClock;
  // What the operator's screen shows, as the live state file publishes it.
  LiveState Live;
  // The winning times, in whole milliseconds, of the heats this race has saved or taken
  // over from their records: what an ordinary heat of this track takes.
  std::vector<std::int64_t> WinningTimesMs;

  HeatSlot& Heat(int heat, int group) {
    return HeatTable[static_cast<std::size_t>(heat)][static_cast<std::size_t>(group)];
  }
};

}  // namespace slop

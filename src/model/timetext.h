#pragma once
// Heat time texts (" 2.345", "12.345", " .000"): made from a timed heat for the screens
// and the heat records, and read back as whole milliseconds, so sums and averages of
// them are exact. With the time come the heat's speed and the notes on how far it can
// be trusted, all made once when the heat is decided and handed to every screen, the
// record and the live state file, so that they cannot tell one heat two ways.
#include <cstdint>
#include <string>
#include <vector>

#include "model/racedata.h"

namespace slop {

// Above this bound the screens say that a heat was not timed exactly.
constexpr std::int64_t kExactBoundNs = 500'000;
// A finish sensor is trusted to stay blocked this long (a car crossing a narrow beam);
// a heat whose track went unwatched longer may have missed a finish.
constexpr std::int64_t kWatchedNs = 1'000'000;
// A heat whose time looks wrong for this track: a finish this soon after the gate (a
// gate that bounced, a sensor stuck tripped), or, once kUsualHeats heats have times, a
// winning time below half or above twice their median.
constexpr std::int64_t kShortestHeatNs = 300'000'000;
constexpr std::size_t kUsualHeats = 10;
constexpr const char* kUnusualNote = "Unusual time: check the track, Esc to re-run";

// What is said of one heat. A note is empty when there is nothing to say.
struct HeatTexts {
  // The time "SS.mmm" and the speed; a manual race (no heat timed) gives " .000" and a
  // blank speed.
  std::string time, speed;
  // The bound with microseconds, rounded up ("\xF1" "0.123 ms"), as the track test
  // shows how exactly a run was timed.
  std::string bound;
  // A heat timed less exactly than kExactBoundNs: "Timing uncertain: \xF1" "3.2 ms" (the
  // bound in tenths of a millisecond, rounded up so it never claims more than was
  // measured), or "Too close to call within ...: re-run" for a tie.
  std::string uncertain;
  // "Unwatched 12.3 ms: re-run" (tenths of a millisecond, rounded up) for a track that
  // went unwatched longer than kWatchedNs.
  std::string unwatched;
  // "Blue time could not be read: re-run" (or Gold) for a heat a timer decided without
  // that lane's report.
  std::string unread;
  // kUnusualNote for a time that looks wrong for the track.
  std::string unusual;
};

// The texts of `heat`, a tie when its outcome is kTie. `earlierMs` are the winning
// times of the race's heats before it (in whole milliseconds, as their records give
// them), against which an unusual time is judged.
HeatTexts MakeHeatTexts(const HeatCount& heat, const std::vector<std::int64_t>& earlierMs = {});

// The number a time text starts with (blanks before it skipped) in whole milliseconds,
// exactly as written: " 2.345" is 2345, "2.3" 2300; digits past the third decimal are
// dropped, and a hand-made number too large to be a time stops at kMaxTimeMs. 0 for
// an empty or non-numeric text.
std::int64_t TimeMs(const std::string& timeText);
inline constexpr std::int64_t kMaxTimeMs = 1'000'000'000'000;

}  // namespace slop

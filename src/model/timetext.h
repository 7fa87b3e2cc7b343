#pragma once
// Heat time texts (" 2.345", "12.345", " .000"): made from a timed heat for the screens
// and the heat records, and read back as whole milliseconds, so sums and averages of
// them are exact.
#include <cstdint>
#include <string>

#include "model/racedata.h"

namespace slop {

// The heat's time "SS.mmm" and speed for the screens; a manual race (no heat timed)
// gives " .000" and a blank speed.
void FormatHeatTime(const HeatCount& heat, std::string& timeText, std::string& speedText);

// The number a time text starts with (blanks before it skipped) in whole milliseconds,
// exactly as written: " 2.345" is 2345, "2.3" 2300; digits past the third decimal are
// dropped, and a hand-made number too large to be a time stops at kMaxTimeMs. 0 for
// an empty or non-numeric text.
std::int64_t TimeMs(const std::string& timeText);
inline constexpr std::int64_t kMaxTimeMs = 1'000'000'000'000;

}  // namespace slop

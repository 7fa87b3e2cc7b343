#pragma once
// The results file's figures of each heat and each lane, apart from the file: the heat
// code, the winning lane, time values and averages, and the victories and time sums
// of the performance summary.
#include <cstdint>
#include <string>

#include "race/heatrecord.h"

namespace slop {

// 'B' when the winner is the Blue-lane name, 'G' when it is the Gold-lane name (also
// when both lanes carry that name), '-' when it is neither.
char WinningLane(const HeatRecord& record);

// The bracketed code of a heat line: "[07:B:2.345]".
std::string HeatCode(int heat, const HeatRecord& record);

// The number a time text starts with (blanks before it skipped); 0 for an empty or
// non-numeric text.
double TimeValue(const std::string& timeText);

// An average in the six characters of the summary (" 2.345", "12.500"), from a 32-bit
// sum of seconds and the count it holds.
std::string AverageText(float timeSum, int count);

struct LaneTotals {
  std::int16_t victories = 0;
  float timeSum = 0;  // 32-bit, as the summary's averages are formed from it
  void Add(double seconds);
};

// The performance summary's totals: victories and time sums per lane and overall,
// from every record whose winner is on one of its lanes.
struct LaneSummary {
  LaneTotals blue, gold;
  std::int16_t overallCount = 0;
  float overallSum = 0;
  void Add(const HeatRecord& record);
};

}  // namespace slop

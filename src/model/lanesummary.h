#pragma once
// The results file's figures of each heat and each lane, apart from the file: the heat
// code, the winning lane, time values and averages, and the victories and time sums
// of the performance summary.
#include <cstdint>
#include <string>

#include "model/heatrecord.h"
#include "model/timetext.h"

namespace slop {

// 'B' when the winner is the Blue-lane name, 'G' when it is the Gold-lane name (also
// when both lanes carry that name), '-' when it is neither.
char WinningLane(const HeatRecord& record);

// The bracketed code of a heat line: "[07:B:2.345]".
std::string HeatCode(int heat, const HeatRecord& record);

// An average in the six characters of the summary (" 2.345", "12.500"): the exact
// average of a sum of milliseconds over the count it holds, cut to whole milliseconds.
std::string AverageText(std::int64_t timeSumMs, int count);

struct LaneTotals {
  std::int16_t victories = 0;
  std::int64_t timeSumMs = 0;  // whole milliseconds, so the averages are exact
  void Add(std::int64_t ms);
};

// The performance summary's totals: victories and time sums per lane and overall,
// from every record whose winner is on one of its lanes.
struct LaneSummary {
  LaneTotals blue, gold;
  std::int16_t overallCount = 0;
  std::int64_t overallSumMs = 0;
  void Add(const HeatRecord& record);
};

}  // namespace slop

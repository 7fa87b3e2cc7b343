// The figures of the results file that do not depend on a screen: heat codes, time
// values, averages and the lane totals.
#include "model/lanesummary.h"

#include "platform/cp437.h"

namespace slop {

namespace {
std::string TwoDigits(int n) { return {static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)}; }

}  // namespace

void LaneTotals::Add(std::int64_t ms) {
  ++victories;
  timeSumMs += ms;
}

void LaneSummary::Add(const HeatRecord& r) {
  const char lane = WinningLane(r);
  if (lane == '-') return;
  const std::int64_t ms = TimeMs(r.Time());
  (lane == 'B' ? blue : gold).Add(ms);
  ++overallCount;
  overallSumMs += ms;
}

char WinningLane(const HeatRecord& r) {
  if (r.Winner() == r.Gold()) return 'G';
  if (r.Winner() == r.Blue()) return 'B';
  return '-';
}

std::string HeatCode(int heat, const HeatRecord& r) {
  return "[" + TwoDigits(heat) + ":" + WinningLane(r) + ":" + TrimLeftBlanks(r.Time()) + "]";
}

std::string AverageText(std::int64_t timeSumMs, int count) {
  // The largest whole number of milliseconds not above the exact average.
  std::int64_t m = timeSumMs / count;
  if (timeSumMs % count != 0 && (timeSumMs < 0) != (count < 0)) --m;
  std::string field = "     " + std::to_string(m);
  field = field.substr(field.size() - 5);
  for (std::size_t p = 1; p <= 3; ++p)
    if (field[p] == ' ') field[p] = '0';
  return field.substr(0, 2) + "." + field.substr(2);
}

}  // namespace slop

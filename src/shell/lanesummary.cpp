// The figures of the results file that do not depend on a screen: heat codes, time
// values, averages and the lane totals.
#include "shell/lanesummary.h"

#include <charconv>
#include <cmath>

namespace slop {

namespace {
std::string TwoDigits(int n) {
  return {static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)};
}

}  // namespace

void LaneTotals::Add(double seconds) {
  ++victories;
  timeSum = static_cast<float>(static_cast<double>(timeSum) + seconds);
}

void LaneSummary::Add(const HeatRecord& r) {
  const char lane = WinningLane(r);
  if (lane == '-') return;
  const double seconds = TimeValue(r.Time());
  (lane == 'B' ? blue : gold).Add(seconds);
  ++overallCount;
  overallSum = static_cast<float>(static_cast<double>(overallSum) + seconds);
}

char WinningLane(const HeatRecord& r) {
  if (r.Winner() == r.Gold()) return 'G';
  if (r.Winner() == r.Blue()) return 'B';
  return '-';
}

std::string HeatCode(int heat, const HeatRecord& r) {
  const std::string& t = r.Time();
  const auto first = t.find_first_not_of(' ');
  const std::string time = first == std::string::npos ? std::string() : t.substr(first);
  return "[" + TwoDigits(heat) + ":" + WinningLane(r) + ":" + time + "]";
}

double TimeValue(const std::string& text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) return 0;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  // Only digits and a point: no exponents, no "inf" or "nan" from a hand-made record.
  const char* first = text.data() + i;
  const char* last = first;
  const char* end = text.data() + text.size();
  bool point = false;
  while (last < end && ((*last >= '0' && *last <= '9') || (*last == '.' && !point))) {
    if (*last == '.') point = true;
    ++last;
  }
  double value = 0;
  const auto [stop, ec] = std::from_chars(first, last, value, std::chars_format::fixed);
  if (ec != std::errc() || stop == first || !std::isfinite(value)) return 0;
  return negative ? -value : value;
}

std::string AverageText(float timeSum, int count) {
  const double m = std::floor(static_cast<double>(timeSum) / count * 1000.0);
  // Only a hand-made record can give an average beyond the field; it saturates
  // rather than wrapping into nonsense.
  std::string digits;
  if (std::isfinite(m) && std::fabs(m) < 1e15)
    digits = std::to_string(static_cast<long long>(m));
  else
    digits = m < 0 ? "-99999" : "99999";
  std::string field = "     " + digits;
  field = field.substr(field.size() - 5);
  for (std::size_t p = 1; p <= 3; ++p)
    if (field[p] == ' ') field[p] = '0';
  return field.substr(0, 2) + "." + field.substr(2);
}

}  // namespace slop

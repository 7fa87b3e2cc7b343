// The arithmetic of the track's fairness: the binomial tail in log space (a derby's
// thousand heats put 2^-n far below what a double holds), the Wilson interval, and
// the counting of the heats.
#include "model/lanefairness.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/lanesummary.h"
#include "model/timetext.h"

namespace slop {

namespace {

// P(X <= k) for X ~ Binomial(n, 1/2), k at most n / 2: the terms below k as ratios of
// the term at k, which is taken from the log of the binomial coefficient.
double LowerTail(int k, int n) {
  const double logTerm = std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0) - n * std::log(2.0);
  double sum = 1, term = 1;
  for (int j = k; j > 0; --j) {
    term *= static_cast<double>(j) / static_cast<double>(n - j + 1);
    sum += term;
    if (term < 1e-18 * sum) break;
  }
  return sum * std::exp(logTerm);
}

constexpr double kZ95 = 1.959963984540054;

}  // namespace

double TwoSidedBinomialP(int k, int n) {
  if (n <= 0) return 1;
  k = std::clamp(k, 0, n);
  // The distribution is symmetric: the smaller tail is the one on the side of k.
  const int near = std::min(k, n - k);
  if (2 * near == n) return 1;
  return std::min(1.0, 2 * LowerTail(near, n));
}

ShareInterval WilsonInterval(int k, int n) {
  if (n <= 0) return {};
  const double p = static_cast<double>(k) / n, z2 = kZ95 * kZ95, d = 1 + z2 / n;
  const double centre = (p + z2 / (2.0 * n)) / d;
  const double half = kZ95 / d * std::sqrt(p * (1 - p) / n + z2 / (4.0 * n * n));
  return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

int SmallestTellingWins(int n) {
  for (int k = (n + 1) / 2; k <= n && n > 0; ++k)
    if (TwoSidedBinomialP(k, n) < 0.05) return k;
  return 0;
}

std::string PValueText(double p) {
  if (p < 0.001) return "p < 0.001";
  char buf[24];
  std::snprintf(buf, sizeof buf, "p = %.3f", p);
  return buf;
}

std::string PercentText(double share) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%.1f %%", share * 100);
  return buf;
}

bool DecidedOnTrack(const HeatRecord& r) { return WinningLane(r) != '-' && TimeMs(r.Time()) > 0; }

void LaneFairness::Add(const HeatRecord& r) {
  if (!DecidedOnTrack(r)) return;
  ++heats;
  const std::int64_t ms = TimeMs(r.Time());
  if (WinningLane(r) == 'B') {
    ++blue;
    blueSumMs += ms;
  } else {
    ++gold;
    goldSumMs += ms;
  }
}

void LaneFairness::AddRematch(const HeatRecord& first, const HeatRecord& again) {
  if (!DecidedOnTrack(first) || !DecidedOnTrack(again)) return;
  if (first.Blue() != again.Gold() || first.Gold() != again.Blue() || first.Blue() == first.Gold()) return;
  ++rematches;
  // On exchanged lanes the same car winning means the other lane won the second run.
  if (first.Winner() == again.Winner())
    ++sameCar;
  else
    ++sameLane;
}

}  // namespace slop

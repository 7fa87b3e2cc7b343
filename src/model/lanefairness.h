#pragma once
// Whether one lane of the track wins more often than chance: the heats decided on the
// track, the wins of each lane, the Blue share with its 95 % Wilson interval, and the
// exact two-sided binomial test of the Blue wins against half of the heats. A two-lane
// track has one number to test (the Blue wins of n), so the test is exact and needs no
// approximation, however few the heats.
#include <cstdint>
#include <string>

#include "model/heatrecord.h"

namespace slop {

// P = min(1, 2 min(P(X <= k), P(X >= k))) for X ~ Binomial(n, 1/2); 1 for n = 0.
double TwoSidedBinomialP(int k, int n);

struct ShareInterval {
  double low = 0, high = 1;
};
// The 95 % Wilson score interval of the share k of n; [0, 1] for n = 0.
ShareInterval WilsonInterval(int k, int n);

// The fewest wins of one lane out of n heats that the test takes as a sign at the 5 %
// level (p below 0.05), or 0 when n heats cannot show any (n of 5 or fewer).
int SmallestTellingWins(int n);

// "p = 0.885" with three decimals, or "p < 0.001" below that.
std::string PValueText(double p);

// A share as a percentage with one decimal: "50.2 %".
std::string PercentText(double share);

// True for a saved heat that the track decided: its winner is on one of its lanes and
// it was timed (a manual result is saved as " .000").
bool DecidedOnTrack(const HeatRecord& record);

struct LaneFairness {
  int heats = 0, blue = 0, gold = 0;
  std::int64_t blueSumMs = 0, goldSumMs = 0;  // the winning times of each lane
  // Rematches raced on exchanged lanes, both runs decided on the track: how many the
  // same car won both times, and how many the same lane won both times.
  int rematches = 0, sameCar = 0, sameLane = 0;

  // Counts a saved heat if the track decided it; anything else is left out.
  void Add(const HeatRecord& record);
  // Counts a heat and its rematch, when both were decided on the track and the second
  // really ran on exchanged lanes.
  void AddRematch(const HeatRecord& first, const HeatRecord& again);

  double P() const { return TwoSidedBinomialP(blue, heats); }
  ShareInterval BlueShare() const { return WilsonInterval(blue, heats); }
  bool Telling() const { return heats > 0 && P() < 0.05; }
};

}  // namespace slop

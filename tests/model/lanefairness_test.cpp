// The fairness arithmetic against exact values: the binomial tails worked out in whole
// numbers (sums of binomial coefficients over 2^n), the Wilson bounds to 0.01 %.
#include "model/lanefairness.h"

#include <gtest/gtest.h>

namespace slop {
namespace {

TEST(LaneFairness, TheBinomialTestAndTheIntervalAgainstExactValues) {
  struct Case {
    int k, n;
    double p, low, high;  // p exact to 1e-9, the interval in per cent to 0.01
  };
  const Case cases[] = {
      {231, 420, 0.045307307873, 50.22, 59.69},  // the textbook case: p = 0.045, 50.2 % to 59.7 %
      {230, 420, 0.056910557834, 49.98, 59.46},  // one win fewer is no longer a sign
      {189, 420, 0.045307307873, 40.31, 49.78},  // the other side gives the same p
      {10, 20, 1.0, 29.93, 70.07},
      {15, 20, 0.041389465332, 53.13, 88.81},
      {5, 5, 0.0625, 56.55, 100.0},  // five of five is still chance at 5 %
      {0, 6, 0.03125, 0.0, 39.03},   // six of six is not
      {1, 12, 0.006347656250, 1.49, 35.39},
      {61, 100, 0.035200200218, 51.20, 69.98},
      {620, 1150, 0.008649922389, 51.02, 56.78},  // 25 groups of 46 heats: far past 2^-1074
      {600, 1150, 0.148445235103, 49.28, 55.05},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.k) + " of " + std::to_string(c.n));
    EXPECT_NEAR(TwoSidedBinomialP(c.k, c.n), c.p, 1e-9);
    const ShareInterval w = WilsonInterval(c.k, c.n);
    EXPECT_NEAR(w.low * 100, c.low, 0.005);
    EXPECT_NEAR(w.high * 100, c.high, 0.005);
  }
  EXPECT_EQ(TwoSidedBinomialP(0, 0), 1.0);
  EXPECT_EQ(PValueText(TwoSidedBinomialP(231, 420)), "p = 0.045");
  EXPECT_EQ(PValueText(TwoSidedBinomialP(1, 12)), "p = 0.006");
  EXPECT_EQ(PValueText(TwoSidedBinomialP(700, 1150)), "p < 0.001");
  EXPECT_EQ(PValueText(1.0), "p = 1.000");
  EXPECT_EQ(PercentText(WilsonInterval(231, 420).low), "50.2 %");
  EXPECT_EQ(PercentText(WilsonInterval(231, 420).high), "59.7 %");
}

TEST(LaneFairness, TheSmallestAdvantageThatNHeatsCanShow) {
  const std::pair<int, int> cases[] = {{1, 0}, {5, 0}, {6, 6}, {10, 9}, {20, 15}, {100, 61}, {420, 231}, {1150, 609}};
  for (const auto& [n, k] : cases) EXPECT_EQ(SmallestTellingWins(n), k) << n << " heats";
}

HeatRecord Heat(const std::string& blue, const std::string& gold, bool blueWon, const std::string& time) {
  return {{blue, gold, blueWon ? blue : gold, blueWon ? gold : blue, time, time == " .000" ? "     " : "300.0"}};
}

TEST(LaneFairness, CountsOnlyHeatsTheTrackDecidedAndTheRematchesOnExchangedLanes) {
  LaneFairness f;
  f.Add(Heat("AMY", "BEN", true, " 2.000"));
  f.Add(Heat("CAL", "DAN", true, " 3.000"));
  f.Add(Heat("EVE", "FAY", false, " 2.500"));
  f.Add(Heat("GUS", "HAL", true, " .000"));                            // a manual result
  f.Add(HeatRecord{{"IDA", "JOE", "KIM", "IDA", " 2.100", "300.0"}});  // a winner on neither lane
  EXPECT_EQ(f.heats, 3);
  EXPECT_EQ(f.blue, 2);
  EXPECT_EQ(f.gold, 1);
  EXPECT_EQ(f.blueSumMs, 5000);
  EXPECT_EQ(f.goldSumMs, 2500);

  const HeatRecord first = Heat("AMY", "BEN", true, " 2.000");
  f.AddRematch(first, Heat("BEN", "AMY", false, " 2.100"));  // AMY both times, on Blue then Gold
  f.AddRematch(first, Heat("BEN", "AMY", true, " 2.100"));   // Blue both times
  f.AddRematch(first, Heat("AMY", "BEN", false, " 2.100"));  // the same lanes: no exchange to judge by
  f.AddRematch(first, Heat("BEN", "AMY", true, " .000"));    // decided by hand
  EXPECT_EQ(f.rematches, 2);
  EXPECT_EQ(f.sameCar, 1);
  EXPECT_EQ(f.sameLane, 1);
}

}  // namespace
}  // namespace slop

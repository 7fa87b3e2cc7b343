// The results file's figures apart from the file: the heat codes with their lane
// letters, the averages, and the lane totals of the performance summary.
#include "model/lanesummary.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace slop {
namespace {

TEST(LaneSummary, HeatCodeAndLaneLetter) {
  struct Case {
    int heat;
    const char *blue, *gold, *winner, *time, *code;
  };
  const Case cases[] = {
      {7, "AL", "BO", "AL", " 2.345", "[07:B:2.345]"},
      {12, "AL", "BO", "BO", "12.345", "[12:G:12.345]"},
      {3, "AL", "BO", "CY", " 1.000", "[03:-:1.000]"},
      {50, "AL", "AL", "AL", " 0.999", "[50:G:0.999]"},  // both lanes named alike: Gold
      {1, "AL", "BO", "AL", " .000", "[01:B:.000]"},     // a manual race
      {9, "AL", "BO", "AL", "", "[09:B:]"},              // a short record
  };
  for (const Case& c : cases) {
    HeatRecord r;
    r.line = {c.blue, c.gold, c.winner, "X", c.time, ""};
    EXPECT_EQ(HeatCode(c.heat, r), c.code);
  }
}

TEST(LaneSummary, AverageFormat) {
  struct Case {
    std::int64_t sumMs;
    int count;
    const char* text;
  };
  const Case cases[] = {
      {2345, 1, " 2.345"},
      {500, 1, " 0.500"},
      {45, 1, " 0.045"},
      {0, 1, " 0.000"},
      {12500, 1, "12.500"},
      {25000, 2, "12.500"},
      {2300, 1, " 2.300"},
      // The exact average is cut to whole milliseconds, not rounded.
      {7000, 3, " 2.333"},
      {12857, 3, " 4.285"},
      {2, 3, " 0.000"},
      // Past the field only its last five digits remain.
      {123456, 1, "23.456"},
  };
  for (const Case& c : cases) EXPECT_EQ(AverageText(c.sumMs, c.count), c.text) << c.sumMs << "/" << c.count;
}

// Each record counts for the lane its winner raced on, with its time in whole
// milliseconds, and in the overall totals; a winner on neither lane counts nowhere.
TEST(LaneSummary, EachRecordCountsForItsWinnersLane) {
  struct Case {
    const char *blue, *gold, *winner, *time;
  };
  const Case cases[] = {
      {"AL", "BO", "AL", " 2.345"},  // Blue
      {"AL", "BO", "BO", "12.5"},    // Gold, a hand-written time
      {"AL", "BO", "CY", " 1.000"},  // neither lane: not counted
      {"AL", "AL", "AL", " 0.999"},  // both lanes named alike: Gold
      {"AL", "BO", "AL", " .000"},   // a manual race: a victory of no time
      {"AL", "BO", "BO", ""},        // a short record: the same
  };
  LaneSummary sum;
  for (const Case& c : cases) {
    HeatRecord r;
    r.line = {c.blue, c.gold, c.winner, "X", c.time, ""};
    sum.Add(r);
  }
  EXPECT_EQ(sum.blue.victories, 2);
  EXPECT_EQ(sum.blue.timeSumMs, 2345);
  EXPECT_EQ(sum.gold.victories, 3);
  EXPECT_EQ(sum.gold.timeSumMs, 12500 + 999);
  EXPECT_EQ(sum.overallCount, 5);
  EXPECT_EQ(sum.overallSumMs, 2345 + 12500 + 999);
}

}  // namespace
}  // namespace slop

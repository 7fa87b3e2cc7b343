// The heat time texts: made from a timed heat, and read back as whole milliseconds.
#include "model/timetext.h"

#include <gtest/gtest.h>

#include <utility>

namespace slop {
namespace {

TEST(FormatHeatTime, TimeAndSpeedTexts) {
  const struct {
    std::int64_t passes, ns;
    const char* time;
    const char* speed;
  } cases[] = {
      {0, 5'000'000'000, " .000", "     "},  // a manual race
      {5, -1, " .000", "     "},
      {1, 0, "  .100", "999.9"},  // below 0.100 s, speed clamped
      {1, 50'000'000, "  .100", "999.9"},
      {1, 1'234'000'000, " 1.234", "552.5"},
      {1, 12'345'000'000, "12.345", " 55.2"},
      {1, 99'999'000'000, "99.999", "  6.8"},
      {1, 250'000'000'000, "99.999", "  6.8"},  // above 99.999 s
      {1, 1'234'500'000, " 1.234", "552.5"},    // a half goes to the even neighbour
      {1, 1'235'500'000, " 1.236", "551.6"},
      {1, 1'234'500'001, " 1.235", "552.0"},
      {1, 1'234'499'999, " 1.234", "552.5"},
      {3'000'000'000LL, 3'000'000'000, " 3.000", "227.2"},  // 64-bit counts
  };
  for (const auto& c : cases) {
    HeatCount heat;
    heat.passes = c.passes;
    heat.ns = c.ns;
    std::string timeText, speedText;
    FormatHeatTime(heat, timeText, speedText);
    EXPECT_EQ(timeText, c.time) << c.passes << " passes, " << c.ns << " ns";
    EXPECT_EQ(speedText, c.speed) << c.passes << " passes, " << c.ns << " ns";
  }
}

TEST(TimeMs, ReadsTheLeadingNumberExactly) {
  const std::pair<const char*, std::int64_t> cases[] = {
      {" 2.345", 2345},
      {"12.345", 12345},
      {" 2.300", 2300},
      {" .000", 0},
      {"", 0},
      {"     ", 0},
      {"abc", 0},
      {"nan", 0},
      {"inf", 0},
      {"1e5", 1000},
      {" 3.5x", 3500},
      {"4", 4000},
      {"2.3", 2300},
      {"0.5129", 512},
      {"-1.25", -1250},
      {".", 0},
      {"99999999999999999999", kMaxTimeMs},
  };
  for (const auto& [text, ms] : cases) EXPECT_EQ(TimeMs(text), ms) << '"' << text << '"';
}

}  // namespace
}  // namespace slop

// The heat time texts and notes: made from a timed heat, and read back as whole
// milliseconds.
#include "model/timetext.h"

#include <gtest/gtest.h>

#include <utility>

namespace slop {
namespace {

TEST(HeatTexts, TimeAndSpeedTexts) {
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
    const HeatTexts texts = MakeHeatTexts(heat);
    EXPECT_EQ(texts.time, c.time) << c.passes << " passes, " << c.ns << " ns";
    EXPECT_EQ(texts.speed, c.speed) << c.passes << " passes, " << c.ns << " ns";
  }
}

TEST(HeatTexts, UncertaintyNoteOnlyAboveHalfAMillisecondAndRoundedUp) {
  const struct {
    std::int64_t ns, bound;
    bool tie;
    const char* note;
  } cases[] = {
      {1'000'000'000, 0, false, ""},
      {1'000'000'000, 500'000, false, ""},
      {1'000'000'000, 500'001, false,
       "Timing uncertain: \xF1"
       "0.6 ms"},
      {1'000'000'000, 3'200'000, false,
       "Timing uncertain: \xF1"
       "3.2 ms"},
      {1'000'000'000, 3'200'001, true,
       "Too close to call within \xF1"
       "3.3 ms: re-run"},
      {1'000'000'000, 12'000'000, true,
       "Too close to call within \xF1"
       "12.0 ms: re-run"},
      {-1, 3'200'000, false, ""},  // no heat timed
  };
  for (const auto& c : cases) {
    HeatCount heat;
    heat.outcome = c.tie ? kTie : kBlueWon;
    heat.ns = c.ns;
    heat.boundNs = c.bound;
    EXPECT_EQ(MakeHeatTexts(heat).uncertain, c.note) << c.bound;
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

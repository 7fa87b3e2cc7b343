// The track test mode and the calibration heat.
#include "tracktest/tracktest.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "model/timetext.h"
#include "platform/priority.h"
#include "timing/sensors.h"
#include "tracktest/config.h"
#include "ui/bigtext.h"
#include "ui/kit.h"

namespace slop {

namespace {

constexpr int kGoldShift = 38;  // the Gold panel is the Blue one moved right

// Elements 1..5 of one lane; 5 is the last run, 1 the oldest kept.
using RunHistory = std::array<std::string, 6>;

std::string FactorText(const Derby& d) {
  return "Processor Speed Adjustment Factor:  " + std::to_string(d.race.TimingFactor);
}

// The number a text starts with, 0 for none (an empty or blank field).
double NumberIn(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// The time text of a run line (positions 11..16) in whole milliseconds; 0 for an
// empty or blank field.
std::int64_t RunTimeMs(const std::string& line) { return line.size() < 16 ? 0 : TimeMs(line.substr(10, 6)); }

// The exact quotient of a sum of milliseconds by a count, in seconds, as the screens
// write numbers: a blank for the sign of a positive one, no leading zero before the
// point, no trailing zeros, and enough decimals for any cut of it ("1.5", ".3333333").
std::string SecondsText(std::int64_t sumMs, int count) {
  const bool negative = sumMs < 0;
  const std::int64_t magnitude = negative ? -sumMs : sumMs;
  const std::int64_t divisor = static_cast<std::int64_t>(count) * 1000;
  const std::int64_t whole = magnitude / divisor;
  std::int64_t rest = magnitude % divisor;
  std::string decimals;
  for (int i = 0; i < 7 && rest != 0; ++i) {
    rest *= 10;
    decimals += static_cast<char>('0' + rest / divisor);
    rest %= divisor;
  }
  while (!decimals.empty() && decimals.back() == '0') decimals.pop_back();
  std::string text = whole != 0 || decimals.empty() ? std::to_string(whole) : "";
  if (!decimals.empty()) text += "." + decimals;
  return (negative ? "-" : " ") + text;
}

// The time of day (from the heat clock, which a script track drives) and the heat's
// time and speed.
std::string RunLine(Clock& clock, const HeatTexts& texts) {
  const long secs = static_cast<long>(clock.SecondsSinceMidnight());
  char text[16];
  std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", secs / 3600 % 24, secs / 60 % 60, secs % 60);
  return std::string(text) + "  " + texts.time + " sec.  " + texts.speed + " mph";
}

void Shift(RunHistory& h) {
  for (int i = 1; i <= 4; ++i) h[static_cast<std::size_t>(i)] = h[static_cast<std::size_t>(i) + 1];
}

void DrawEarlierRuns(Kit& k, const RunHistory& blue, const RunHistory& gold) {
  for (int i = 1; i <= 4; ++i) {
    FastPrint(k, blue[static_cast<std::size_t>(i)], 16 + i, 6, attr::Text);
    FastPrint(k, gold[static_cast<std::size_t>(i)], 16 + i, 6 + kGoldShift, attr::Text);
  }
}

void DrawLastRuns(Kit& k, const RunHistory& blue, const RunHistory& gold, int blueAttr, int goldAttr) {
  FastPrint(k, blue[5], 22, 6, blueAttr);
  FastPrint(k, gold[5], 22, 6 + kGoldShift, goldAttr);
}

void DrawAverage(Kit& k, const RunHistory& h, int col) {
  int count = 1;
  std::int64_t sumMs = 0;
  for (int i = 1; i <= 4; ++i) {
    const std::int64_t t = RunTimeMs(h[static_cast<std::size_t>(i)]);
    if (t > 0) {
      sumMs += t;
      count += 1;
    }
  }
  // The last run always counts, even before there is one.
  sumMs += RunTimeMs(h[5]);
  FastPrint(k, "Average Time: " + SecondsText(sumMs, count).substr(0, 6) + " seconds", 15, col, attr::Dim);
}

// How exactly the last run was timed, right of the factor box: in red when the heat
// screen would call it uncertain; under it, in red, the note of a run whose track went
// unwatched long enough to miss a finish.
constexpr int kNoteWidth = 26;
void DrawBound(Kit& k, const std::string& bound, bool uncertain, const std::string& unwatched) {
  if (bound.empty()) return;
  FastPrint(k, "Last run timed " + bound, 9, 54, uncertain ? attr::Marked : attr::Text);
  FastPrint(k, std::string(kNoteWidth, ' '), 10, 54, attr::Window);
  if (!unwatched.empty()) FastPrint(k, unwatched, 10, 54, attr::Marked);
}

constexpr const char* kNormalPriority = "Timing at normal priority, not raised (see man slopster, PRIORITY)";
constexpr const char* kSessionPriority = "Timing raised within this session only (see man slopster, PRIORITY)";

void DrawTestScreen(Derby& d, const RunHistory& blue, const RunHistory& gold) {
  Kit& k = d.kit;
  // Said once, on the free row between the factor box and the panels.
  const char* notice = d.priority->Refused()        ? kNormalPriority
                       : d.priority->GroupRefused() ? kSessionPriority
                                                    : nullptr;
  if (notice != nullptr) FastPrint(k, notice, 11, 41 - static_cast<int>(std::string(notice).size()) / 2, attr::Dim);
  DrawEarlierRuns(k, blue, gold);
  DrawLastRuns(k, blue, gold, attr::Text, attr::Text);
  SingleFrame(k, 8, 4, 10, 50, attr::FrameShade, attr::FrameLit);
  FastPrint(k, FactorText(d), 9, 6, attr::Heading);
  SingleFrame(k, 12, 4, 23, 39, attr::FrameShade, attr::FrameLit);
  FastPrint(k, "BLUE Track", 13, 17, attr::Heading);
  FastPrint(k, "Last run:", 21, 7, attr::Dim);
  SingleFrame(k, 12, 4 + kGoldShift, 23, 39 + kGoldShift, attr::FrameShade, attr::FrameLit);
  FastPrint(k, "GOLD Track", 13, 17 + kGoldShift, attr::GoldHeading);
  FastPrint(k, "Last run:", 21, 7 + kGoldShift, attr::Dim);
}

// Heats one after another until the operator presses Esc at the start line.
void TestLoop(Derby& d, RunHistory& blue, RunHistory& gold, std::string& bound, bool& uncertain,
              std::string& unwatched) {
  Kit& k = d.kit;
  std::int16_t outcome = 0;
  while (outcome < kStopped) {
    const HeatCount heat = TimeHeat(d.track, d.kit, *d.priority, d.race, outcome);
    if (outcome >= kBlueWon && outcome <= kTie) {
      const HeatTexts texts = MakeHeatTexts(heat);
      int blueAttr = attr::Text, goldAttr = attr::Text;
      if (outcome == kBlueWon) {
        ShowStatus(k, "Blue Win.", attr::Good);
        Shift(blue);
        blue[5] = RunLine(d.track.HeatClock(), texts);
        blueAttr = attr::Marked;
      } else if (outcome == kGoldWon) {
        ShowStatus(k, "Gold Win.", attr::Good);
        Shift(gold);
        gold[5] = RunLine(d.track.HeatClock(), texts);
        goldAttr = attr::Marked;
      } else {
        ShowStatus(k, "Tie.", attr::Working);
        Shift(blue);
        Shift(gold);
        gold[5] = RunLine(d.track.HeatClock(), texts);
        blue[5] = gold[5];
        blueAttr = goldAttr = attr::Marked;
      }
      DrawEarlierRuns(k, blue, gold);
      DrawLastRuns(k, blue, gold, blueAttr, goldAttr);
      bound = texts.bound;
      uncertain = !texts.uncertain.empty();
      unwatched = texts.unwatched;
      DrawBound(k, bound, uncertain, unwatched);
    }
    DrawAverage(k, blue, 8);
    DrawAverage(k, gold, 8 + kGoldShift);
  }
}

constexpr const char* kCalibrationText[] = {
    "This test heat will be used to reset the processor speed",
    "adjustment factor. This factor is uset to calculate the time the",
    "winning car takes reach the finish line. Although the standard",
    "PC system clock is only accurate to about 1/18 of a second, this",
    "program estimates the winning time with millisecond resolution.",
    "",
    "Start this heat by opening the starting gate, then simulate a car",
    "crossing the finish line by blocking a sensor after several",
    "seconds. For best results, let 10 or more seconds elapse.",
};

}  // namespace

void CalibrationHeat(Derby& d) {
  Kit& k = d.kit;
  for (;;) {
    FillBox(k, 8, 5, 21, 75, attr::Window);
    SingleFrame(k, 8, 5, 21, 75, attr::FrameShade, attr::FrameLit);
    FastPrint(k, "CALIBRATION HEAT", 10, 29, attr::Marked);
    int row = 12;
    for (const char* line : kCalibrationText) FastPrint(k, line, row++, 8, attr::Text);

    std::int16_t mode = kCalibrationHeat;
    const HeatCount heat = TimeHeat(d.track, d.kit, *d.priority, d.race, mode);
    // Hundredths between the two readings of the time of day. Kept in 64 bits, so a
    // long heat is measured too; a heat across midnight comes out negative.
    const std::int64_t elapsed =
        static_cast<std::int64_t>(std::nearbyint((NumberIn(d.race.FinishClock) - NumberIn(d.race.GateClock)) * 100.0));

    if (elapsed >= 100) {
      std::int64_t factor = static_cast<std::int64_t>(
          std::nearbyint(static_cast<double>(heat.passes * 10) / static_cast<double>(elapsed)));
      if (factor < 1) factor = 1;
      d.race.TimingFactor = factor;
      SaveTimingFactor(d, factor);
      FillBox(k, 8, 5, 21, 75, attr::Window);
      return;
    }
    enum class TooShort : int { Esc = 0, TryAgain = 1, Cancel = 2 };
    TooShort answer;
    while ((answer = AskMenu<TooShort>(k, "Insufficient time for proper calibration!",
                                       "Try Again|Cancel Calibration Heat")) != TooShort::TryAgain) {
      if (answer == TooShort::Cancel) {
        FillBox(k, 8, 5, 21, 75, attr::Window);
        return;
      }
      Beep(k);
    }
  }
}

void TrackTest(Derby& d) {
  Kit& k = d.kit;
  int mode, page, pageBytes, rows, cols;
  ScreenInfo(k, mode, page, pageBytes, rows, cols);
  std::vector<ScreenCell> saved;
  saved.reserve(static_cast<std::size_t>(RegionSize(1, 1, rows, 80)));
  SaveRegion(k, 1, 1, rows, 80, saved);

  FillBox(k, 1, 1, 24, 80, attr::Window);
  SingleFrame(k, 1, 1, 24, 80, attr::FrameLit, attr::FrameShade);
  BlockText(k, "/ TRACK ", 2, 4, attr::Marked);
  BlockText(k, " TEST /", 2, 44, attr::Marked);

  SingleFrame(k, 17, 16, 19, 64, attr::FrameShade, attr::FrameLit);
  FastPrint(k, FactorText(d), 18, 18, attr::Heading);
  const YesNo recalibrate = AskMenu<YesNo>(k, "Do you want to re-calibrate the track?", kYesNo);
  FillBox(k, 17, 16, 19, 64, attr::Window);
  if (recalibrate == YesNo::Yes) CalibrationHeat(d);

  // Whether the loops may run at a raised priority is known before the first heat.
  { RaisedPriority probe(*d.priority); }

  RunHistory blue{}, gold{};
  std::string bound, unwatched;
  bool uncertain = false;
  for (;;) {
    DrawTestScreen(d, blue, gold);
    DrawBound(k, bound, uncertain, unwatched);
    TestLoop(d, blue, gold, bound, uncertain, unwatched);
    enum class Proceed : int { Esc = 0, Exit = 1, Recalibrate = 2, Return = 3 };
    const Proceed next =
        AskMenu<Proceed>(k, "How do you want to proceed?", "Exit Test Mode|Re-calibrate|Return to Test Mode");
    if (next == Proceed::Exit) break;
    if (next == Proceed::Recalibrate) CalibrationHeat(d);
  }
  RestoreRegion(k, 1, 1, rows, 80, saved);
}

}  // namespace slop

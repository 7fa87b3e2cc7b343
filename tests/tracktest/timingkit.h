#pragma once
// A derby on test doubles with a script track, for the sensor, track test and
// calibration tests. The track notes every new status line message as it is read, and
// a used-up script presses Esc instead of waiting for ever.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "derby/derby.h"
#include "doubles/scriptwatch.h"
#include "platform/printer.h"
#include "platform/track/tracks.h"
#include "support/fakes.h"
#include "support/switches.h"

namespace slop::test {

// The status line as it stood at a sensor read, with the screen at that moment.
struct Shown {
  std::string text;
  int attr;
  ScreenModel screen;
};

// Passes reads through to the script track and keeps the screen each time it has
// changed since the last read.
class WatchedTrack final : public Track {
 public:
  WatchedTrack(doubles::ScriptWatch& inner, const Kit& kit) : inner_(inner), kit_(kit) {}
  std::uint8_t ReadStatus() override {
    if (shown.empty() || !(shown.back().screen == kit_.screen))
      shown.push_back({RowText(kit_, kRows, 2, 80), kit_.screen.at(kRows, 2).attr, kit_.screen});
    if (onRead) onRead(inner_.reads + 1);
    return inner_.ReadStatus();
  }
  Clock& HeatClock() override { return inner_.HeatClock(); }
  bool Simulated() const override { return true; }
  // Polled, the heats are timed from the loops' own clock readings, as on a port.
  bool MeasuredHeat(HeatTiming& timing) override { return !polled && inner_.MeasuredHeat(timing); }
  // Polled, a finish could come and go between two reads as on a port.
  bool HoldsFinishes() const override { return !polled; }
  void PrepareHeat() override {
    ++prepared;
    inner_.PrepareHeat();
  }
  void StopHeat() override {
    ++stopped;
    inner_.StopHeat();
  }
  const char* Trouble() override { return trouble.empty() ? nullptr : trouble.c_str(); }
  std::vector<Shown> shown;
  std::function<void(std::int64_t)> onRead;  // before each read, with its 1-based number
  bool polled = false;
  std::string trouble;
  int prepared = 0, stopped = 0;

 private:
  doubles::ScriptWatch& inner_;
  const Kit& kit_;
};

inline std::unique_ptr<ScriptTrack> ScriptOf(const std::string& script) {
  std::vector<ScriptStep> steps;
  std::string error;
  EXPECT_TRUE(ParseTrackScript(script, steps, error)) << error;
  return std::make_unique<ScriptTrack>(std::move(steps), 12 * 3600.0);
}

// The status line text as ShowStatus writes it (after its leading blank), trimmed.
inline std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

inline void ExpectAtRow(const ScreenModel& s, int row, int col, const std::string& want) {
  EXPECT_EQ(RowText(s, row, col, col + static_cast<int>(want.size()) - 1), want)
      << "at row " << row << ", column " << col;
}

inline bool ScreenHas(const ScreenModel& s, const std::string& text) {
  for (int r = 1; r <= kRows; ++r)
    if (RowText(s, r).find(text) != std::string::npos) return true;
  return false;
}

struct TimingKit {
  explicit TimingKit(const std::string& script)
      : script_(ScriptOf(script)), watch(*script_), track(watch, t.kit), d(t.kit, track, printer, rng) {
    d.configPath = dir / "slopster.cfg";
    d.priority = &priority;
    watch.onIdle = [this] {
      ++idleReads;
      if (!t.keys.KeyReady()) t.keys.PressNow(key::Esc);
    };
  }
  ScriptTrack& script() { return *script_; }
  // The messages shown, in order, without repeats.
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const auto& s : track.shown) {
      const std::string m = Trimmed(s.text);
      if (!m.empty() && (out.empty() || out.back() != m)) out.push_back(m);
    }
    return out;
  }

  TestKit t;
  std::unique_ptr<ScriptTrack> script_;
  doubles::ScriptWatch watch;  // counts the reads
  WatchedTrack track;
  doubles::NullPrinter printer;
  Random rng;
  doubles::HandPriority priority;
  Derby d;
  TempDir dir;
  int idleReads = 0;
};

}  // namespace slop::test

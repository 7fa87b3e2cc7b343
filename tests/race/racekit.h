#pragma once
// A whole derby on test doubles for the race tests: keys typed in advance or answered
// by a test "operator" that looks at the screen, a track that runs whatever heat the
// test decides, and a data directory in a temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "derby/derby.h"
#include "model/heatrecord.h"
#include "support/fakes.h"
#include "support/switches.h"

namespace slop::test {

// A track that, for every heat, reads READY, then opens the gate, then trips the
// finish sensors of the outcome `decide` picks at that moment (1 Blue, 2 Gold, 3 tie).
// Bytes queued in `pending` are read first, one per read, to show other states.
// Only the finishing read moves the heat clock, by `heatNs`, so a heat lasts exactly
// that long however the timing code reads its clock.
class ProgrammableTrack final : public Track {
 public:
  std::uint8_t ReadStatus() override {
    ++reads;
    if (onRead) onRead(reads);
    if (!pending.empty()) {
      const std::uint8_t b = pending.front();
      pending.pop_front();
      return b;
    }
    switch (phase_) {
      case 0: phase_ = 1; return sensor::Ready;
      case 1: phase_ = 2; return sensor::Started;
      default: {
        phase_ = 0;
        clock.now += heatNs;
        const int outcome = decide ? decide() : 1;
        ++heats;
        return outcome == kBlueWon   ? switches::BlueTripped
               : outcome == kGoldWon ? switches::GoldTripped
                                     : switches::BothTripped;
      }
    }
  }
  Clock& HeatClock() override { return clock; }
  bool Simulated() const override { return true; }
  // The heat lasts exactly heatNs, known as a timer would know it.
  bool MeasuredHeat(HeatTiming& timing) override {
    timing = {heatNs, boundNs, blueUnread, goldUnread};
    return true;
  }
  void StopHeat() override { ++stopped; }
  // The number of reads made before each PrepareHeat.
  void PrepareHeat() override { preparedAt.push_back(reads); }
  // The next `unreadHeats` heats that run end as a timer's with nothing readable, at
  // the counting loop's first look (the reads still pending are dropped).
  bool HeatUnread() override {
    if (unreadHeats == 0) return false;
    --unreadHeats;
    pending.clear();
    return true;
  }
  // Timed as a timer times it, it misses no finish (unless a test says it polls).
  bool HoldsFinishes() const override { return !polled; }

  std::function<int()> decide;
  bool polled = false;
  std::function<void(int)> onRead;  // called with the 1-based number of each read
  std::deque<std::uint8_t> pending;
  doubles::HandClock clock;
  std::int64_t heatNs = 2'345'000'000, boundNs = 0;
  bool blueUnread = false, goldUnread = false;
  int reads = 0, heats = 0, stopped = 0, unreadHeats = 0;
  std::vector<int> preparedAt;

 private:
  int phase_ = 0;
};

// Keys for the race: the test's operator (when set) answers each key wait from what
// the screen shows; otherwise the scripted keys are taken. Every wait keeps the screen
// as it stood in `seen`. Keys put in `ahead` (by `onPoll`, say) are already typed:
// polls see them before any scripted key.
class OperatorKeys final : public KeyInput {
 public:
  explicit OperatorKeys(const ScreenModel& screen) : screen_(screen) {}
  bool KeyReady() override {
    if (onPoll) onPoll(++polls);
    polled_ = !ahead.empty() || script.KeyReady();
    return polled_;
  }
  KeyCode ReadKey() override {
    if (!ahead.empty()) {
      const KeyCode k = ahead.front();
      ahead.pop_front();
      polled_ = false;
      return k;
    }
    if (polled_) {  // a key a poll has seen waiting is taken as it is
      polled_ = false;
      return script.ReadKey();
    }
    seen.push_back(screen_);
    if (++reads > 20000) throw std::runtime_error("the race never stops asking for keys");
    if (beforeRead) beforeRead(reads);
    if (answer)
      if (const auto k = answer(screen_)) return *k;
    return script.ReadKey();
  }
  void Flush() override {
    ahead.clear();
    script.Flush();
  }

  ScriptedKeys script;
  std::deque<KeyCode> ahead;
  std::function<void(int)> onPoll;  // called with the 1-based number of each poll
  int polls = 0;
  std::function<std::optional<KeyCode>(const ScreenModel&)> answer;
  std::function<void(int)> beforeRead;  // called with the 1-based number of the wait
  std::vector<ScreenModel> seen;
  int reads = 0;

 private:
  const ScreenModel& screen_;
  bool polled_ = false;
};

struct RaceKit {
  doubles::NullDisplay display;
  doubles::HandClock clock;
  doubles::RecordingSpeaker speaker;
  OperatorKeys keys{kit.screen};
  Kit kit{display, keys, clock, speaker};
  ProgrammableTrack track;
  doubles::NullPrinter printer;
  Random rng;
  doubles::HandPriority priority;
  Derby d{kit, track, printer, rng};
  TempDir dir;

  RaceKit() {
    d.data.DataDir = dir / "DERBY";
    ::mkdir(d.data.DataDir.c_str(), 0777);
    d.configPath = dir / "slopster.cfg";
    d.priority = &priority;
  }
  void Type(KeyCode code) { keys.script.Type(code); }
  void Type(std::initializer_list<KeyCode> codes) { keys.script.Type(codes); }
  std::size_t KeysLeft() const { return keys.script.Left(); }
  const ScreenModel& SeenAt(std::size_t n) const { return keys.seen.at(n); }

  // Sets group g's name and entrants 1..n with one name line each.
  void Group(int g, const std::string& name, const std::vector<std::string>& entrants) {
    d.data.GroupName(g) = MakeField(name);
    for (int c = 1; c <= kSlots; ++c)
      for (int l = 1; l <= 3; ++l) d.data.NameLine(g, c, l) = MakeField("");
    for (std::size_t i = 0; i < entrants.size(); ++i)
      d.data.NameLine(g, static_cast<int>(i) + 1, 1) = MakeField(entrants[i]);
    CountGroups(d.data);
  }
  std::string RecordPath(int g, int heat) const { return HeatRecordPath(d.data, g, heat); }
  std::string Record(int g, int heat) const { return ReadFile(RecordPath(g, heat)); }
};

// The cells from row, col on read `want`.
inline void ExpectAt(const ScreenModel& s, int row, int col, const std::string& want) {
  EXPECT_EQ(RowText(s, row, col, col + static_cast<int>(want.size()) - 1), want)
      << "at row " << row << ", column " << col;
}
inline void ExpectAt(const Kit& k, int row, int col, const std::string& want) { ExpectAt(k.screen, row, col, want); }

// True when every cell `draw` writes (on a screen of its own) looks the same in `s`.
inline bool Shows(const ScreenModel& s, const std::function<void(Kit&)>& draw) {
  TestKit ref;
  const ScreenCell unwritten{1, 1};
  ref.kit.screen.cells.fill(unwritten);
  draw(ref.kit);
  int written = 0;
  for (std::size_t i = 0; i < s.cells.size(); ++i) {
    if (ref.kit.screen.cells[i] == unwritten) continue;
    ++written;
    if (!(s.cells[i] == ref.kit.screen.cells[i])) return false;
  }
  return written > 0;
}

// The status line's text without its trailing blanks.
inline std::string StatusText(const ScreenModel& s) {
  std::string t = RowText(s, 25);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

}  // namespace slop::test

#pragma once
// A whole derby on test doubles for the race tests: scripted keys, a track that runs
// whatever heat the test decides, a data directory in a temporary folder.
#include <sys/stat.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "race/derby.h"
#include "race/heatrecord.h"
#include <gtest/gtest.h>

#include "support/fakes.h"

namespace slop::test {

class NullPrinter final : public Printer {
 public:
  int Open() override { return 0; }
  int Write(const std::string&) override { return 0; }
  int Close() override { return 0; }
};

// A track that, for every heat, reads READY, then opens the gate, then trips the
// finish sensors of the outcome `decide` picks at that moment (1 Blue, 2 Gold, 3 tie).
// Bytes queued in `pending` are read first, one per read, to show other states.
// Every read takes `readNs` of the heat clock; the finishing read takes `heatNs`.
class ProgrammableTrack final : public Track {
 public:
  std::uint8_t ReadStatus() override {
    ++reads;
    clock.now += readNs;
    if (!pending.empty()) {
      const std::uint8_t b = pending.front();
      pending.pop_front();
      return b;
    }
    switch (phase_) {
      case 0:
        phase_ = 1;
        return 0x20;
      case 1:
        phase_ = 2;
        return 0x60;
      default: {
        phase_ = 0;
        clock.now += heatNs;
        const int outcome = decide ? decide() : 1;
        ++heats;
        return outcome == 1 ? 0xA0 : outcome == 2 ? 0x00 : 0x80;
      }
    }
  }
  Clock& HeatClock() override { return clock; }
  bool Simulated() const override { return true; }

  std::function<int()> decide;
  std::deque<std::uint8_t> pending;
  FakeClock clock;
  std::int64_t readNs = 1'000'000;
  std::int64_t heatNs = 2'345'000'000;
  int reads = 0, heats = 0;

 private:
  int phase_ = 0;
};

// The cells from row, col on read `want`.
inline void ExpectAt(const Kit& k, int row, int col, const std::string& want) {
  EXPECT_EQ(RowText(k, row, col, col + static_cast<int>(want.size()) - 1), want)
      << "at row " << row << ", column " << col;
}
inline void ExpectAt(const ScreenModel& s, int row, int col, const std::string& want) {
  EXPECT_EQ(RowText(s, row, col, col + static_cast<int>(want.size()) - 1), want)
      << "at row " << row << ", column " << col;
}

struct RaceKit {
  TestKit t;
  ProgrammableTrack track;
  NullPrinter printer;
  Random rng;
  Derby d{t.kit, track, printer, rng};
  TempDir dir;

  RaceKit() {
    d.data.DataDir = dir / "DERBY";
    ::mkdir(d.data.DataDir.c_str(), 0777);
    d.configPath = dir / "slopster.cfg";
  }
  Kit& kit() { return t.kit; }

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

}  // namespace slop::test

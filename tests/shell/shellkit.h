#pragma once
// A derby for the shell's tests, run from a temporary directory as the operator runs it
// from the current one: the data directory is DERBY, the results file DERBY.txt. The
// printer keeps what it was sent and can be told to fail; the display keeps every
// status line it was shown.
#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "derby/derby.h"
#include "model/heatrecord.h"
#include "support/fakes.h"

namespace slop::test {

class StatusDisplay final : public Display {
 public:
  void Present(const ScreenModel& frame, bool) override {
    const std::string row = RowText(frame, kRows);
    if (statuses.empty() || statuses.back() != row) statuses.push_back(row);
  }
  void Bell() override {}
  std::vector<std::string> statuses;
};

class ShellBench {
 public:
  ShellBench() {
    char buf[4096];
    if (::getcwd(buf, sizeof buf) == nullptr || ::chdir(dir.path().c_str()) != 0)
      throw std::runtime_error("cannot enter the test directory");
    oldCwd_ = buf;
    ::mkdir("DERBY", 0777);
    keys.watch = &kit.screen;
    printer.watch = &kit.screen;
  }
  ~ShellBench() { (void)::chdir(oldCwd_.c_str()); }
  ShellBench(const ShellBench&) = delete;
  ShellBench& operator=(const ShellBench&) = delete;

  // Group g with this name; each entrant's words become its name lines.
  void AddGroup(int g, const std::string& name, std::initializer_list<const char*> entrants) {
    d.data.GroupName(g) = MakeField(name);
    int slot = 0;
    for (const char* e : entrants) {
      std::istringstream words(e);
      std::string w;
      for (int l = 1; l <= 3 && words >> w; ++l) d.data.NameLine(g, slot + 1, l) = MakeField(w);
      ++slot;
    }
    CountGroups(d.data);
  }

  void SaveHeat(int g, int heat, const std::string& blue, const std::string& gold, const std::string& winner,
                const std::string& loser, const std::string& time, const std::string& speed = " 99.9") {
    HeatRecord r;
    r.line = {blue, gold, winner, loser, time, speed};
    if (SaveHeatRecord(HeatRecordPath(d.data, g, heat), r) != 0) throw std::runtime_error("record not saved");
  }

  // The screen as it stood while the program waited for key number n (from 0).
  const ScreenModel& SeenAt(std::size_t n) const { return keys.seen.at(n); }

  std::string Results() const { return ReadFile(dir / "DERBY.txt"); }

  // Keys that pick button n of a menu dialog (0: Esc).
  void Choose(int n) {
    if (n == 0) {
      keys.Type(key::Esc);
      return;
    }
    for (int i = 1; i < n; ++i) keys.Type(key::Right);
    keys.Type(key::Enter);
  }

  TempDir dir;
  ScriptedKeys keys;
  StatusDisplay display;
  doubles::HandClock clock;
  doubles::RecordingSpeaker speaker;
  Kit kit{display, keys, clock, speaker};
  doubles::IdleTrack track;
  doubles::RecordingPrinter printer;
  Random rng;
  Derby d{kit, track, printer, rng};

 private:
  std::string oldCwd_;
};

// The lines, each ended by CR LF.
inline std::string Crlf(std::initializer_list<std::string> lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

inline std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

}  // namespace slop::test

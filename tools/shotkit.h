#pragma once
// A derby on stand-ins for the keyboard, the display, the clocks, the speaker and the
// printer, for taking pictures of the real screens: the program's own code runs on
// it exactly as on a terminal, the keys come from a script, and the screen is kept as
// it stood at every key wait.
#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/tracks.h"
#include "race/derby.h"

namespace slop::shots {

class ShotError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Keys typed at the program's key waits, one a wait, in order. A key put in with
// PressNow is already waiting, so a loop that only polls the keyboard sees it.
class ScriptKeys final : public KeyInput {
 public:
  explicit ScriptKeys(const ScreenModel& screen) : screen_(screen) {}
  void Type(KeyCode code) { script_.push_back({code, false}); }
  void Type(std::initializer_list<KeyCode> codes) {
    for (KeyCode c : codes) Type(c);
  }
  void TypeText(const std::string& text) {
    for (unsigned char c : text) Type(static_cast<KeyCode>(c));
  }
  void PressNow(KeyCode code) { script_.push_front({code, true}); }

  bool KeyReady() override { return !script_.empty() && script_.front().waiting; }
  KeyCode ReadKey() override {
    if (script_.empty() || !script_.front().waiting) seen.push_back(screen_);
    if (script_.empty()) throw ShotError("the screen waited for a key after the script ended");
    const KeyCode code = script_.front().code;
    script_.pop_front();
    return code;
  }
  void Flush() override {
    while (!script_.empty() && script_.front().waiting) script_.pop_front();
  }
  std::size_t Left() const { return script_.size(); }

  // The screen at each key wait, in order.
  std::vector<ScreenModel> seen;

 private:
  struct Entry {
    KeyCode code;
    bool waiting;
  };
  std::deque<Entry> script_;
  const ScreenModel& screen_;
};

class NoDisplay final : public Display {
 public:
  void Present(const ScreenModel&, bool) override {}
  void Bell() override {}
};

// Time moves only when the program sleeps.
class StillClock final : public Clock {
 public:
  std::int64_t MonotonicNs() override { return now; }
  double SecondsSinceMidnight() override { return 19 * 3600.0 + static_cast<double>(now) / 1e9; }
  void SleepNs(std::int64_t ns) override {
    if (ns > 0) now += ns;
  }
  std::int64_t now = 1'000'000'000;
};

class QuietSpeaker final : public Speaker {
 public:
  bool Play(const std::vector<Note>&) override { return true; }
};

class NoPrinter final : public Printer {
 public:
  int Open() override { return 0; }
  int Write(const std::string&) override { return 0; }
  int Close() override { return 0; }
};

// A working directory of its own, removed afterwards.
class Scratch {
 public:
  Scratch() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "slopster-shots-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw ShotError("cannot make a temporary directory");
    path_ = tmpl;
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// One derby on the stand-ins and a script track (the format of --track=script:FILE),
// its data directory and configuration file in a scratch directory.
// The pictures do not depend on who takes them: the timing loops' priority is raised
// in a number only.
class PermittedPriority final : public Priority {
 public:
  bool Raise(int& before) override {
    before = 0;
    return true;
  }
  void Restore(int) override {}
  int Current() override { return -20; }
};

struct Stage {
  explicit Stage(const std::string& trackScript = "") {
    std::vector<ScriptStep> steps;
    std::string error;
    if (!ParseTrackScript(trackScript, steps, error)) throw ShotError("track script: " + error);
    track = std::make_unique<ScriptTrack>(std::move(steps), 19 * 3600.0);
    derby = std::make_unique<Derby>(kit, *track, printer, rng);
    derby->data.DataDir = dir / "DERBY";
    std::filesystem::create_directory(derby->data.DataDir);
    derby->configPath = dir / "slopster.cfg";
    derby->priority = &priority;
    rng.Seed(1);
  }

  Derby& d() { return *derby; }

  // Group g with this name and its entrants, each given as up to three name lines.
  void Group(int g, const std::string& name, const std::vector<std::vector<std::string>>& entrants) {
    DerbyData& data = derby->data;
    data.GroupName(g) = MakeField(name);
    for (std::size_t i = 0; i < entrants.size(); ++i)
      for (std::size_t l = 0; l < entrants[i].size() && l < 3; ++l)
        data.NameLine(g, static_cast<int>(i) + 1, static_cast<int>(l) + 1) = MakeField(entrants[i][l]);
    CountGroups(data);
  }

  // The screen at the first key wait that showed `text` anywhere.
  const ScreenModel& SeenWith(const std::string& text) const {
    for (const ScreenModel& s : keys.seen)
      for (int row = 1; row <= kRows; ++row) {
        std::string line;
        for (int col = 1; col <= kCols; ++col) line += static_cast<char>(s.at(row, col).ch);
        if (line.find(text) != std::string::npos) return s;
      }
    throw ShotError("no key wait showed \"" + text + "\"");
  }

  Scratch dir;
  NoDisplay display;
  StillClock clock;
  QuietSpeaker speaker;
  Kit kit{display, keys, clock, speaker};
  ScriptKeys keys{kit.screen};
  NoPrinter printer;
  Random rng;
  std::unique_ptr<ScriptTrack> track;
  PermittedPriority priority;
  std::unique_ptr<Derby> derby;
};

}  // namespace slop::shots

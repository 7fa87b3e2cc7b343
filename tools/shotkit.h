#pragma once
// A derby on stand-ins for the keyboard, the display, the clocks, the speaker and the
// printer, for taking pictures of the real screens: the program's own code runs on
// it exactly as on a terminal, the keys come from a script, and the screen is kept as
// it stood at every key wait.
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "derby/derby.h"
#include "doubles/doubles.h"
#include "doubles/scriptwatch.h"
#include "platform/track/tracks.h"

namespace slop::shots {

class ShotError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Keys typed at the program's key waits, one a wait, in order; the screen is kept at
// each real wait (a key put in with PressNow is already waiting, and a loop that only
// polls the keyboard sees it). A wait after the script has ended stops the shot.
class ScriptKeys final : public doubles::ScriptedKeys {
 public:
  explicit ScriptKeys(const ScreenModel& screen) {
    watch = &screen;
    seenAtWaitsOnly = true;
    onExhausted = [] { throw ShotError("the screen waited for a key after the script ended"); };
  }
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
struct Stage {
  explicit Stage(const std::string& trackScript = "") {
    clock.midnightOffset = 19 * 3600.0;
    priority.nice = priority.best;
    std::vector<ScriptStep> steps;
    std::string error;
    if (!ParseTrackScript(trackScript, steps, error)) throw ShotError("track script: " + error);
    track = std::make_unique<ScriptTrack>(std::move(steps), 19 * 3600.0);
    watch = std::make_unique<doubles::ScriptWatch>(*track);
    derby = std::make_unique<Derby>(kit, *watch, printer, rng);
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
  doubles::NullDisplay display;
  doubles::HandClock clock;  // set to 19:00 when the stage is built
  SilentSpeaker speaker;
  Kit kit{display, keys, clock, speaker};
  ScriptKeys keys{kit.screen};
  doubles::NullPrinter printer;
  Random rng;
  std::unique_ptr<ScriptTrack> track;
  std::unique_ptr<doubles::ScriptWatch> watch;  // where a picture waits for the track
  // The pictures do not depend on who takes them: the timing loops run raised, in a
  // number only.
  doubles::HandPriority priority;
  std::unique_ptr<Derby> derby;
};

}  // namespace slop::shots

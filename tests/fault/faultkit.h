#pragma once
// The whole program on real files, worked by an operator who reads the screen, with
// the faults of a bad night: a full disk, a file-size limit, a data directory that goes
// away or is write-protected, files that cannot be read.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "derby/derby.h"
#include "doubles/scriptwatch.h"
#include "platform/track/tracks.h"
#include "shell/startup.h"
#include "support/fakes.h"
#include "support/filesizelimit.h"
#include "support/ordinaryuser.h"

namespace slop::test {

inline bool OnScreen(const ScreenModel& s, const std::string& text) {
  for (int r = 1; r <= kRows; ++r)
    if (RowText(s, r).find(text) != std::string::npos) return true;
  return false;
}

inline std::string Dump(const ScreenModel& s) {
  std::string out;
  for (int r = 1; r <= kRows; ++r) out += RowText(s, r) + "\n";
  return out;
}

// Every key wait is one step: the operator checks that the screen shows what the step
// expects (a dialog, a message), does what the step says to the machine (breaks or
// mends the disk, checks the files), then presses the step's keys. A screen that does
// not show what was expected fails the test at that step. Keys pushed with TypeAhead
// are already waiting when the program polls (Esc at an idle start line).
class Operator final : public KeyInput {
 public:
  explicit Operator(const ScreenModel& screen) : screen_(screen) {}

  Operator& At(std::string when, std::vector<KeyCode> keys, std::function<void()> act = {}) {
    steps_.push_back({std::move(when), std::move(keys), std::move(act)});
    return *this;
  }
  // Button n of a menu dialog, counted from 1 (the first is selected when it opens).
  Operator& Choose(std::string when, int button, std::function<void()> act = {}) {
    std::vector<KeyCode> keys(static_cast<std::size_t>(button - 1), key::Right);
    keys.push_back(key::Enter);
    return At(std::move(when), std::move(keys), std::move(act));
  }
  void TypeAhead(KeyCode k) { ahead_.push_back(k); }

  bool KeyReady() override { return !ahead_.empty(); }
  KeyCode ReadKey() override {
    if (!ahead_.empty()) {
      const KeyCode k = ahead_.front();
      ahead_.pop_front();
      return k;
    }
    if (!pressing_.empty()) {
      const KeyCode k = pressing_.front();
      pressing_.pop_front();
      return k;
    }
    if (steps_.empty()) {
      ADD_FAILURE() << "the program waited for a key after the last step:\n" << Dump(screen_);
      throw std::runtime_error("no more steps");
    }
    Step step = std::move(steps_.front());
    steps_.pop_front();
    ++done_;
    if (!OnScreen(screen_, step.when)) {
      ADD_FAILURE() << "step " << done_ << ": expected \"" << step.when << "\" on the screen:\n" << Dump(screen_);
      throw std::runtime_error("unexpected screen");
    }
    if (step.act) step.act();
    pressing_.assign(step.keys.begin(), step.keys.end());
    const KeyCode k = pressing_.front();
    pressing_.pop_front();
    return k;
  }
  void Flush() override { ahead_.clear(); }

  std::size_t StepsLeft() const { return steps_.size(); }

 private:
  struct Step {
    std::string when;
    std::vector<KeyCode> keys;
    std::function<void()> act;
  };
  const ScreenModel& screen_;
  std::deque<Step> steps_;
  std::deque<KeyCode> pressing_, ahead_;
  int done_ = 0;
};

// The texts of the dialogs and prompts the steps wait for.
namespace shows {
inline const std::string kMainMenu = "What would you like to do?";
inline const std::string kReviewOk = "No errors detected.";
inline const std::string kAfterHeat = "Press ESC to alter results";
inline const std::string kEndRace = "Are you sure you want to end the race?";
inline const std::string kHeatAbort = "Heat Abort:";
inline const std::string kPrint = "Print Functions";
inline const std::string kUtilities = "Slopster Derby Utilities";
inline const std::string kRecalibrate = "Do you want to re-calibrate the track?";
inline const std::string kProceed = "How do you want to proceed?";
inline const std::string kGrid = "Press Esc when finished.";
inline const std::string kExit = "Are you sure you want to exit?";
}  // namespace shows

// A derby in `root`: the data directory root/DERBY, the results file root/DERBY.txt and
// the configuration file root/slopster.cfg, on a script track. When the script is used
// up the operator presses Esc at the start line.
struct Night {
  Night(const std::string& rootDir, const std::string& script) : root(rootDir) {
    std::vector<ScriptStep> steps;
    std::string error;
    if (!ParseTrackScript(script, steps, error)) throw std::runtime_error(error);
    track = std::make_unique<ScriptTrack>(std::move(steps), 12 * 3600.0);
    watch = std::make_unique<doubles::ScriptWatch>(*track);
    watch->onIdle = [this] {
      if (!keys.KeyReady()) keys.TypeAhead(key::Esc);
    };
    derby = std::make_unique<Derby>(kit, *watch, printer, rng);
    derby->data.DataDir = root + "/DERBY";
    derby->configPath = root + "/slopster.cfg";
  }
  std::string Data(const std::string& name) const { return root + "/DERBY/" + name; }
  std::string List() const { return Data("slopster.lst"); }
  std::string Results() const { return root + "/DERBY.txt"; }
  std::string Config() const { return root + "/slopster.cfg"; }

  // Runs the program from its title page to the confirmed Exit.
  void Run() {
    EXPECT_EQ(RunProgram(*derby, {}), ProgramEnd::Exit);
    EXPECT_EQ(keys.StepsLeft(), 0u) << "steps never reached";
  }

  std::string root;
  doubles::NullDisplay display;
  doubles::HandClock clock;
  doubles::RecordingSpeaker speaker;
  Kit kit{display, keys, clock, speaker};
  Operator keys{kit.screen};
  std::unique_ptr<ScriptTrack> track;
  std::unique_ptr<doubles::ScriptWatch> watch;
  doubles::RecordingPrinter printer;
  Random rng;
  std::unique_ptr<Derby> derby;
};

// Files the atomic replacement, or a move of records, would leave behind if it stopped
// half way: every temporary and parking name carries the marker.
inline std::vector<std::string> LeftoverTemporaries(const std::string& dir) {
  std::vector<std::string> found;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->path().filename().string().find("~slopster~") != std::string::npos) found.push_back(it->path().string());
  return found;
}

// The heat record files in a data directory.
inline std::vector<std::string> HeatRecordsIn(const std::string& dir) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    if (e.path().filename().string().find(".#") != std::string::npos) found.push_back(e.path().string());
  return found;
}

// A small tmpfs that can be filled to the last byte and emptied again.
class SmallDisk {
 public:
  // False (and nothing mounted) where mounting is not permitted.
  bool Mount(const std::string& dir, int kilobytes) {
    const std::string options = "size=" + std::to_string(kilobytes) + "k,mode=0777";
    if (::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) return false;
    dir_ = dir;
    return true;
  }
  ~SmallDisk() {
    if (!dir_.empty()) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  void Fill() {
    const std::string filler = dir_ + "/.filler";
    FILE* f = std::fopen(filler.c_str(), "ab");
    if (f == nullptr) throw std::runtime_error("no filler");
    std::setvbuf(f, nullptr, _IONBF, 0);
    const std::string block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
    }
    while (std::fwrite("x", 1, 1, f) == 1) {
    }
    std::fclose(f);
  }
  void Free() { ::unlink((dir_ + "/.filler").c_str()); }

 private:
  std::string dir_;
};

}  // namespace slop::test

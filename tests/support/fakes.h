#pragma once
// Test doubles for the platform services: a scripted key queue, a display that only
// counts frames, a clock that moves only when told, and a recorder of notes.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/io.h"
#include "platform/priority.h"
#include "platform/speaker.h"
#include "ui/kit.h"

namespace slop::test {

// Keys are handed out in order. A key queued with Type() is typed while the program
// waits for it (blocking reads take it; a flush does not drop it, and a poll does not
// see it). A key queued with TypeAhead() is already waiting, so polls see it too.
// Reading past the end of the script fails the test rather than hanging.
class ScriptedKeys final : public KeyInput {
 public:
  struct Entry {
    KeyCode code;
    bool waiting;
  };
  void Type(KeyCode code) { script_.push_back({code, false}); }
  void Type(std::initializer_list<KeyCode> codes) {
    for (auto c : codes) Type(c);
  }
  // Types each character of the text as its own key.
  void TypeText(const std::string& text) {
    for (unsigned char c : text) Type(static_cast<KeyCode>(c));
  }
  void TypeAhead(KeyCode code) { script_.push_back({code, true}); }
  // A key pressed right now, ahead of the rest of the script (polls see it at once).
  void PressNow(KeyCode code) { script_.push_front({code, true}); }
  bool KeyReady() override { return !script_.empty() && script_.front().waiting; }
  KeyCode ReadKey() override;
  void Flush() override {
    while (!script_.empty() && script_.front().waiting) script_.pop_front();
  }
  std::size_t Left() const { return script_.size(); }
  int reads = 0;
  // When set, the screen as it stood at each blocking read is kept in `seen`.
  const ScreenModel* watch = nullptr;
  std::vector<ScreenModel> seen;

 private:
  std::deque<Entry> script_;
};

class CountingDisplay final : public Display {
 public:
  void Present(const ScreenModel&, bool urgent) override { urgent ? ++urgentFrames : ++frames; }
  void Bell() override { ++bells; }
  int frames = 0, urgentFrames = 0, bells = 0;
};

class FakeClock final : public Clock {
 public:
  std::int64_t MonotonicNs() override { return now; }
  double SecondsSinceMidnight() override { return midnightOffset + static_cast<double>(now) / 1e9; }
  void SleepNs(std::int64_t ns) override {
    if (ns > 0) now += ns;
  }
  std::int64_t now = 1'000'000'000;
  double midnightOffset = 12 * 3600.0;
};

class RecordingSpeaker final : public Speaker {
 public:
  bool Play(const std::vector<Note>& notes) override {
    played.insert(played.end(), notes.begin(), notes.end());
    ++tunes;
    return true;
  }
  std::vector<Note> played;
  int tunes = 0;
};

// A whole kit on doubles.
// A thread priority kept in a number: raises answer as `permit` says (to `best`), and
// every change is noted in `changes`.
class FakePriority final : public Priority {
 public:
  bool Raise(int& before) override {
    before = nice;
    ++raises;
    if (!permit) return false;
    Set(best);
    return true;
  }
  void Restore(int before) override { Set(before); }
  int Current() override { return nice; }
  void Set(int value) {
    nice = value;
    changes.push_back(value);
  }
  bool permit = true;
  int best = -20, nice = 0, raises = 0;
  std::vector<int> changes;
};

struct TestKit {
  ScriptedKeys keys;
  CountingDisplay display;
  FakeClock clock;
  RecordingSpeaker speaker;
  Kit kit{display, keys, clock, speaker};
  TestKit() { keys.watch = &kit.screen; }
  // The screen as the program showed it while waiting for key number n (0-based).
  const ScreenModel& SeenAt(std::size_t n) const { return keys.seen.at(n); }
};

// The characters of one row of a screen snapshot.
std::string RowText(const ScreenModel& s, int row, int from = 1, int to = 80);

// The characters of one row (1-based), columns from..to inclusive, as bytes.
std::string RowText(const Kit& k, int row, int from = 1, int to = 80);
// The attributes of a stretch of one row.
std::vector<int> RowAttrs(const Kit& k, int row, int from = 1, int to = 80);
// The rows of the screen as text, for failure messages.
std::string ScreenDump(const Kit& k);
// Temporary directory removed at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

}  // namespace slop::test

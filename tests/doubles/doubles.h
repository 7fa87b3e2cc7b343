#pragma once
// Stand-ins for the platform services, for the tests, the picture tools and the
// benchmarks: a screen that is never shown, a printer that takes everything, a clock
// that moves only when told, a key queue typed in advance, a speaker that keeps its
// notes, a priority that is only a number, and a track that stands ready and still.
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/printer.h"
#include "platform/priority.h"
#include "platform/speaker.h"
#include "platform/terminal/io.h"
#include "platform/terminal/screenmodel.h"
#include "platform/track/track.h"

namespace slop::doubles {

// Shows nothing; counts the frames it was handed and the bells.
class NullDisplay final : public Display {
 public:
  void Present(const ScreenModel&, bool urgent) override { urgent ? ++urgentFrames : ++frames; }
  void Bell() override { ++bells; }
  int frames = 0, urgentFrames = 0, bells = 0;
};

// Takes every byte and drops it.
class NullPrinter final : public Printer {
 public:
  int Open() override { return 0; }
  int Write(const std::string&) override { return 0; }
  int Close() override { return 0; }
};

// Keeps what it was sent, and can be told to fail (each failure an error number of the
// print error table).
class RecordingPrinter final : public Printer {
 public:
  int Open() override {
    ++opens;
    if (watch != nullptr) {
      statusAtOpen.clear();
      for (int col = 1; col <= kCols; ++col) statusAtOpen += static_cast<char>(watch->at(kRows, col).ch);
    }
    return openError;
  }
  int Write(const std::string& b) override {
    ++writes;
    if (failAtWrite > 0 && writes >= failAtWrite) return writeError;
    bytes += b;
    return 0;
  }
  int Close() override {
    ++closes;
    return closeError;
  }
  std::string bytes;
  int opens = 0, writes = 0, closes = 0;
  int openError = 0, closeError = 0;
  int failAtWrite = 0, writeError = 0;  // the n-th write (from 1) and every later one fail
  const ScreenModel* watch = nullptr;   // the screen, to see what it says while printing
  std::string statusAtOpen;
};

// Time moves only when the program sleeps or the caller moves `now`.
class HandClock final : public Clock {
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

// Keys are handed out in order. A key queued with Type() is typed while the program
// waits for it (blocking reads take it; a flush does not drop it, and a poll does not
// see it). A key queued with TypeAhead() is already waiting, so polls see it too.
// A read past the end of the script calls `onExhausted`, which must not return
// normally (by default it reports and aborts), so a test never hangs on it.
class ScriptedKeys : public KeyInput {
 public:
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
  // When set, the screen as it stood at each read is kept in `seen`: at every read, or
  // with `seenAtWaitsOnly` only where the program had to wait (no key was waiting).
  const ScreenModel* watch = nullptr;
  bool seenAtWaitsOnly = false;
  std::vector<ScreenModel> seen;
  std::function<void()> onExhausted;

 private:
  struct Entry {
    KeyCode code;
    bool waiting;
  };
  std::deque<Entry> script_;
};

// Answers every read with the same key and counts the reads; past `limit` reads (when
// set) it calls `onExhausted` as the scripted keys do.
class AnswerKeys final : public KeyInput {
 public:
  explicit AnswerKeys(KeyCode answer) : answer_(answer) {}
  bool KeyReady() override { return false; }
  KeyCode ReadKey() override;
  void Flush() override {}
  long reads = 0;
  long limit = 0;
  std::function<void()> onExhausted;

 private:
  KeyCode answer_;
};

// A thread priority kept in a number: raises answer as `permit` says (to `best`), and
// every change is noted in `changes`.
class HandPriority final : public Priority {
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
  // As a raise would note a session group it could not raise.
  void RefuseGroup() { NoteGroupRefused(); }
  void Set(int value) {
    nice = value;
    changes.push_back(value);
  }
  bool permit = true;
  int best = -20, nice = 0, raises = 0;
  std::vector<int> changes;
};

// Stands ready with the gate closed, on a clock of its own.
class IdleTrack final : public Track {
 public:
  std::uint8_t ReadStatus() override { return 0x20; }
  Clock& HeatClock() override { return clock; }
  bool Simulated() const override { return true; }
  HandClock clock;
};

}  // namespace slop::doubles

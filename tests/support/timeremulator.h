#pragma once
// A finish-line timer on the far side of a serial line, written from its protocol: it
// answers "C" with "Gc" or "Go", takes "R" (or a space in the one-line form) as the
// reset for the next heat and "F" as the forced end, opens the gate some time after a
// reset when a heat is queued, sends "B", and reports the lanes in order of finish,
// in the basic form (a line per lane, then "E") or the one-line form. It runs on its
// own thread on the master side of a pseudo-terminal pair; the program under test
// opens Path() as its serial device.
//
//   test::TimerEmulator timer;                     // basic form
//   timer.Queue({{"2.3456", "2.5000"}});           // lane 1 (Blue) wins in 2.3456 s
//   SerialTrack track(settings, clock);
//   ASSERT_TRUE(track.Start(timer.Path(), error));
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace slop::test {

class TimerEmulator {
 public:
  enum Form { Basic, Line };
  struct Heat {
    // One time per lane, lane 1 first, as the timer writes them; "0.0000" for a lane
    // that did not finish.
    std::vector<std::string> times;
    int gateAfterMs = 30;     // after the reset (and the gate closed) the gate opens
    int resultsAfterMs = 30;  // after the gate, the lanes finish; -1: only when forced
    int gateOpenForMs = 0;    // the gate is still open this long after the reset
    bool sendStart = true;    // "B" when the gate opens
    // Lane lines sent this long after the reset, while the gate is still closed (a
    // timer reporting a run of its own); empty for none.
    std::string stray = {};
    int strayAfterMs = 10;
    // The report sent in place of the lanes' times in order of finish (a garbled
    // line, padding); empty for the ordinary report.
    std::string report = {};
  };

  explicit TimerEmulator(Form form = Basic);
  ~TimerEmulator();
  TimerEmulator(const TimerEmulator&) = delete;
  TimerEmulator& operator=(const TimerEmulator&) = delete;

  // A link to the pseudo-terminal, which stays the same name across Unplug and Plug.
  const std::string& Path() const { return link_; }
  // The pseudo-terminal itself.
  std::string Terminal();

  void Queue(const Heat& heat);
  // Restarting for `ms` from now: it hears nothing and says nothing.
  void Boot(int ms);
  // Stops answering (or starts again), as with a broken cable.
  void Silence(bool silent);
  // Raw bytes onto the line, e.g. noise, even while silent or restarting.
  void Send(const std::string& bytes);
  // The heat under way reports its lanes as timed, now: a heat queued with
  // resultsAfterMs -1 ends only so or when forced. False when no heat is under way.
  bool Finish();
  // The device goes away (a USB adapter pulled out) and comes back under the same name.
  void Unplug();
  void Plug();

  // Every byte the computer sent, and how many times it sent `command`.
  std::string Heard();
  int Count(char command);
  // Waits until `command` was heard at least `times` times.
  bool WaitFor(char command, int times, int timeoutMs = 5000);
  // Heats queued and not yet begun.
  std::size_t Waiting();
  // How many times the gate has opened.
  int GatesOpened();
  // The heats whose lanes were reported as timed (not forced), in the order run.
  std::vector<Heat> Ran();

 private:
  void Open();
  void CloseLine();
  void Run();
  void Command(char c, std::int64_t now);
  void Write(const std::string& bytes);
  void Results(bool forced);
  static std::int64_t NowMs();

  Form form_;
  std::string dir_, link_, terminal_;
  int master_ = -1, slave_ = -1;
  std::mutex mutex_;
  std::condition_variable heard_;
  std::deque<Heat> queue_;
  std::vector<Heat> ran_;
  int gatesOpened_ = 0;
  std::string received_;
  bool silent_ = false, stop_ = false;
  std::int64_t bootUntil_ = 0;
  // The heat under way.
  bool armed_ = false, racing_ = false, gateOpen_ = false;
  Heat heat_;
  std::int64_t gateCloseAt_ = -1, gateOpenAt_ = -1, resultsAt_ = -1, strayAt_ = -1;
  std::thread thread_;
};

}  // namespace slop::test

#pragma once
// A finish-line timer on a serial line as the track. The timer times each lane itself
// and reports over the line; this backend turns its messages into the status byte the
// race reads and hands over the times the timer measured.
//
// Two report forms are read:
//   basic  the timer sends "B" when the gate opens, then one line per lane in order of
//          finish ("3 2.8820"; a lane that did not finish reports 0.0000), then "E"
//   line   one line per heat with lanes and times alternating in order of finish
//          ("1 0.8984 2 1.2326")
// The computer sends "R" to reset the timer for the next heat, "F" to force the end of
// a heat and "C" to ask for the gate, answered "Gc" (closed) or "Go" (open).
#include <termios.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/track/timerlines.h"
#include "platform/track/track.h"

namespace slop {

// The serial devices on this machine, for the message that refuses one: /dev/serial/by-id
// names, USB and ACM adapters, and the built-in ports that have a UART behind them.
std::vector<std::string> SerialDevicesPresent(const std::string& devDir = "/dev",
                                              const std::string& sysTtyDir = "/sys/class/tty");

class SerialTrack final : public Track {
 public:
  // How long a timer may take to answer the gate question when the port is opened
  // (many reset when the port opens and need about 2 seconds).
  static constexpr std::int64_t kStartAnswerNs = 5'000'000'000;
  static constexpr std::int64_t kAskEveryNs = 250'000'000;
  // Gate questions in a row without an answer before the timer counts as silent.
  static constexpr int kSilentQuestions = 8;
  // The line is read at most this often; the wait loops call ReadStatus far more often.
  static constexpr std::int64_t kReadEveryNs = 200'000;
  static constexpr std::int64_t kReopenEveryNs = 1'000'000'000;
  // How long the reset before a heat waits for the gate's first answer.
  static constexpr std::int64_t kPrepareWaitNs = 100'000'000;
  static constexpr const char* kSilentText = "Timer not answering - check the serial cable.";

  SerialTrack(const TimerSettings& settings, Clock& clock);
  ~SerialTrack() override;
  SerialTrack(const SerialTrack&) = delete;
  SerialTrack& operator=(const SerialTrack&) = delete;

  // Opens and holds the device, then (unless nogate) waits for the timer to answer the
  // gate question. On failure answers false with a message naming the device, the
  // reason and the serial devices present.
  bool Start(const std::string& path, std::string& error);

  std::uint8_t ReadStatus() override;
  Clock& HeatClock() override { return clock_; }
  bool Simulated() const override { return false; }
  void PrepareHeat() override;
  bool MeasuredHeat(HeatTiming& timing) override;
  void StopHeat() override;
  const char* Trouble() override;
  // The ready wait sleeps on the line (and the keyboard) until the timer says
  // something or the next gate question is due; the timer times the heat itself.
  bool PauseForGate(const KeyWake& keys, std::int64_t limitNs) override;
  bool HoldsFinishes() const override { return true; }

  // For the title page: which device and which protocol.
  std::string Notice() const;
  // Lines from the timer that could not be read, since the start.
  std::int64_t UnparsedLines() const { return reader_.unparsed; }
  // Lane results that came while the gate was closed with no start seen (a timer
  // asked for its gate), since the start: they were no heat and were dropped.
  std::int64_t IgnoredResults() const { return ignored_; }

 private:
  enum Phase : std::uint8_t {
    Unarmed,   // reset sent, the gate not yet answered closed
    Armed,     // the gate is closed (or cannot be asked): the track is ready
    Running,   // the gate opened: waiting for the lanes
    Finished,  // a lane finished: the result is held until the next heat
    Stopped,   // the heat was stopped before a finish: results are ignored
  };
  // Opens and configures the device; answers 0 or the errno value of the step that
  // failed, with `step` naming it.
  int Open(const std::string& path, const char*& step);
  void Close();
  void Lost(std::int64_t now);
  void Send(const char* bytes);
  void Reset(std::int64_t now);
  void Poll(std::int64_t now);
  void Handle(const TimerMessage& m, std::int64_t now);
  void TakeLanes(const std::vector<LaneTime>& lanes);
  void Decide();
  bool Asking() const;
  void UpdateStatus();

  TimerSettings settings_;
  Clock& clock_;
  std::string path_;
  int fd_ = -1;
  bool locked_ = false;
  bool haveSaved_ = false;
  termios saved_{};  // the device's settings before it was opened, put back on close
  TimerLineReader reader_;
  std::vector<TimerMessage> messages_;

  Phase phase_ = Unarmed;
  bool gateKnown_ = false, gateOpen_ = false;
  // The loops must see the track ready, then the gate open, before a finish: a timer
  // can report all three in one read of the line.
  bool shownReady_ = false, shownStart_ = false;
  bool starting_ = false;  // the start's wait for the first answer: no silence yet
  std::int64_t phaseSince_ = 0;
  LaneTime blue_{}, gold_{};
  bool blueIn_ = false, goldIn_ = false;
  int outcome_ = 0;  // 1 Blue, 2 Gold, 3 tie, -1 neither finished
  std::int64_t lastReadNs_ = -1, lastAskNs_ = -1, lastReopenNs_ = -1;
  int unanswered_ = 0;
  std::int64_t ignored_ = 0;
  bool silent_ = false, lost_ = false;
  std::uint8_t status_ = sensor::NoPower;
};

}  // namespace slop

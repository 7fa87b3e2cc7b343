#pragma once
// The script track: a deterministic virtual track with its own virtual clock.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/track/track.h"

namespace slop {

// One line of a track script.
struct ScriptStep {
  enum Kind { Heat, Status, Quantum, SetClock, Bound } kind = Heat;
  char lane = 'B';          // Heat: 'B', 'G' or 'T'
  std::int64_t ns = 0;      // Heat: the run time; Quantum: the time of one read;
                            // Bound: the error bound the heats report
  std::uint8_t status = 0;  // Status: the byte held
  std::int64_t reads = 0;   // Status: for how many reads
  double seconds = 0;       // SetClock: seconds since midnight
};

// Reads a script's text into steps. On a malformed line answers false with `error`
// naming the line number and what is wrong.
bool ParseTrackScript(const std::string& text, std::vector<ScriptStep>& steps, std::string& error);

// The virtual time of the script track: every sensor read moves it on.
class VirtualClock final : public Clock {
 public:
  std::int64_t MonotonicNs() override { return now; }
  double SecondsSinceMidnight() override;
  void SleepNs(std::int64_t ns) override {
    if (ns > 0) now += ns;
  }
  std::int64_t now = 0;
  double midnightAtZero = 0;  // the time of day when `now` was 0
};

class ScriptTrack final : public Track {
 public:
  ScriptTrack(std::vector<ScriptStep> steps, double startTimeOfDay);
  std::uint8_t ReadStatus() override;
  Clock& HeatClock() override { return clock_; }
  bool Simulated() const override { return true; }
  // The script knows when its edges happened: a heat lasts exactly its scripted time,
  // with the bound of the last "bound" line (0 without one).
  bool MeasuredHeat(HeatTiming& timing) override;
  void PrepareHeat() override { measured_ = false; }
  // A heat stopped before its finish is over: the script goes on with its next line.
  void StopHeat() override;
  // The ready wait moves the virtual time on to the last read of a held READY, or,
  // with nothing left to play, blocks on the keyboard in real time.
  bool PauseForGate(const KeyWake& keys, std::int64_t limitNs) override;
  // The gate opens exactly at the read that shows it open.
  bool GateEdge(std::int64_t& ns, std::int64_t& boundNs) override;
  // A finish holds until it is read.
  bool HoldsFinishes() const override { return true; }

  // True once every line has been played (the track then waits, ready).
  bool UsedUp() const { return next_ >= steps_.size() && phase_ == Idle; }
  // True when the next read finds nothing left to play and answers ready with the gate
  // closed (what is left of the script, if anything, takes no read).
  bool Waiting() const;
  VirtualClock& clock() { return clock_; }

 private:
  enum Phase { Idle, Ready, Gate, Running, Holding };
  void Advance();  // applies the lines that take no read and starts the next one
  std::vector<ScriptStep> steps_;
  std::size_t next_ = 0;
  Phase phase_ = Idle;
  ScriptStep current_{};
  std::int64_t finishAt_ = 0, holdLeft_ = 0;
  std::int64_t quantum_ = 1'000'000;
  std::int64_t bound_ = 0;
  bool measured_ = false;
  std::int64_t gateAt_ = -1;  // virtual time of the read that showed the gate open
  HeatTiming last_;
  VirtualClock clock_;
};

}  // namespace slop

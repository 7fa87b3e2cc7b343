#pragma once
// The track backends and the factory that picks one from the --track option.
//   sim              a self-running track for demos, paced by the real clock
//   script:FILE      a deterministic virtual track with its own virtual clock
//   parport[:DEVICE] the real track on a parallel port, through the ppdev driver
//   gpio[:CHIP[:GATE,BLUE,GOLD[:tie=MS]]]  the real track on GPIO lines (tracks_gpio.h)
//   serial:DEVICE    a finish-line timer on a serial line (tracks_serial.h)
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/track.h"

namespace slop {

// Every kind of track --track can name, whether this build has it or not. The option
// parser refuses a name that is not here (a mistyped option); a kind that is here but
// was left out of this build (its library was missing) is refused by MakeTrack like a
// device that cannot be opened. A new backend adds its line here and its branch in
// MakeTrack.
struct TrackKind {
  const char* name;   // what --track starts with
  const char* usage;  // as the help and the messages show it
};
inline constexpr TrackKind kTrackKinds[] = {
    {"sim", "sim"},
    {"script", "script:FILE"},
    {"parport", "parport[:DEVICE]"},
    {"gpio", "gpio[:CHIP[:GATE,BLUE,GOLD[:tie=MS]]]"},
    {"serial", "serial:DEVICE"},
};

// The kind a --track value names (the part before its first colon), or null when it
// names none.
const TrackKind* FindTrackKind(const std::string& choice);

// "sim, script:FILE, ... or serial:DEVICE", for messages.
std::string TrackKindsText();

// What is wrong with the form of a --track value (an unknown kind, a word a kind does
// not take, a missing file or device name, malformed GPIO lines), or empty when it is
// well formed. Nothing is opened: a device that is missing or busy shows only when
// MakeTrack starts it.
std::string TrackChoiceProblem(const std::string& choice);

// Makes the track named by `choice`. `realClock` paces the self-running track and gives
// the script track its starting time of day; `seed` varies the simulated heats. On
// failure returns null and sets `error` to a message for the operator (with the line
// number for a malformed script, the device and the reason for a port). A serial track
// speaks the basic protocol at 9600 baud.
std::unique_ptr<Track> MakeTrack(const std::string& choice, Clock& realClock,
                                 std::uint64_t seed, std::string& error);
// The same, with `notice` set to what the operator should know at start about the
// track chosen (which lines, and how its heats are timed), or left empty, and `timer`
// the --timer text for a serial track (empty: the basic protocol at 9600 baud).
std::unique_ptr<Track> MakeTrack(const std::string& choice, Clock& realClock,
                                 std::uint64_t seed, std::string& error, std::string& notice,
                                 const std::string& timer = {});

// --- the self-running track ---

// Runs heat after heat by the real clock: the gate is closed for a while (ready), opens,
// the cars cross the finish 2.5 to 4 s later (now and then both in the same instant)
// and stay over the sensors a moment, and the gate stays open until it is closed again
// for the next heat.
class SimTrack final : public Track {
 public:
  SimTrack(Clock& clock, std::uint64_t seed);
  std::uint8_t ReadStatus() override;
  Clock& HeatClock() override { return clock_; }
  bool Simulated() const override { return true; }
  // It knows when its gate opens: the wait sleeps until then.
  bool PauseForGate(const KeyWake& keys, std::int64_t limitNs) override;
  bool GateEdge(std::int64_t& ns, std::int64_t& boundNs) override;
  // A finished car stays over its sensor for kParkedNs.
  bool HoldsFinishes() const override { return true; }

  // How long each part of a heat lasts, in nanoseconds.
  static constexpr std::int64_t kReadyNs = 2'000'000'000;   // gate closed, waiting
  static constexpr std::int64_t kMinHeatNs = 2'500'000'000;
  static constexpr std::int64_t kMaxHeatNs = 4'000'000'000;
  static constexpr std::int64_t kParkedNs = 800'000'000;   // cars left over the sensors
  static constexpr std::int64_t kResetNs = 1'500'000'000;   // last car to gate closed

 private:
  void NewHeat(std::int64_t now);
  Clock& clock_;
  std::mt19937_64 rng_;
  std::int64_t gateAt_ = 0, blueAt_ = 0, goldAt_ = 0, endAt_ = -1;
  bool lastReadOpen_ = false;  // the last read found the gate open
};

// --- the script track ---

// One line of a track script.
struct ScriptStep {
  enum Kind { Heat, Status, Quantum, SetClock, Bound } kind = Heat;
  char lane = 'B';            // Heat: 'B', 'G' or 'T'
  std::int64_t ns = 0;        // Heat: the run time; Quantum: the time of one read;
                              // Bound: the error bound the heats report
  std::uint8_t status = 0;    // Status: the byte held
  std::int64_t reads = 0;     // Status: for how many reads
  double seconds = 0;         // SetClock: seconds since midnight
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

// --- the parallel port ---

// The port's device operations, kept apart so the track logic is testable without a
// port. Each answers 0 or an errno value.
class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual int Open(const std::string& path) = 0;
  virtual int Claim() = 0;  // exclusive, so a port in use by another program is refused
  virtual int ReadRawStatus(std::uint8_t& raw) = 0;
  virtual void Release() = 0;  // releases the claim and closes the device
};

// The ppdev driver's operations on a real port.
std::unique_ptr<PortDevice> MakePpdevDevice();

// The firmware's status byte from the raw status register: its nACK (bit 6) and
// nERROR (bit 3) lines are inverted there; bits 0..2 of the register are reserved.
std::uint8_t FirmwareStatus(std::uint8_t raw);

// The pace of a polled track's ready wait: a read, then a sleep of this step. The gate
// opening then lies within about half a step of its time (bench/gate_wait measures
// the share of a core and the bound for other steps).
constexpr std::int64_t kGateStepNs = 300'000;

class ParportTrack final : public Track {
 public:
  ParportTrack(std::unique_ptr<PortDevice> device, Clock& clock);
  ~ParportTrack() override;
  // Opens and claims the port; on failure answers false with a message naming the
  // device.
  bool Start(const std::string& path, std::string& error);
  // A read that fails (the interface gone) reads as no power on the interface.
  std::uint8_t ReadStatus() override;
  Clock& HeatClock() override { return clock_; }
  bool Simulated() const override { return false; }
  // The port can only be polled: the ready wait reads it at a steady pace.
  bool PauseForGate(const KeyWake& keys, std::int64_t limitNs) override;
  void SetGateStep(std::int64_t ns) { gateStepNs_ = ns; }

 private:
  std::unique_ptr<PortDevice> device_;
  Clock& clock_;
  bool claimed_ = false;
  std::int64_t gateStepNs_ = kGateStepNs;
};

}  // namespace slop

#pragma once
// The track sensors: reading the switches, the waits before a heat and the counting
// loop that times it (what the screens say of a timed heat is in model/timetext.h).
#include <cstdint>
#include <string>

#include "model/racedata.h"
#include "platform/priority.h"
#include "platform/track/track.h"
#include "ui/kit.h"

namespace slop {

// One read of the track's switches into `port` (the status byte in the firmware's
// sense).
void ReadSensors(Track& track, std::int16_t& port);

// Where the track test's heat and the race's heat differ around the one protocol they
// share (RunHeatLoop).
class HeatLoopHooks {
 public:
  virtual ~HeatLoopHooks() = default;
  // At the top of every pass of the wait for READY, before the read.
  virtual void WaitingPass() {}
  // A status line message: the not-ready ones, READY, the time limit's.
  virtual void Say(const std::string& text, int attr) = 0;
  // Right after the READY message, before the wait for the gate.
  virtual void BecameReady() {}
  // Esc while the track is awaited: true stops the heat, false waits on.
  virtual bool StopOnEsc() = 0;
  // The gate has opened and its time is taken: what announces the start.
  virtual void GateOpened() = 0;
};

// The ready, gate and count protocol of every timed heat, and the only place that reads
// the sensors for one: waits for the track to be ready and for the gate to open, then
// counts the heat (CountHeat, with the time limit when `timeLimit`). The waits for the
// gate and the count run at the raised `priority`. Returns the heat as CountHeat does
// (the time limit said on the status line first), or kStopped with nothing counted
// when the hooks stopped on Esc before the start.
HeatCount RunHeatLoop(Track& track, Kit& k, Priority& priority, HeatLoopHooks& hooks, bool timeLimit);

// TimeHeat's mode for the calibration heat: the time of day is taken at the gate and at
// the finish, and the heat has no time limit. Any other mode times a plain test heat.
constexpr std::int16_t kCalibrationHeat = 99;

// The track test's heat over RunHeatLoop, on the plain status line. `mode` in: the heat
// mode (kCalibrationHeat for the calibration clocks); out: a HeatOutcome (kStopped when
// the operator gave up with Esc or no finish came; the time limit says so on the status
// line). Returns the heat counted; a calibration notes the time of day of the gate and
// the finish in GateClock and FinishClock and has no time limit.
HeatCount TimeHeat(Track& track, Kit& k, Priority& priority, RaceData& race, std::int16_t& mode);

// The status line text for a track that is not ready: the backend's own fault when it
// reports one, else the message of the switches.
std::string NotReadyText(Track& track, int maskedStatus);

// How the ready wait ended.
enum class GateWait { Opened, Esc, NotReady };

// The gate opening on the heat clock and its bound; `readNs` is a reading taken before
// the read that saw the gate open: the counting loop's first edge window starts there.
struct GateStamp {
  std::int64_t ns = 0;
  std::int64_t boundNs = 0;
  std::int64_t readNs = 0;
  std::int64_t afterNs = 0;  // a reading right after that read
};

// The ready wait, entered after a read that saw the track ready: nothing but the key
// check, the read and a clock reading between two reads. `edgeLo` is a heat clock
// reading taken before the last read that saw the gate closed (before the read that
// saw the track ready, on entry); it is kept up to date, so a wait that goes on after
// an Esc still brackets the opening. On Opened the gate opening is stamped into `gate`
// (GateOpened) before anything else happens; `status` is the read that ended the wait.
GateWait AwaitGate(Track& track, Kit& k, std::int64_t& edgeLo, std::int16_t& status, GateStamp& gate);

// The gate opening seen by a read: it happened after `edgeLo` (a reading before the
// last read that saw the gate closed) and before `readHi` (the reading right after the
// read that saw it open); `readLo` is a reading taken before that read. The heat runs
// from the middle of that window.
GateStamp GateOpened(std::int64_t edgeLo, std::int64_t readLo, std::int64_t readHi);
// The gate opening taken as exact at this moment of `clock` (a count started without a
// wait).
GateStamp GateOpened(Clock& clock);

// A heat with no finish is stopped after this much of the heat clock.
constexpr std::int64_t kHeatLimitNs = 100'000'000'000;
constexpr const char* kNoFinishMessage = "Heat stopped: no finish seen in 100 seconds.";
// A timer's heat in which no lane's time could be read (kUnread).
constexpr const char* kUnreadMessage = "No time from the timer could be read: the heat is run again.";

// The counting loop, entered right after the gate opening was seen and stamped in
// `gate`. It shows the frame drawn so far (the gate-open message or sign), then, per
// pass, one read, one clock reading, one increment and one compare until a finish
// sensor trips; every few thousand passes it checks the keyboard for Esc (drawing
// nothing) and, when `timeLimit`, the 100 seconds. Returns the passes and the time with
// its bound (from the backend's own timing when it has one) with the outcome kBlueWon,
// kGoldWon or kTie; kStopped for Esc and kNoFinish for the limit, after telling the
// track (StopHeat), with the passes counted and no time; kUnread, with no time, when
// the track's timer ended the heat with nothing readable (HeatUnread).
HeatCount CountHeat(Track& track, Kit& k, const GateStamp& gate, bool timeLimit = true);

// The status line text for a not-ready track, by the status byte masked to the
// three switch bits.
const char* NotReadyMessage(int maskedStatus);

}  // namespace slop

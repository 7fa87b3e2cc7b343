#pragma once
// The track sensors: reading the switches, the waits before a heat, the counting
// loop that times it, and the notes on how exactly a heat was timed (the heat time
// as the screens show it is in model/timetext.h).
#include <cstdint>
#include <string>

#include "model/racedata.h"
#include "model/timetext.h"
#include "platform/priority.h"
#include "platform/track.h"
#include "ui/kit.h"

namespace slop {

// One read of the track's switches into `port` (the status byte in the firmware's
// sense).
void ReadSensors(Track& track, std::int16_t& port);

// Waits for the track to be ready, for the operator's go and for the gate to open,
// then counts the heat. `mode` in: the heat mode (99 = calibration clocks); out: a
// HeatOutcome (kStopped when the operator gave up with Esc or no finish came; the
// time limit says so on the status line). The waits for the gate and the count run at
// the raised `priority`. A counted heat becomes `race`.LastHeat, and a calibration
// (mode 99) notes the time of day of the gate and the finish in GateClock and
// FinishClock.
void TimeHeat(Track& track, Kit& k, Priority& priority, RaceData& race, std::int16_t& mode);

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
};

// The ready wait, entered after a read that saw the track ready: nothing but the key
// check, the read and a clock reading between two reads. `edgeLo` is a heat clock
// reading taken before the last read that saw the gate closed (before the read that
// saw the track ready, on entry); it is kept up to date, so a wait that goes on after
// an Esc still brackets the opening. On Opened the gate opening is stamped into `gate`
// (GateOpened) before anything else happens; `status` is the read that ended the wait.
GateWait AwaitGate(Track& track, Kit& k, std::int64_t& edgeLo, std::int16_t& status,
                   GateStamp& gate);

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

// The counting loop, entered right after the gate opening was seen and stamped in
// `gate`. It shows the frame drawn so far (the gate-open message or sign), then, per
// pass, one read, one clock reading, one increment and one compare until a finish
// sensor trips; every few thousand passes it checks the keyboard for Esc (drawing
// nothing) and, when `timeLimit`, the 100 seconds. Returns the passes and the time with
// its bound (from the backend's own timing when it has one) with the outcome kBlueWon,
// kGoldWon or kTie; kStopped for Esc and kNoFinish for the limit, after telling the
// track (StopHeat), with the passes counted and no time.
HeatCount CountHeat(Track& track, Kit& k, const GateStamp& gate, bool timeLimit = true);

// Above this bound the screens say that a heat was not timed exactly.
constexpr std::int64_t kExactBoundNs = 500'000;
// "+-3.2 ms": the bound in tenths of a millisecond, rounded up so it never claims
// more than was measured.
std::string BoundText(std::int64_t boundNs);
// The heat screen's note on a heat timed less exactly than kExactBoundNs: "Timing
// uncertain: ..." for a decided heat, "Too close to call ...: re-run" for a tie;
// empty for an exact or an untimed heat.
std::string UncertaintyNote(const HeatCount& heat, bool tie);

// The status line text for a not-ready track, by the status byte masked to the
// three switch bits.
const char* NotReadyMessage(int maskedStatus);

}  // namespace slop

// The track's switches, the waits before a heat and the counting loop that runs it.
#include "timing/sensors.h"

#include <algorithm>
#include <cstdio>

#include "platform/priority.h"
#include "ui/kit.h"

namespace slop {

namespace {

// The finish switches as the counting loop masks them.
constexpr int kRunning = sensor::Ready & sensor::Finishes;  // neither finish tripped
constexpr int kBlueFirst = sensor::BlueWon & sensor::Finishes;
constexpr int kGoldFirst = sensor::GoldWon & sensor::Finishes;

constexpr const char* kReadyMessage = "Track READY! Opening starting gate will signal race start.";
constexpr const char* kStartedMessage = "Starting gate opened: Race started.";

// The counting loop looks at the keyboard once in this many passes (a power of two).
// At the port's speed of about a microsecond a read that is a few milliseconds.
constexpr std::int64_t kKeyCheckPasses = 4096;
// ... and at least this often by the clock, for a track whose reads are slow (a GPIO
// chip behind a USB bridge answers in about a millisecond: 4096 passes would be
// seconds before Esc or the limit took effect).
constexpr std::int64_t kKeyCheckNs = 10'000'000;

// An edge between two clock readings: the middle and half the span, rounded up.
struct Window {
  std::int64_t mid, bound;
};
Window WindowOf(std::int64_t lo, std::int64_t hi) {
  const std::int64_t span = hi > lo ? hi - lo : 0;
  return {lo + span / 2, (span + 1) / 2};
}

// Whether a running heat is to stop: kStopped for Esc (other keys are dropped),
// kNoFinish past the limit, 0 to go on. Takes keys without drawing, unlike PollKey.
std::int16_t StopReason(KeyInput& keys, bool pastLimit) {
  while (keys.KeyReady())
    if (keys.ReadKey() == key::Esc) return kStopped;
  return pastLimit ? kNoFinish : 0;
}

// One pending key, dropped unless it is Esc.
bool EscPressed(Kit& k) {
  const std::string key = PollKey(k);
  return key.size() == 1 && key[0] == static_cast<char>(key::Esc);
}

// The time of day as the calibration reads it back: seconds with hundredths.
std::string ClockText(Clock& c) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", c.SecondsSinceMidnight());
  return text;
}

}  // namespace

void ReadSensors(Track& track, std::int16_t& port) { port = track.ReadStatus(); }

const char* NotReadyMessage(int maskedStatus) {
  using namespace sensor;
  switch (maskedStatus & Switches) {
    case 0: return "Track not READY - check Gold track sensor (also: Computer cable).";
    case BlueFinish | GoldFinish: return "Track not READY - check Blue track sensor.";
    case Gate | GoldFinish: return "Track not READY - check Starting Gate sensor.";
    case BlueFinish | Gate: return "Track not READY - check Interface Power (also: all track sensors).";
    case BlueFinish: return "Track not READY - check Both track sensors.";
    case Gate: return "Track not READY - check Gold track and Starting Gate sensors.";
    case BlueFinish | Gate | GoldFinish: return "Track not READY - check Blue track and Starting Gate sensors.";
    default: return kReadyMessage;  // Ready
  }
}

std::string NotReadyText(Track& track, int maskedStatus) {
  if (const char* trouble = track.Trouble()) return trouble;
  return NotReadyMessage(maskedStatus);
}

GateStamp GateOpened(std::int64_t edgeLo, std::int64_t readLo, std::int64_t readHi) {
  const Window w = WindowOf(edgeLo, readHi);
  return {w.mid, w.bound, readLo};
}

GateStamp GateOpened(Clock& clock) {
  const std::int64_t now = clock.MonotonicNs();
  return GateOpened(now, now, now);
}

GateWait AwaitGate(Track& track, Kit& k, std::int64_t& edgeLo, std::int16_t& status,
                   GateStamp& gate) {
  KeyInput& keys = k.keys;
  Clock& clock = track.HeatClock();
  // The READY screen goes out now; between two reads there is only the terminal's
  // check for a key (handing the unchanged frame over costs several times as much), and
  // now and then the frame, so that a repaint the terminal owes still happens.
  k.Present(true);
  // `after` follows the last read, so it also comes before the next one.
  std::int64_t after = clock.MonotonicNs();
  for (std::int64_t pass = 1;; ++pass) {
    if (keys.KeyReady() && keys.ReadKey() == key::Esc) return GateWait::Esc;
    if ((pass & (kKeyCheckPasses - 1)) == 0) k.Present(false);
    const std::int64_t before = after;
    status = 1;
    ReadSensors(track, status);
    after = clock.MonotonicNs();
    const int v = status & sensor::Switches;
    if (v == sensor::Started) {
      gate = GateOpened(edgeLo, before, after);
      return GateWait::Opened;
    }
    if (v != sensor::Ready) return GateWait::NotReady;
    edgeLo = before;
  }
}

HeatCount CountHeat(Track& track, Kit& k, const GateStamp& gate, bool timeLimit) {
  Clock& clock = track.HeatClock();
  KeyInput& keys = k.keys;
  // Whatever announces the start must reach the screen now: nothing is shown until
  // the heat is over.
  k.Present(true);
  // The finish lies between the reading before the last read that saw both finishes
  // clear and the reading after the first read that saw one tripped: `older` and `now`
  // when the loop ends.
  std::int64_t older = gate.readNs, last = gate.ns + gate.boundNs, now = last;

  std::int64_t passes = 0, nextCheck = now + kKeyCheckNs;
  int finish;
  for (;;) {
    finish = track.ReadStatus() & sensor::Finishes;
    now = clock.MonotonicNs();
    ++passes;
    if (finish != kRunning) break;
    older = last;
    last = now;
    // The keyboard and the limit are checked now and then only: the time comes from
    // the clock, so a slower pass now and then costs no accuracy. Nothing is drawn.
    if ((passes & (kKeyCheckPasses - 1)) == 0 || now >= nextCheck) {
      nextCheck = now + kKeyCheckNs;
      const std::int16_t stop = StopReason(keys, timeLimit && now - gate.ns >= kHeatLimitNs);
      if (stop != 0) {
        track.StopHeat();
        return {stop, passes, -1, 0};
      }
    }
  }

  const Window end = WindowOf(older, now);
  HeatCount heat{kTie, passes, end.mid - gate.ns, end.bound + gate.boundNs};
  HeatTiming own;
  if (track.MeasuredHeat(own) && own.ns >= 0) {
    heat.ns = own.ns;
    heat.boundNs = own.boundNs;
  }
  if (finish == kBlueFirst) heat.outcome = kBlueWon;
  if (finish == kGoldFirst) heat.outcome = kGoldWon;
  return heat;
}

void TimeHeat(Track& track, Kit& k, Priority& priority, RaceData& race, std::int16_t& mode) {
  Clock& clock = track.HeatClock();
  race.GateClock.clear();
  race.FinishClock.clear();
  const bool capture = mode == 99;
  std::int16_t status = 1;

  for (;;) {
    track.PrepareHeat();
    // Not ready: report the faulty switches until the track is ready.
    std::int64_t edgeLo = 0;
    for (;;) {
      status = 1;
      edgeLo = clock.MonotonicNs();
      ReadSensors(track, status);
      if (EscPressed(k)) {
        mode = kStopped;
        return;
      }
      const int v = status & sensor::Switches;
      if (v == sensor::Ready) break;
      ShowStatus(k, NotReadyText(track, v), attr::Error);
    }
    ShowStatus(k, kReadyMessage, attr::Good);

    // Ready: wait for the gate, then count, at the raised priority.
    RaisedPriority raised(priority);
    GateStamp gate;
    const GateWait wait = AwaitGate(track, k, edgeLo, status, gate);
    if (wait == GateWait::Esc) {
      mode = kStopped;
      return;
    }
    if (wait == GateWait::NotReady) {
      raised.Lower();
      ShowStatus(k, NotReadyText(track, status & sensor::Switches), attr::Error);
      continue;
    }
    if (capture) race.GateClock = ClockText(clock);
    ShowStatus(k, kStartedMessage, attr::Good);
    race.LastHeat = CountHeat(track, k, gate, !capture);
    std::int16_t outcome = race.LastHeat.outcome;
    raised.Lower();
    if (outcome == kNoFinish) {
      ShowStatus(k, kNoFinishMessage, attr::Error);
      outcome = kStopped;
    }
    if (capture && outcome != kStopped) race.FinishClock = ClockText(clock);
    mode = outcome;
    return;
  }
}

std::string BoundText(std::int64_t boundNs) {
  const std::int64_t tenths = (std::max<std::int64_t>(boundNs, 0) + 99'999) / 100'000;
  char text[32];
  std::snprintf(text, sizeof text, "\xF1%lld.%lld ms", static_cast<long long>(tenths / 10),
                static_cast<long long>(tenths % 10));
  return text;
}

std::string UncertaintyNote(const HeatCount& heat, bool tie) {
  if (heat.ns < 0 || heat.boundNs <= kExactBoundNs) return "";
  const std::string bound = BoundText(heat.boundNs);
  return tie ? "Too close to call within " + bound + ": re-run" : "Timing uncertain: " + bound;
}

}  // namespace slop

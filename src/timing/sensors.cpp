// The track's switches, the waits before a heat and the counting loop that runs it.
#include "timing/sensors.h"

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

// The ready wait pauses at most this long at a time (a track that waits for its edges
// would otherwise sleep until one comes) and hands the frame over at least this often,
// so that a repaint the terminal owes (after a resize, a stop and continue) is never
// held up for long.
constexpr std::int64_t kPauseNs = 20'000'000;
constexpr std::int64_t kPresentEveryNs = 20'000'000;
// A polled track's wait looks at the keyboard this often (Esc needs no faster answer);
// a pause shorter than kSteadyPauseNs is no steady step and the keyboard is looked at
// after it.
constexpr std::int64_t kLookEveryNs = 20'000'000;
constexpr std::int64_t kSteadyPauseNs = 50'000;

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
  return {w.mid, w.bound, readLo, w.mid + w.bound};
}

GateStamp GateOpened(Clock& clock) {
  const std::int64_t now = clock.MonotonicNs();
  return GateOpened(now, now, now);
}

GateWait AwaitGate(Track& track, Kit& k, std::int64_t& edgeLo, std::int16_t& status, GateStamp& gate) {
  KeyInput& keys = k.keys;
  Clock& clock = track.HeatClock();
  KeyWake wake;
  wake.count = keys.WakeDescriptors(wake.fds, 4);
  // The READY screen goes out now. Between two reads there is only the read, a clock
  // reading and the track's pause: a polled track's reads come thousands of times a
  // second, each after a wake-up that costs far more than the read, so nothing else
  // may ride on every one. The keyboard is looked at and the frame handed over (so that
  // a repaint the terminal owes still happens) by the real clock, every few
  // milliseconds, which Esc and a repaint do not notice.
  k.Present(true);
  // `after` follows the last read, so it also comes before the next one.
  std::int64_t after = clock.MonotonicNs(), looked = k.clock.MonotonicNs(), presented = looked;
  bool look = true;
  for (std::int64_t pass = 1;; ++pass) {
    if (look && keys.KeyReady() && keys.ReadKey() == key::Esc) return GateWait::Esc;
    const std::int64_t before = after;
    status = 1;
    ReadSensors(track, status);
    after = clock.MonotonicNs();
    const int v = status & sensor::Switches;
    if (v == sensor::Started) {
      gate = GateOpened(edgeLo, before, after);
      // A track that saw the edge itself gives its time.
      std::int64_t edgeNs = 0, edgeBound = 0;
      if (track.GateEdge(edgeNs, edgeBound)) {
        gate.ns = edgeNs;
        gate.boundNs = edgeBound;
      }
      return GateWait::Opened;
    }
    if (v != sensor::Ready) return GateWait::NotReady;
    edgeLo = before;
    // Nothing happens at the gate for most of the wait: a track that can wait for its
    // edges sleeps, a polled one keeps its pace; the next read's window starts after.
    const std::int64_t pauseFrom = k.clock.MonotonicNs();
    const bool paused = track.PauseForGate(wake, kPauseNs);
    const std::int64_t real = k.clock.MonotonicNs();
    if (paused) after = clock.MonotonicNs();
    // A pause that ended at once, or none, may have been cut short by a key (a track
    // that sleeps on the keyboard too wakes for it): the keyboard is looked at next.
    // Only a steady pace of full pauses leaves it to the clock.
    look = !paused || real - pauseFrom < kSteadyPauseNs || real - looked >= kLookEveryNs;
    if (look) looked = real;
    // A virtual or stopped kit clock never reaches the interval: then the passes count.
    if (real - presented >= kPresentEveryNs || (pass & (kKeyCheckPasses - 1)) == 0) {
      k.Present(false);
      presented = real;
    }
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
  // when the loop ends. The longest span between two readings is the longest time the
  // track went unwatched.
  std::int64_t older = gate.readNs, last = gate.afterNs, now = last, unwatched = 0;

  std::int64_t passes = 0, nextCheck = now + kKeyCheckNs;
  int finish;
  for (;;) {
    finish = track.ReadStatus() & sensor::Finishes;
    now = clock.MonotonicNs();
    ++passes;
    if (now - last > unwatched) unwatched = now - last;
    if (finish != kRunning) break;
    older = last;
    last = now;
    // The keyboard and the limit are checked now and then only: the time comes from
    // the clock, so a slower pass now and then costs no accuracy. Nothing is drawn.
    if ((passes & (kKeyCheckPasses - 1)) == 0 || now >= nextCheck) {
      nextCheck = now + kKeyCheckNs;
      // A timer that ended the heat without a time that could be read has no finish
      // to give: the heat ends here, to be run again.
      if (track.HeatUnread()) return {kUnread, passes, -1, 0};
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
    heat.blueUnread = own.blueUnread;
    heat.goldUnread = own.goldUnread;
  }
  // A track that holds its finishes cannot miss one between two reads.
  heat.unwatchedNs = track.HoldsFinishes() ? 0 : unwatched;
  if (finish == kBlueFirst) heat.outcome = kBlueWon;
  if (finish == kGoldFirst) heat.outcome = kGoldWon;
  CatchUpScreen(k);
  return heat;
}

HeatCount RunHeatLoop(Track& track, Kit& k, Priority& priority, HeatLoopHooks& hooks, bool timeLimit) {
  Clock& clock = track.HeatClock();
  const HeatCount stopped{kStopped, 0, -1, 0};
  track.PrepareHeat();
  for (;;) {
    // Not ready: report the faulty switches until the track is ready.
    std::int64_t edgeLo = 0;
    std::int16_t status = 1;
    for (;;) {
      hooks.WaitingPass();
      status = 1;
      edgeLo = clock.MonotonicNs();
      ReadSensors(track, status);
      if (EscPressed(k)) {
        if (hooks.StopOnEsc()) return stopped;
        // Carry on with the reading taken before the menu, on a track made ready for
        // the heat again (the menu may have run test heats).
        track.PrepareHeat();
      }
      const int v = status & sensor::Switches;
      if (v == sensor::Ready) break;
      hooks.Say(NotReadyText(track, v), attr::Error);
    }
    hooks.Say(kReadyMessage, attr::Good);
    hooks.BecameReady();

    // Ready: wait for the gate, then count, at the raised priority; whatever Esc opens
    // waits for the operator at the ordinary one.
    RaisedPriority raised(priority);
    GateWait wait;
    GateStamp gate;
    while ((wait = AwaitGate(track, k, edgeLo, status, gate)) == GateWait::Esc) {
      raised.Lower();
      if (hooks.StopOnEsc()) return stopped;
      track.PrepareHeat();
      raised.Raise();
    }
    if (wait == GateWait::NotReady) {
      raised.Lower();
      hooks.Say(NotReadyText(track, status & sensor::Switches), attr::Error);
      track.PrepareHeat();
      continue;
    }
    // The heat's time started at the gate reading, before the start is announced.
    hooks.GateOpened();
    const HeatCount heat = CountHeat(track, k, gate, timeLimit);
    raised.Lower();
    if (heat.outcome == kNoFinish) hooks.Say(kNoFinishMessage, attr::Error);
    if (heat.outcome == kUnread) hooks.Say(kUnreadMessage, attr::Error);
    return heat;
  }
}

namespace {

// The track test's and the calibration's heat: the plain status line, Esc stops.
class PlainHeat final : public HeatLoopHooks {
 public:
  PlainHeat(Kit& k, RaceData& race, Clock& clock, bool capture)
      : k_(k), race_(race), clock_(clock), capture_(capture) {}
  void Say(const std::string& text, int attr) override { ShowStatus(k_, text, attr); }
  bool StopOnEsc() override { return true; }
  void GateOpened() override {
    if (capture_) race_.GateClock = ClockText(clock_);
    ShowStatus(k_, kStartedMessage, attr::Good);
  }

 private:
  Kit& k_;
  RaceData& race_;
  Clock& clock_;
  const bool capture_;
};

}  // namespace

HeatCount TimeHeat(Track& track, Kit& k, Priority& priority, RaceData& race, std::int16_t& mode) {
  Clock& clock = track.HeatClock();
  race.GateClock.clear();
  race.FinishClock.clear();
  const bool capture = mode == kCalibrationHeat;
  PlainHeat hooks(k, race, clock, capture);
  // A calibration heat has no time limit: it may be as long as the operator likes.
  HeatCount heat = RunHeatLoop(track, k, priority, hooks, !capture);
  if (heat.outcome == kNoFinish || heat.outcome == kUnread) heat.outcome = kStopped;
  if (capture && heat.outcome != kStopped) race.FinishClock = ClockText(clock);
  mode = heat.outcome;
  return heat;
}

}  // namespace slop

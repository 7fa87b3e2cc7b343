// The track's switches, the waits before a heat and the counting loop that runs it.
#include "race/sensors.h"

#include <cstdio>

#include "ui/kit.h"

namespace slop {

namespace {

constexpr int kSwitches = 0xE0;  // Blue finish, gate, Gold finish
constexpr int kFinishes = 0xA0;  // Blue finish, Gold finish
constexpr int kReady = 0x20;     // gate closed, both finishes clear
constexpr int kStart = 0x60;     // gate open, both finishes clear
constexpr int kRunning = 0x20;   // neither finish tripped

constexpr const char* kReadyMessage = "Track READY! Opening starting gate will signal race start.";
constexpr const char* kStartedMessage = "Starting gate opened: Race started.";
constexpr int kGood = 113, kBad = 79;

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

// Writes `value` right-aligned in `width` characters with a '.' before the last
// `decimals` of them.
std::string FixedPoint(std::int64_t value, int width, int decimals) {
  char field[16];
  std::snprintf(field, sizeof field, "%*lld", width, static_cast<long long>(value));
  std::string text(field);
  return text.substr(0, static_cast<std::size_t>(width - decimals)) + "." +
         text.substr(static_cast<std::size_t>(width - decimals));
}

}  // namespace

void ReadSensors(Derby& d, std::int16_t& port) { port = d.track.ReadStatus(); }

const char* NotReadyMessage(int maskedStatus) {
  switch (maskedStatus & kSwitches) {
    case 0x00: return "Track not READY - check Gold track sensor (also: Computer cable).";
    case 0xA0: return "Track not READY - check Blue track sensor.";
    case 0x60: return "Track not READY - check Starting Gate sensor.";
    case 0xC0: return "Track not READY - check Interface Power (also: all track sensors).";
    case 0x80: return "Track not READY - check Both track sensors.";
    case 0x40: return "Track not READY - check Gold track and Starting Gate sensors.";
    case 0xE0: return "Track not READY - check Blue track and Starting Gate sensors.";
    default: return kReadyMessage;  // 0x20
  }
}

void GateOpened(Derby& d) {
  d.race.GateNs = d.track.HeatClock().MonotonicNs();
  d.race.PassCount = 0;
}

std::int16_t CountHeat(Derby& d) {
  Track& track = d.track;
  Clock& clock = track.HeatClock();
  // Whatever announces the start must reach the screen now: nothing is shown until
  // the heat is over.
  d.kit.Present(true);
  const std::int64_t gate = d.race.GateNs >= 0 ? d.race.GateNs : clock.MonotonicNs();
  d.race.GateNs = -1;

  std::int64_t passes = 0;
  int finish;
  do {
    finish = track.ReadStatus() & kFinishes;
    ++passes;
  } while (finish == kRunning);
  const std::int64_t end = clock.MonotonicNs();

  d.race.PassCount = passes;
  d.race.HeatNs = end - gate;
  if (finish == 0xA0) return kBlueWon;
  if (finish == 0x00) return kGoldWon;
  return kTie;
}

void TimeHeat(Derby& d, std::int16_t& mode) {
  Kit& k = d.kit;
  RaceData& race = d.race;
  race.GateClock.clear();
  race.FinishClock.clear();
  const bool capture = mode == 99;
  std::int16_t status = 1;

  for (;;) {
    // Not ready: report the faulty switches until the track is ready.
    for (;;) {
      status = 1;
      ReadSensors(d, status);
      if (EscPressed(k)) {
        mode = kStopped;
        return;
      }
      const int v = status & kSwitches;
      if (v == kReady) break;
      ShowStatus(k, NotReadyMessage(v), kBad);
    }
    ShowStatus(k, kReadyMessage, kGood);

    // Ready: wait for the gate. Nothing but the key check and the read happens
    // between two reads, so the opening is seen at once.
    int v = kReady;
    while (v == kReady) {
      if (EscPressed(k)) {
        mode = kStopped;
        return;
      }
      status = 1;
      ReadSensors(d, status);
      v = status & kSwitches;
    }
    if (v == kStart) break;
    ShowStatus(k, NotReadyMessage(v), kBad);
  }

  GateOpened(d);
  if (capture) race.GateClock = ClockText(d.track.HeatClock());
  ShowStatus(k, kStartedMessage, kGood);
  const std::int16_t outcome = CountHeat(d);
  if (capture) race.FinishClock = ClockText(d.track.HeatClock());
  mode = outcome;
}

void FormatHeatTime(const RaceData& race, std::string& timeText, std::string& speedText) {
  if (race.HeatNs < 0 || race.PassCount <= 0) {
    timeText = " .000";
    speedText = "     ";
    return;
  }
  // Nanoseconds to milliseconds, a half going to the even neighbour.
  std::int64_t ms = race.HeatNs / 1'000'000;
  const std::int64_t rest = race.HeatNs % 1'000'000;
  if (rest > 500'000 || (rest == 500'000 && ms % 2 != 0)) ++ms;
  if (ms < 100) ms = 100;
  if (ms > 99999) ms = 99999;
  timeText = FixedPoint(ms, 5, 3);

  std::int64_t speed = 6818182 / ms;
  if (speed < 0) speed = 0;
  if (speed > 9999) speed = 9999;
  speedText = FixedPoint(speed, 4, 1);
}

}  // namespace slop

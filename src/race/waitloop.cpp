// The wait loop of a timed race heat: the track test's sensor protocol with the race
// display kept up (WAIT while the track is not ready, GO! when the gate opens) and the
// heat abort menu on Esc instead of an immediate stop.
#include "race/heatrunner.h"
#include "race/racestatus.h"
#include "race/sensors.h"
#include "ui/bigtext.h"

namespace slop {

namespace {
constexpr std::int16_t kReady = 0x20, kGateOpen = 0x60, kSwitches = 0xE0;

std::int16_t ReadStatus(Derby& d) {
  std::int16_t port = 1;
  ReadSensors(d, port);
  return port;
}

// Takes one waiting key; only Esc counts, every other key is dropped.
bool EscTyped(Kit& k) { return PollKey(k) == "\x1b"; }
}  // namespace

void TimeRaceHeat(Derby& d, std::int16_t& outcome) {
  Kit& k = d.kit;
  for (;;) {
    // Not ready: the WAIT sign and the message of the switch combination on every pass.
    WaitSign(k);
    std::int16_t status = ReadStatus(d);
    if (EscTyped(k)) {
      outcome = 0;
      if (HeatAbortMenu(d)) {
        outcome = kStopped;
        return;
      }
      // Carry on with the reading taken before the menu.
    }
    if ((status & kSwitches) != kReady) {
      RaceStatus(k, d.data, NotReadyMessage(status & kSwitches), 79);
      continue;
    }
    RaceStatus(k, d.data, NotReadyMessage(kReady), 113);  // the message table's READY line
    DrawHeatScreen(d);
    // Ready: waiting for the gate, with nothing drawn between the reads.
    for (;;) {
      if (EscTyped(k) && HeatAbortMenu(d)) {
        outcome = kStopped;
        return;
      }
      status = ReadStatus(d);
      const int v = status & kSwitches;
      if (v == kGateOpen) {
        // The heat's time starts at this reading, before the sign is drawn.
        GateOpened(d);
        GoSign(k);
        outcome = CountHeat(d);
        return;
      }
      if (v != kReady) {
        RaceStatus(k, d.data, NotReadyMessage(v), 79);
        break;
      }
    }
  }
}

}  // namespace slop

// The wait loop of a timed race heat: the track test's sensor protocol with the race
// display kept up (WAIT while the track is not ready, GO! when the gate opens) and the
// heat abort menu on Esc instead of an immediate stop.
#include "race/waitloop.h"

#include "platform/priority.h"
#include "race/heatscreen.h"
#include "race/racemenus.h"
#include "race/racestatus.h"
#include "timing/sensors.h"
#include "ui/panels.h"

namespace slop {

namespace {
// Takes one waiting key; only Esc counts, every other key is dropped.
bool EscTyped(Kit& k) { return PollKey(k) == std::string(1, static_cast<char>(key::Esc)); }
}  // namespace

void TimeRaceHeat(Derby& d, std::int16_t& outcome) {
  Kit& k = d.kit;
  Clock& clock = d.track.HeatClock();
  d.track.PrepareHeat();
  for (;;) {
    // Not ready: the WAIT sign and the message of the switch combination on every pass.
    WaitSign(k);
    std::int64_t edgeLo = clock.MonotonicNs();
    std::int16_t status = 1;
    ReadSensors(d.track, status);
    if (EscTyped(k)) {
      outcome = 0;
      if (HeatAbortMenu(d)) {
        outcome = kStopped;
        return;
      }
      // Carry on with the reading taken before the menu, on a track made ready for
      // the heat again (the menu may have run test heats).
      d.track.PrepareHeat();
    }
    if ((status & sensor::Switches) != sensor::Ready) {
      RaceStatus(k, d.data, NotReadyText(d.track, status & sensor::Switches), attr::Error);
      continue;
    }
    RaceStatus(k, d.data, NotReadyMessage(sensor::Ready), attr::Good);  // the message table's READY line
    DrawHeatScreen(d);
    // Ready: waiting for the gate with nothing drawn between the reads, then counting,
    // at the raised priority; the menus in between wait at the ordinary one.
    RaisedPriority raised(*d.priority);
    GateWait wait;
    GateStamp gate;
    while ((wait = AwaitGate(d.track, k, edgeLo, status, gate)) == GateWait::Esc) {
      raised.Lower();
      if (HeatAbortMenu(d)) {
        outcome = kStopped;
        return;
      }
      d.track.PrepareHeat();
      raised.Raise();
    }
    if (wait == GateWait::NotReady) {
      raised.Lower();
      RaceStatus(k, d.data, NotReadyText(d.track, status & sensor::Switches), attr::Error);
      d.track.PrepareHeat();
      continue;
    }
    // The heat's time started at the gate reading, before the sign is drawn.
    GoSign(k);
    d.race.LastHeat = CountHeat(d.track, k, gate);
    outcome = d.race.LastHeat.outcome;
    raised.Lower();
    if (outcome != kStopped && outcome != kNoFinish) return;
    // A heat stopped with Esc or by the limit: the abort menu, and unless the race ends
    // the heat is run again from the start (nothing of it is kept).
    if (outcome == kNoFinish) RaceStatus(k, d.data, kNoFinishMessage, attr::Error);
    outcome = HeatAbortMenu(d) ? kStopped : 0;
    return;
  }
}

}  // namespace slop

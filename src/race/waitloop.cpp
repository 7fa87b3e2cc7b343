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

class RaceHeat final : public HeatLoopHooks {
 public:
  RaceHeat(Derby& d, std::int16_t& outcome) : d_(d), outcome_(outcome) {}
  // The WAIT sign on every pass of the wait for READY.
  void WaitingPass() override { WaitSign(d_.kit); }
  void Say(const std::string& text, int attr) override { RaceStatus(d_.kit, d_.data, text, attr); }
  // The heat screen, which removes the WAIT sign.
  void BecameReady() override { DrawHeatScreen(d_); }
  bool StopOnEsc() override {
    outcome_ = 0;
    ended_ = HeatAbortMenu(d_);
    return ended_;
  }
  // True once the race was ended from the abort menu.
  bool Ended() const { return ended_; }
  void GateOpened() override { GoSign(d_.kit); }

 private:
  Derby& d_;
  std::int16_t& outcome_;
  bool ended_ = false;
};

}  // namespace

HeatCount TimeRaceHeat(Derby& d, std::int16_t& outcome) {
  RaceHeat hooks(d, outcome);
  HeatCount heat = RunHeatLoop(d.track, d.kit, *d.priority, hooks, true);
  outcome = heat.outcome;
  if (hooks.Ended() || (outcome != kStopped && outcome != kNoFinish)) return heat;
  // A heat stopped with Esc or by the limit: the abort menu, and unless the race ends
  // the heat is run again from the start (nothing of it is kept).
  outcome = HeatAbortMenu(d) ? kStopped : 0;
  heat.outcome = outcome;
  return heat;
}

}  // namespace slop

// The menus that step into a heat: the heat abort menu, the results alteration menu,
// and the confirmation both ask before a race is ended.
#include "race/racemenus.h"

#include "race/heatscreen.h"
#include "tracktest/tracktest.h"

namespace slop {

namespace {

enum class HeatAbort : int { Esc = 0, ContinueRace = 1, TrackTest = 2, SwitchTracks = 3, EndRace = 4 };
constexpr const char* kHeatAbortChoices = "Continue Race|Track Test|Switch Tracks|End Race";

enum class Alter : int { Esc = 0, Continue = 1, Rerun = 2, SwitchResults = 3, EndRace = 4 };
constexpr const char* kAlterChoices = "Continue|Re-run heat|Switch results|End Race";

}  // namespace

bool ConfirmEndRace(Kit& k) {
  return AskMenu<NoYes>(k, "Are you sure you want to end the race?", kNoYes) == NoYes::Yes;
}

bool HeatAbortMenu(Derby& d) {
  Kit& k = d.kit;
  switch (AskMenu<HeatAbort>(k, "Heat Abort:", kHeatAbortChoices)) {
    case HeatAbort::TrackTest: TrackTest(d); return false;
    case HeatAbort::SwitchTracks: MenuDialog(k, "Feature not supported", "OK"); return false;
    case HeatAbort::EndRace: return ConfirmEndRace(k);
    default:  // "Continue Race", or Esc
      return false;
  }
}

Alteration ResultsAlterationMenu(Derby& d, std::int16_t& result) {
  Kit& k = d.kit;
  switch (AskMenu<Alter>(k, "Heat results alteration:", kAlterChoices)) {
    case Alter::Rerun: return Alteration::Rerun;
    case Alter::SwitchResults: result = result == kBlueWon ? kGoldWon : kBlueWon; break;
    case Alter::EndRace:
      if (ConfirmEndRace(k)) return Alteration::EndRace;
      break;
    default:  // "Continue", or Esc
      break;
  }
  DrawHeatScreen(d);
  return Alteration::ShowResult;
}

}  // namespace slop

// The menus that step into a heat: the heat abort menu, the results alteration menu,
// and the confirmation both ask before a race is ended.
#include "race/racemenus.h"

#include "race/heatscreen.h"
#include "tracktest/tracktest.h"

namespace slop {

bool ConfirmEndRace(Kit& k) { return MenuDialog(k, "Are you sure you want to end the race?", "No|Yes") == 2; }

bool HeatAbortMenu(Derby& d) {
  Kit& k = d.kit;
  switch (MenuDialog(k, "Heat Abort:", "Continue Race|Track Test|Switch Tracks|End Race")) {
    case 2:
      TrackTest(d);
      return false;
    case 3:
      MenuDialog(k, "Feature not supported", "OK");
      return false;
    case 4:
      return ConfirmEndRace(k);
    default:  // "Continue Race", or Esc
      return false;
  }
}

Alteration ResultsAlterationMenu(Derby& d, std::int16_t& result) {
  Kit& k = d.kit;
  switch (MenuDialog(k, "Heat results alteration:", "Continue|Re-run heat|Switch results|End Race")) {
    case 2:
      return Alteration::Rerun;
    case 3:
      result = result == kBlueWon ? kGoldWon : kBlueWon;
      break;
    case 4:
      if (ConfirmEndRace(k)) return Alteration::EndRace;
      break;
    default:  // "Continue", or Esc
      break;
  }
  DrawHeatScreen(d);
  return Alteration::ShowResult;
}

}  // namespace slop

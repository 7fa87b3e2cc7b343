#pragma once
// The menus that step into a heat: the heat abort menu, the results alteration menu,
// and the confirmation both ask before a race is ended.
#include <cstdint>

#include "derby/derby.h"

namespace slop {

// The menu of Esc while a heat waits for the track. True when the race is to end.
bool HeatAbortMenu(Derby& d);

// What the results alteration menu asks of the heat runner.
enum class Alteration {
  ShowResult,  // the heat screen is redrawn; show `result` (maybe switched) again
  Rerun,       // run the heat again on the same lanes
  EndRace,     // end the race without saving this heat
};
// The menu of Esc at the prompt after a decided heat; `result` is 1 or 2.
Alteration ResultsAlterationMenu(Derby& d, std::int16_t& result);

// "Are you sure you want to end the race?" True only for "Yes".
bool ConfirmEndRace(Kit& k);

}  // namespace slop

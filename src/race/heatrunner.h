#pragma once
// One heat of a race and the screens and menus around it. The bracket (RunRace) calls
// RunHeat for heat CurrentHeat of group CurrentGroup; the rest serve RunHeat.
#include <cstdint>

#include "derby/derby.h"

namespace slop {

// Runs the heat: settles a bye, chooses the lanes, offers a saved record of the same
// pairing, times or asks the winner, shows it and saves the record. On return the
// heat's Winner and Loser are set, or RaceMode is 0 because the operator ended the race.
void RunHeat(Derby& d);

// Removes the saved record of heat CurrentHeat of group CurrentGroup, as a bye does:
// for a rematch the bracket finds it does not need. When the disk refuses, the
// operator retries or ends the race (RaceMode 0).
void RemoveHeatRecord(Derby& d);

// The two-lane heat screen of the current heat (rows 1 to 24; the status line stays).
void DrawHeatScreen(Derby& d);

// Waits for the track with the WAIT and GO! signs and times the heat. `outcome` comes
// back 1 Blue won, 2 Gold won, 3 tie, 4 when the race was ended from the abort menu, or
// 0 when a heat stopped while it ran is to be run again. Returns the heat counted.
HeatCount TimeRaceHeat(Derby& d, std::int16_t& outcome);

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

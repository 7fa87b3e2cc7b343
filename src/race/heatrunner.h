#pragma once
// One heat of a race. The bracket (RunRace) calls RunHeat for heat CurrentHeat of group
// CurrentGroup; the heat screen, the wait loop and the race menus serve it.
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

}  // namespace slop

#pragma once
// Running a derby: the set-up review before it and the race itself.
#include "derby/derby.h"

namespace slop {

// Shows every group with its entrant count and asks to go ahead. Answers 1 when the
// race may start, 0 when a list is unfit for racing or the operator refused.
int ReviewRaceSetup(Derby& d);

// Seeds every group's bracket and runs the ten stages, the groups taking turns, up to
// the place pages. Needs RaceMode 1 (timed) or 2 (manual); returns early once the
// operator has ended the race (RaceMode 0).
void RunRace(Derby& d);

}  // namespace slop

#pragma once
// The race itself: the groups' brackets run heat by heat up to the place pages.
#include "derby/derby.h"

namespace slop {

// Seeds every group's bracket and runs the ten stages, the groups taking turns, up to
// the place pages. Needs RaceMode kTimedRace or kManualRace; returns early once the
// operator has ended the race (RaceMode kNoRace).
void RunRace(Derby& d);

}  // namespace slop

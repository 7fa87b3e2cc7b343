#pragma once
// The race itself: the groups' brackets run heat by heat up to the place pages.
#include "derby/derby.h"

namespace slop {

// Seeds every group's bracket and runs the ten stages, the groups taking turns, up to
// the place pages. Needs RaceMode 1 (timed) or 2 (manual); returns early once the
// operator has ended the race (RaceMode 0).
void RunRace(Derby& d);

}  // namespace slop

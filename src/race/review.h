#pragma once
// The set-up review before a race.
#include "derby/derby.h"

namespace slop {

// Shows every group with its entrant count and asks to go ahead. Answers 1 when the
// race may start, 0 when a list is unfit for racing or the operator refused.
int ReviewRaceSetup(Derby& d);

}  // namespace slop

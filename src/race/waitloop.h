#pragma once
// The wait loop of a timed race heat.
#include <cstdint>

#include "derby/derby.h"

namespace slop {

// Waits for the track with the WAIT and GO! signs and times the heat. `outcome` comes
// back 1 Blue won, 2 Gold won, 3 tie, 4 when the race was ended from the abort menu, or
// 0 when a heat stopped while it ran is to be run again. Returns the heat counted.
HeatCount TimeRaceHeat(Derby& d, std::int16_t& outcome);

}  // namespace slop

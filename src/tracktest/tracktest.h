#pragma once
// The track test mode: heats without a race, with a short run history per lane and
// the average times, and the calibration heat that sets the timing factor.
#include <array>
#include <string>

#include "derby/derby.h"

namespace slop {

void TrackTest(Derby& d);

// Times a calibration heat against the time of day and, when it ran long enough,
// sets and stores the timing factor. Part of the track test.
void CalibrationHeat(Derby& d);

}  // namespace slop

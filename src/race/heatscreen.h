#pragma once
// The two-lane heat screen.
#include "derby/derby.h"

namespace slop {

// The two-lane heat screen of the current heat (rows 1 to 24; the status line stays).
void DrawHeatScreen(Derby& d);

}  // namespace slop

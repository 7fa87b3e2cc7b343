#pragma once
#include "ui/kit.h"

namespace slop {

// The title page; `simulatedTrack` adds a notice that no real sensors are read.
void TitleScreen(Kit& k, bool simulatedTrack);

}  // namespace slop

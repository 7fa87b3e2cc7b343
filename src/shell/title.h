#pragma once
#include <string>

#include "ui/kit.h"

namespace slop {

// The title page; `simulatedTrack` adds a notice that no real sensors are read, and a
// `trackNotice` (a real track's own line: which lines, how heats are timed) takes that
// place on a real track.
void TitleScreen(Kit& k, bool simulatedTrack, const std::string& trackNotice = {});

}  // namespace slop

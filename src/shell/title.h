#pragma once
#include <string>

#include "ui/kit.h"

namespace slop {

// The title page; `simulatedTrack` adds a notice that no real sensors are read, and a
// `trackNotice` (a real track's own line: which lines, how heats are timed; the script
// track's file) takes that place.
void TitleScreen(Kit& k, bool simulatedTrack, const std::string& trackNotice = {});

// The title page's line for the script track in `file` (UTF-8 as typed): "Script track
// FILE - no track sensors are read", a long path cut at its start.
std::string ScriptTrackNotice(const std::string& file);

}  // namespace slop

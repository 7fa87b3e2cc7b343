#pragma once
// Start-up and the main menu loop on an already opened screen.
#include <string>

#include "derby/derby.h"

namespace slop {

enum class ProgramEnd {
  Exit,
  InvalidPath,
  NoDirectory,     // the data directory could not be created
  DirectoryInUse,  // another copy holds the data directory (or it cannot be locked)
  LockLost,        // the lock was sidestepped while the program ran
};

struct StartupSettings {
  bool simulatedTrack = false;
  std::string trackNotice;  // a real track's line for the title page
  std::uint64_t seed = 0;   // for the lane coin flips
};

// Runs from the title page to the confirmed Exit. `d.data.DataDir` is already set.
// For an end other than Exit, `endMessage` (when given) receives the line to show once
// the terminal is given back.
ProgramEnd RunProgram(Derby& d, const StartupSettings& settings, std::string* endMessage = nullptr);

}  // namespace slop

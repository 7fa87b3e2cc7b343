#pragma once
// The results file: every group's entrants, every saved heat, the places, and how each
// lane did. It is made from the name lists and the heat record files on disk, so it
// lists heats saved in earlier runs too. It lies beside the data directory
// (DERBY -> DERBY.txt) and is written anew each time.
#include <string>

#include "derby/derby.h"
#include "race/heatrecord.h"
#include "shell/lanesummary.h"

namespace slop {

// DataDir + ".txt".
std::string ResultsFilePath(const DerbyData& d);

// Writes the results file, showing its progress on the status line, and leaves
// CurrentGroup and CurrentHeat at the last group and heat it looked at. On failure
// answers false with the print error number in `errorNumber`; the results file from
// before is then left as it was.
bool WriteResultsFile(Derby& d, int& errorNumber);
// The same for a caller without an error trap of its own: a failure is shown as the
// print error dialog.
bool WriteResultsFile(Derby& d);

}  // namespace slop

#pragma once
// The results file: every group's entrants, every saved heat, the places, and how each
// lane did. It is made from the name lists and the heat record files on disk, so it
// lists heats saved in earlier runs too. It lies beside the data directory
// (DERBY -> DERBY.txt) and is written anew each time.
#include <array>
#include <string>
#include <vector>

#include "derby/derby.h"
#include "model/heatrecord.h"
#include "model/lanesummary.h"

namespace slop {

// One group's heats as the results file lists them: saved[n] when heat n's record was
// found, its contents in records[n].
struct SavedHeats {
  std::array<HeatRecord, kHeats + 1> records{};
  std::array<bool, kHeats + 1> saved{};
};

// The results file's lines, each ended with CR LF: the entrants of every group, the
// saved heats of each (heats[g] for group g) with its places, and how each lane did.
std::string ResultsText(const DerbyData& data, const std::vector<SavedHeats>& heats);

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

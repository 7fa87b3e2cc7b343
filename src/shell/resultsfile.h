#pragma once
// The results file: every group's entrants, every saved heat, the places, and how each
// lane did. It is made from the name lists and the heat record files on disk, so it
// lists heats saved in earlier runs too. It lies beside the data directory
// (DERBY -> DERBY.txt) and is written anew each time.
#include <string>

#include "race/derby.h"
#include "race/heatrecord.h"

namespace slop {

// DataDir + ".txt".
std::string ResultsFilePath(const DerbyData& d);

// 'B' when the winner is the Blue-lane name, 'G' when it is the Gold-lane name (also
// when both lanes carry that name), '-' when it is neither.
char WinningLane(const HeatRecord& record);

// The bracketed code of a heat line: "[07:B:2.345]".
std::string HeatCode(int heat, const HeatRecord& record);

// The number a time text starts with (blanks before it skipped); 0 for an empty or
// non-numeric text.
double TimeValue(const std::string& timeText);

// An average in the six characters of the summary (" 2.345", "12.500"), from a 32-bit
// sum of seconds and the count it holds.
std::string AverageText(float timeSum, int count);

// Writes the results file, showing its progress on the status line, and leaves
// CurrentGroup and CurrentHeat at the last group and heat it looked at. On failure
// answers false with the print error number in `errorNumber`; the results file from
// before is then left as it was.
bool WriteResultsFile(Derby& d, int& errorNumber);
// The same for a caller without an error trap of its own: a failure is shown as the
// print error dialog.
bool WriteResultsFile(Derby& d);

}  // namespace slop

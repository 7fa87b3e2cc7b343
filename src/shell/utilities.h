#pragma once
// The "Utilities" menu: a manual race, the track test and calibration, and deleting
// the saved heat records so that a new derby starts from a clean data directory.
#include <string>

#include "derby/derby.h"

namespace slop {

void UtilitiesMenu(Derby& d);

// Asks first, then removes the heat record files of the data directory. Silent when
// there was nothing to remove; a file that could not be removed is reported.
void DeleteSavedHeats(Derby& d);

// True for a name whose extension (after its last dot, the dot not leading the name)
// begins with "#": the names heat record files carry ("CUBS____.#05").
bool IsHeatRecordName(const std::string& name);

// Removes the heat record files directly inside `dir`: regular files, and links as
// links (never what they point to); directories and everything else stay. Answers ""
// or, when something could not be removed, a message for the operator.
std::string DeleteHeatRecords(const std::string& dir);

// A dialog title naming the data directory: head + the directory (in the screen's code
// page) + tail, the directory cut at its front ("...") when the whole would not leave
// the dialog its frame.
std::string TitleWithDataDir(const std::string& head, const std::string& dir, const std::string& tail);

}  // namespace slop

#pragma once
// The race's side of the live state file: each call records what the operator's
// screen now shows and replaces the file. The file is a courtesy to the live board, so
// a write that fails is let go: the race never waits on it, asks about it or loses a
// heat over it. None of these is called inside the wait for the gate or the counting
// loop.
#include <cstdint>
#include <string>

#include "derby/derby.h"

namespace slop {

// A race begins: this process is the writer, nothing is shown or announced yet.
void ReportRaceStart(Derby& d);
// The current heat's screen is up with its lanes, waiting for the track (or for the
// operator to name the winner of a manual heat).
void ReportAtGate(Derby& d, const HeatSlot& slot, bool rerun);
// The operator is asked about a saved record of the current heat's pairing.
void ReportSavedRecord(Derby& d, const HeatSlot& slot);
// The current heat's result (kBlueWon, kGoldWon or kTie) is shown with its texts and
// the note that warns of an unusual time (empty for none).
void ReportResult(Derby& d, const HeatSlot& slot, std::int16_t result, const std::string& time,
                  const std::string& speed, bool rerun, const std::string& note = "");
// The place page of `place` (1, 2, 3) of group `g` is shown for `entrant`.
void ReportPlace(Derby& d, int g, int place, std::int16_t entrant);
// The race is over or was ended.
void ReportRaceEnded(Derby& d);

}  // namespace slop

#pragma once
// The race's side of the live state file: each report records what the operator's
// screen now shows and replaces the file. The file is a courtesy to the live board, so
// a write that fails is let go: the race never waits on it, asks about it or loses a
// heat over it. None of these is called inside the wait for the gate or the counting
// loop.
#include <cstdint>
#include <string>

#include "model/derbydata.h"
#include "model/livestate.h"
#include "model/racedata.h"
#include "model/timetext.h"

namespace slop {

// Publishes into the live state file of the data directory of `data`, naming the
// entrants and the current heat from `data`. The state it keeps between reports is
// `state`, which outlives the reporter: the race and each of its heats report through
// reporters of their own over the same state.
class LiveReport {
 public:
  LiveReport(const DerbyData& data, LiveState& state) : data_(data), state_(state) {}

  // A race begins: this process is the writer, nothing is shown or announced yet.
  void RaceStart();
  // The current heat's screen is up with its lanes, waiting for the track (or for the
  // operator to name the winner of a manual heat).
  void AtGate(const HeatSlot& slot, bool rerun);
  // The operator is asked about a saved record of the current heat's pairing.
  void SavedRecord(const HeatSlot& slot);
  // The current heat's result (kBlueWon, kGoldWon or kTie) is shown with its time,
  // speed and, for a winner, the note that warns of an unusual time.
  void Result(const HeatSlot& slot, std::int16_t result, const HeatTexts& texts, bool rerun);
  // The place page of `place` (1, 2, 3) of group `g` is shown for `entrant`.
  void Place(int g, int place, std::int16_t entrant);
  // The race is over or was ended.
  void RaceEnded();

 private:
  std::string NameOf(int g, std::int16_t entrant) const;
  void TakeHeat(LiveShows shows);
  void Publish();

  const DerbyData& data_;
  LiveState& state_;
};

}  // namespace slop

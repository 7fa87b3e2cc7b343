#pragma once
// The track sensors: reading the switches, the waits before a heat, the counting
// loop that times it, and the heat time as the screens show it.
#include <cstdint>
#include <string>

#include "race/derby.h"
#include "race/racedata.h"

namespace slop {

// One read of the track's switches into `port` (the status byte in the firmware's
// sense).
void ReadSensors(Derby& d, std::int16_t& port);

// Waits for the track to be ready, for the operator's go and for the gate to open,
// then counts the heat. `mode` in: the heat mode (99 = calibration clocks); out: a
// HeatOutcome (kStopped when the operator gave up with Esc).
void TimeHeat(Derby& d, std::int16_t& mode);

// Call the moment the gate opening is seen, before anything is drawn: the heat's time
// runs from this reading of the heat clock. Sets PassCount to 0.
void GateOpened(Derby& d);

// The counting loop, entered right after the gate opening was seen (and GateOpened
// called; without it the heat is timed from the entry). It shows the frame drawn so
// far (the gate-open message or sign), then runs one read, one
// increment and one compare per pass until a finish sensor trips. Sets
// RaceData::PassCount and RaceData::HeatNs and returns kBlueWon, kGoldWon or kTie.
std::int16_t CountHeat(Derby& d);

// The last heat's time "SS.mmm" and speed for the screens; a manual race (no heat
// timed) gives " .000" and a blank speed.
void FormatHeatTime(const RaceData& race, std::string& timeText, std::string& speedText);

// The status line text for a not-ready track, by the status byte masked to the
// three switch bits.
const char* NotReadyMessage(int maskedStatus);

}  // namespace slop

#pragma once
// The track's three switches as the status byte the firmware's printer-status service
// would give, and the backends that read them.
#include <cstdint>
#include <memory>
#include <string>

namespace slop {

// The switches' bits of the status byte, and the readings of all three that the waits
// and the counting loop look for. The other bits mean nothing to the track.
namespace sensor {
constexpr std::uint8_t BlueFinish = 0x80;  // 1: a car has tripped the Blue finish
constexpr std::uint8_t Gate = 0x40;        // 1: the starting gate is open
constexpr std::uint8_t GoldFinish = 0x20;  // 0: a car has tripped the Gold finish
constexpr std::uint8_t Switches = BlueFinish | Gate | GoldFinish;
constexpr std::uint8_t Finishes = BlueFinish | GoldFinish;

constexpr std::uint8_t Ready = GoldFinish;              // gate closed, both finishes clear
constexpr std::uint8_t Started = Gate | GoldFinish;     // gate open, both finishes clear
constexpr std::uint8_t BlueWon = Started | BlueFinish;  // gate open, Blue tripped
constexpr std::uint8_t GoldWon = Gate;                  // gate open, Gold tripped
constexpr std::uint8_t BothWon = Gate | BlueFinish;     // gate open, both tripped
constexpr std::uint8_t NoPower = BlueFinish | Gate;     // what a dead interface reads as
}  // namespace sensor

class Clock;

// Descriptors that end the ready wait's pause besides the track's own: the keyboard's
// (a typed key, a signal the terminal must answer).
struct KeyWake {
  int fds[4] = {-1, -1, -1, -1};
  int count = 0;
};

// How exactly a heat was timed: the span from the gate opening to the first finish and
// the error bound of that span (the true span lies within ns +- boundNs).
struct HeatTiming {
  std::int64_t ns = -1;
  std::int64_t boundNs = 0;
};

class Track {
 public:
  virtual ~Track() = default;
  // One read of the sensor status byte.
  virtual std::uint8_t ReadStatus() = 0;
  // The clock that times heats on this track (virtual for the script track).
  virtual Clock& HeatClock() = 0;
  // True for the built-in and scripted tracks, which the title page announces.
  virtual bool Simulated() const = 0;

  // Called before each heat's wait for the track: a timer backend clears what it has
  // received and resets the timer for the next heat.
  virtual void PrepareHeat() {}
  // A backend that knows when its edges happened (kernel edge events, a timer, the
  // virtual clock) gives the heat it has just seen end and answers true; a polled
  // backend answers false and the counting loop's clock readings time the heat.
  virtual bool MeasuredHeat(HeatTiming& /*timing*/) { return false; }
  // Called when a heat that is running is stopped (by the operator or the time limit)
  // before any finish was seen: a timer backend forces its end.
  virtual void StopHeat() {}
  // A fault that the switch status cannot express (a timer that stopped answering),
  // for the status line while the track is not ready; null when there is none.
  virtual const char* Trouble() { return nullptr; }

  // The ready wait's pause between two reads that saw the gate closed. A track that
  // knows its edges blocks on its device (or its virtual time) together with `keys`
  // until something may have changed, for at most `limitNs` of the heat clock; a polled
  // one sleeps its steady step. Answers false when it did not pause (the wait then
  // reads again at once, as it does by default).
  virtual bool PauseForGate(const KeyWake& /*keys*/, std::int64_t /*limitNs*/) { return false; }
  // After the read that saw the gate open: the opening's time on the heat clock and its
  // bound, from the track's own edge (an event's timestamp, the virtual time), when it
  // has one; false leaves the gate to the wait's clock readings.
  virtual bool GateEdge(std::int64_t& /*ns*/, std::int64_t& /*boundNs*/) { return false; }
  // True when no finish can pass unseen between two reads (the edges are queued, or a
  // finish holds until it is read): such a track has no blind interval.
  virtual bool HoldsFinishes() const { return false; }
};

}  // namespace slop

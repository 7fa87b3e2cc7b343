#pragma once
// The track's three switches as the status byte the firmware's printer-status service
// would give: bit 7 Blue finish (1 tripped), bit 6 gate (1 open), bit 5 Gold finish
// (0 tripped).
#include <cstdint>
#include <memory>
#include <string>

namespace slop {

class Clock;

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
};

}  // namespace slop

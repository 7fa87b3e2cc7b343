#pragma once
// The track's three switches as the status byte the firmware's printer-status service
// would give: bit 7 Blue finish (1 tripped), bit 6 gate (1 open), bit 5 Gold finish
// (0 tripped).
#include <cstdint>
#include <memory>
#include <string>

namespace slop {

class Clock;

class Track {
 public:
  virtual ~Track() = default;
  // One read of the sensor status byte.
  virtual std::uint8_t ReadStatus() = 0;
  // The clock that times heats on this track (virtual for the script track).
  virtual Clock& HeatClock() = 0;
  // True for the built-in and scripted tracks, which the title page announces.
  virtual bool Simulated() const = 0;
};

}  // namespace slop

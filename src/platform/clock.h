#pragma once
// Clocks: the monotonic heat clock and the time of day. The script track replaces
// both with its virtual time.
#include <cstdint>

namespace slop {

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time in nanoseconds from an arbitrary origin.
  virtual std::int64_t MonotonicNs() = 0;
  // Time of day in seconds since midnight, with fractions.
  virtual double SecondsSinceMidnight() = 0;
  // Waits for `ns` nanoseconds of this clock's time (sleeping, not spinning).
  virtual void SleepNs(std::int64_t ns) = 0;
};

// The system clocks.
class SystemClock final : public Clock {
 public:
  std::int64_t MonotonicNs() override;
  double SecondsSinceMidnight() override;
  void SleepNs(std::int64_t ns) override;
};

}  // namespace slop

#pragma once
// A script track watched from outside: the reads it was asked for, and a call on each
// read that finds the script used up, where a test or a picture presses Esc instead of letting the
// program wait at the start line for ever.
#include <cstdint>
#include <functional>

#include "platform/track/tracks.h"

namespace slop::doubles {

class ScriptWatch final : public Track {
 public:
  explicit ScriptWatch(ScriptTrack& inner) : inner_(inner) {}
  std::uint8_t ReadStatus() override {
    ++reads;
    const bool idle = inner_.Waiting();
    const std::uint8_t status = inner_.ReadStatus();
    // After the read, as the script's clock has moved on: the call sees the time the
    // read answers at.
    if (idle && onIdle) onIdle();
    return status;
  }
  Clock& HeatClock() override { return inner_.HeatClock(); }
  bool Simulated() const override { return inner_.Simulated(); }
  bool MeasuredHeat(HeatTiming& timing) override { return inner_.MeasuredHeat(timing); }
  void PrepareHeat() override { inner_.PrepareHeat(); }
  void StopHeat() override { inner_.StopHeat(); }
  const char* Trouble() override { return inner_.Trouble(); }

  ScriptTrack& script() { return inner_; }
  std::int64_t reads = 0;
  std::function<void()> onIdle;

 private:
  ScriptTrack& inner_;
};

}  // namespace slop::doubles

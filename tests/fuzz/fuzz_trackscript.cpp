// The track script reader: any text is either refused with a line number or read, and
// a script that was read plays on the script track without fault.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzzkit.h"
#include "platform/track/tracks.h"

using slop::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<slop::ScriptStep> steps;
  std::string error;
  if (!slop::ParseTrackScript(text, steps, error)) {
    Check(error.rfind("line ", 0) == 0, "refusal without a line number");
    return 0;
  }
  slop::ScriptTrack track(steps, 12 * 3600.0);
  std::int64_t last = track.clock().MonotonicNs();
  for (int i = 0; i < 20000 && !track.UsedUp(); ++i) {
    track.ReadStatus();
    const std::int64_t now = track.clock().MonotonicNs();
    Check(now > last, "virtual time did not move on a read");
    last = now;
    const double day = track.clock().SecondsSinceMidnight();
    Check(day >= 0 && day < 86400.0, "time of day out of range");
  }
  return 0;
}

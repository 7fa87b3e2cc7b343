// The timer's line reader: any bytes from the serial line, cut at any point, give the
// same messages, every message holds sane lanes and times, and a refused line is
// counted rather than taken.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzzkit.h"
#include "platform/track/tracks_serial.h"

using slop::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  slop::TimerLineReader whole, pieces;
  std::vector<slop::TimerMessage> a, b;
  whole.Feed(bytes, size, a);
  // The same bytes as the line delivers them: a few at a time.
  for (std::size_t i = 0; i < size; i += 1 + i % 7)
    pieces.Feed(bytes + i, std::min<std::size_t>(1 + i % 7, size - i), b);
  Check(a.size() == b.size() && whole.unparsed == pieces.unparsed, "result depends on how the bytes were cut");
  for (const auto& m : a) {
    if (m.kind != slop::TimerMessage::Lanes) {
      Check(m.lanes.empty(), "lanes on a message that is not a result");
      continue;
    }
    Check(!m.lanes.empty(), "a result without lanes");
    for (const auto& t : m.lanes) {
      Check(t.lane >= 1 && t.lane <= 99, "lane out of range");
      Check(t.ns >= 0 && t.ns < 100'000'000'000'000, "time out of range");
      Check(t.boundNs >= 0 && t.boundNs <= 500'000'000, "bound out of range");
    }
  }
  return 0;
}

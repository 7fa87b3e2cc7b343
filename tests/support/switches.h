#pragma once
// The track's switches as the tests set them: the states sensor:: names, and the three
// with the gate closed and a finish tripped that only a test makes on purpose (the
// counting loop looks at the finish switches alone, so these are how it sees a heat
// end: sensor::BlueWon & sensor::Finishes and so on).
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/track/track.h"

namespace slop::test::switches {

constexpr std::uint8_t BlueTripped = sensor::BlueWon & sensor::Finishes;  // a car at Blue
constexpr std::uint8_t GoldTripped = sensor::GoldWon & sensor::Finishes;  // a car at Gold
constexpr std::uint8_t BothTripped = sensor::BothWon & sensor::Finishes;  // cars at both
// The bits of the status byte that are no switch: the tests fill them with noise.
constexpr std::uint8_t Unused = static_cast<std::uint8_t>(~sensor::Switches);

// The script track's line "status 0xHH READS": the switches at `bits` for `reads` reads.
inline std::string Status(int bits, int reads) {
  char line[32];
  std::snprintf(line, sizeof line, "status 0x%02X %d\n", bits & 0xFF, reads);
  return line;
}

}  // namespace slop::test::switches

// The live state file as the board reads it: any bytes are refused or give a state
// without fault, and a state read is written and read back as the same file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzzkit.h"
#include "model/livestate.h"

using slop::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const auto state = slop::ParseLiveState(bytes);
  if (!state) return 0;
  Check(state->group >= 0 && state->group <= 25 && state->heat >= 0 && state->heat <= 50, "group or heat out of range");
  Check(state->place >= 0 && state->place <= 3, "place out of range");
  for (const auto& [g, p] : state->announced)
    Check(g >= 1 && g <= 25 && p >= 1 && p <= 3, "announced place out of range");
  const std::string written = slop::FormatLiveState(*state);
  const auto back = slop::ParseLiveState(written);
  Check(back.has_value(), "a state read could not be read once written");
  Check(slop::FormatLiveState(*back) == written, "a state written and read changed");
  return 0;
}

// The track script reader: any text is either refused with a line number or read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/tracks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<slop::ScriptStep> steps;
  std::string error;
  if (!slop::ParseTrackScript(text, steps, error) && error.empty()) __builtin_trap();
  return 0;
}

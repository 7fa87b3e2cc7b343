// The configuration file reader: any bytes give a usable timing factor, and the factor
// read, once saved, reads back as the same value.
#include <cstddef>
#include <cstdint>
#include <limits>

#include "fuzz/fuzzkit.h"
#include "tracktest/config.h"

using slop::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static slop::fuzz::Rig rig;
  const std::string contents(reinterpret_cast<const char*>(data), size);
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();

  const std::int64_t parsed = slop::ParseTimingFactor(contents);
  Check(parsed >= -kMax && parsed <= kMax, "parsed factor beyond 32 bits");

  slop::Derby d(rig.kit, rig.track, rig.printer, rig.rng);
  d.configPath = slop::fuzz::ScratchDir() + "/slopster.cfg";
  slop::fuzz::PutFile(d.configPath, data, size);
  const int asked = rig.keys.reads;
  slop::LoadTimingFactor(d);
  const std::int64_t factor = d.race.TimingFactor;
  Check(factor >= 1 && factor <= kMax, "loaded factor not usable");
  Check((rig.keys.reads != asked) == (size == 0), "timing message for a file that is not empty");
  if (parsed >= 1) Check(factor == parsed, "loaded factor differs from the parsed one");

  Check(slop::SaveTimingFactor(d, factor), "factor not saved");
  d.race.TimingFactor = 0;
  slop::LoadTimingFactor(d);
  Check(d.race.TimingFactor == factor, "saved factor read back differently");
  return 0;
}

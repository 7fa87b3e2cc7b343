#pragma once
// A derby on inert services for the benchmarks: nothing is shown, no key is ever
// pressed, nothing is heard or printed.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "derby/derby.h"
#include "doubles/doubles.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "platform/speaker.h"
#include "ui/kit.h"

namespace slop::bench {

struct BenchKit {
  explicit BenchKit(Track& track) : d(kit, track, printer, rng) {
    keys.onExhausted = [] {
      std::fprintf(stderr, "the benchmark was asked for a key\n");
      std::exit(2);
    };
  }
  doubles::NullDisplay display;
  doubles::ScriptedKeys keys;  // never typed on
  SystemClock clock;
  SilentSpeaker speaker;
  Kit kit{display, keys, clock, speaker};
  doubles::NullPrinter printer;
  Random rng;
  Derby d;
};

// "--name value" as a number, or the default.
inline double Option(int argc, char** argv, const std::string& name, double fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (name == argv[i]) return std::atof(argv[i + 1]);
  return fallback;
}

}  // namespace slop::bench

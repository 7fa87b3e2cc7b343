#pragma once
// A derby on inert services for the benchmarks: nothing is shown, no key is ever
// pressed, nothing is heard or printed.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/clock.h"
#include "platform/io.h"
#include "platform/printer.h"
#include "platform/random.h"
#include "platform/speaker.h"
#include "race/derby.h"
#include "ui/kit.h"

namespace slop::bench {

class NoDisplay final : public Display {
 public:
  void Present(const ScreenModel&, bool) override {}
  void Bell() override {}
};

class NoKeys final : public KeyInput {
 public:
  bool KeyReady() override { return false; }
  KeyCode ReadKey() override {
    std::fprintf(stderr, "the benchmark was asked for a key\n");
    std::exit(2);
  }
  void Flush() override {}
};

class NoSpeaker final : public Speaker {
 public:
  bool Play(const std::vector<Note>&) override { return true; }
};

class NoPrinter final : public Printer {
 public:
  int Open() override { return 0; }
  int Write(const std::string&) override { return 0; }
  int Close() override { return 0; }
};

struct BenchKit {
  explicit BenchKit(Track& track) : d(kit, track, printer, rng) {}
  NoDisplay display;
  NoKeys keys;
  SystemClock clock;
  NoSpeaker speaker;
  Kit kit{display, keys, clock, speaker};
  NoPrinter printer;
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

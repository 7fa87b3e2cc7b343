#pragma once
// Everything one derby run works on: the kit, the tables, the race state and the
// services of the track, the printer and the random generator. Made once at start.
#include <string>

#include "model/derbydata.h"
#include "model/racedata.h"
#include "platform/clock.h"
#include "platform/printer.h"
#include "platform/priority.h"
#include "platform/random.h"
#include "platform/track/track.h"
#include "ui/kit.h"

namespace slop {

struct Derby {
  Derby(Kit& k, Track& t, Printer& p, Random& r) : kit(k), track(t), printer(p), rng(r) {}
  Kit& kit;
  DerbyData data;
  RaceData race;
  Track& track;
  Printer& printer;
  Random& rng;
  // The timing loops' priority (a test puts a double here).
  Priority* priority = &TimingPriority();
  // Every heat whose pairing meets its saved record takes it without asking.
  bool useSavedHeats = false;
  // Where the configuration file lives (the current directory unless a test says).
  std::string configPath = "slopster.cfg";
};

}  // namespace slop

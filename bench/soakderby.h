#pragma once
// The soak's derby written into a data directory, as the race saves it, for the
// benchmarks of the live board: 25 groups of 16 entrants raced to the end.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "model/bracketmodel.h"
#include "model/derbydata.h"
#include "model/heatrecord.h"
#include "model/namelist.h"
#include "platform/files/files.h"

namespace slop::bench {

// Every heat raced, both lanes winning in turn; the records saved, or -1.
inline int WriteSoakDerby(const std::string& dir) {
  using namespace slop;
  DerbyData d;
  d.DataDir = dir;
  ::mkdir(dir.c_str(), 0777);
  static const char* kWords[] = {"CUBS", "WOLF", "BEAR", "WEBELO", "TIGER", "LION", "SCOUT", "EAGLE"};
  for (int g = 1; g <= 25; ++g) {
    d.GroupName(g) = MakeField(std::string(kWords[(g - 1) % 8]) + "-" + std::to_string(g));
    for (int c = 1; c <= 16; ++c) {
      d.NameLine(g, c, 1) = MakeField(CentreLine("CAR" + std::to_string(c)));
      d.NameLine(g, c, 2) = MakeField(CentreLine("G" + std::to_string(g)));
    }
  }
  CountGroups(d);
  if (ReplaceFile(NameListPath(d), NameListContents(d)) != 0) return -1;
  BracketModel model = BracketModel::FromData(d);
  int saved = 0;
  while (model.Next()) {
    if (model.SettleNextBye()) continue;
    const HeatRef r = *model.Next();
    HeatSlot s = model.Slot(r.group, r.heat);
    const bool blue = (saved * 7) % 3 != 0;
    s.Winner = blue ? s.Blue : s.Gold;
    s.Loser = blue ? s.Gold : s.Blue;
    const int ms = 2100 + (saved * 37) % 1900;
    char time[16], speed[16];
    std::snprintf(time, sizeof time, "%2d.%03d", ms / 1000, ms % 1000);
    std::snprintf(speed, sizeof speed, "%.1f", 700000.0 / ms);
    const HeatRecord rec{{FullName(d, r.group, s.Blue), FullName(d, r.group, s.Gold), FullName(d, r.group, s.Winner),
                          FullName(d, r.group, s.Loser), time, speed}};
    if (SaveHeatRecord(HeatRecordPath(d, r.group, r.heat), rec) != 0) return -1;
    model.Decide(s);
    ++saved;
  }
  return saved;
}

}  // namespace slop::bench

#pragma once
// The derby of a full hall for the board's tests: 25 groups of 1 to 16 entrants (every
// count at least once) with ordinary names of up to 26 characters, some with the PC's
// accented capitals, and its heats saved as the race saves them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "derbyondisk.h"
#include "model/bracketmodel.h"
#include "model/heatrecord.h"

namespace slop::test {

class HallDerby {
 public:
  static constexpr int kGroups = 25;
  // 1 to 16 and back down to 8, or 16 in every group when `full`.
  int EntrantsOf(int group) const { return full ? 16 : group <= 16 ? group : 33 - group; }

  // Writes the name list into `dataDir`.
  void Write(const std::string& dataDir) {
    // The code page has capitals for some accented letters only (\x90 is E-acute,
    // \x9A U-umlaut, \x99 O-umlaut, \xA5 N-tilde).
    static const char* const kFirst[] = {"JOS\x90", "EMMA", "JEAN-LUC", "MARY-ANN", "REN\x90",  "BJ\x99RN", "ZOE",
                                         "AMY",     "INES", "CHLO\x90", "TOM",      "BEATRICE", "KAI",      "LIAM"};
    static const char* const kMiddle[] = {"", "ANNE", "", "BETHANY", "", "PAUL", "", "MARIE-JO"};
    static const char* const kLast[] = {"WU",       "JOHNSON",  "M\x9ALLER", "OSULLIVA", "PE\xA5\x41", "SMITH",
                                        "FONTAINE", "NAKAMURA", "BRENNAN",   "KOWALSKI", "PETERSEN",   "O'HARA"};
    d.DataDir = dataDir;
    ::mkdir(d.DataDir.c_str(), 0777);
    int n = 0;
    for (int g = 1; g <= kGroups; ++g) {
      char name[16];
      std::snprintf(name, sizeof name, g % 3 == 0 ? "DEN %d" : g % 3 == 1 ? "CUBS%d" : "WOLF %d", g);
      d.GroupName(g) = MakeField(name);
      for (int e = 1; e <= EntrantsOf(g); ++e, ++n) {
        d.NameLine(g, e, 1) = MakeField(kFirst[n % 14]);
        d.NameLine(g, e, 2) = MakeField(kMiddle[n % 8]);
        d.NameLine(g, e, 3) = MakeField(kLast[(n / 14 + n) % 12]);
      }
    }
    ASSERT_NO_FATAL_FAILURE(SaveLists(d));
    model = BracketModel::FromData(d);
  }

  using Heat = ScriptedHeat;
  bool NextHeat(Heat& h) { return NextScriptedHeat(model, d, raced, h); }
  // Saves the next `count` heats as the race does; the number saved.
  int Race(int count) {
    Heat h;
    int n = 0;
    for (; n < count && NextHeat(h); ++n) {
      EXPECT_EQ(SaveHeatRecord(HeatRecordPath(d, h.ref.group, h.ref.heat), h.record), 0);
      model.Decide(h.slot);
      ++raced;
    }
    return n;
  }

  bool full = false;
  DerbyData d;
  BracketModel model{std::vector<BracketModel::Entrants>{}};
  int raced = 0;
};

}  // namespace slop::test

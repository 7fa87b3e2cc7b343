#pragma once
// A derby's name list on disk for the board's tests, written as the program writes it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "model/bracketmodel.h"
#include "model/derbydata.h"
#include "model/heatrecord.h"
#include "model/namelist.h"
#include "platform/files/files.h"

namespace slop::test {

// A group's name and its entrants' first name lines (in the lists' code page).
using GroupList = std::pair<std::string, std::vector<std::string>>;

// Writes `d`'s name list as it now stands (after a test changed a name, say).
inline void SaveLists(DerbyData& d) {
  CountGroups(d);
  ASSERT_EQ(ReplaceFile(NameListPath(d), NameListContents(d)), 0);
}

// Makes the data directory `dataDir` with the name list of `groups`; `d` holds it.
inline void WriteGroups(DerbyData& d, const std::string& dataDir, const std::vector<GroupList>& groups) {
  d.DataDir = dataDir;
  ::mkdir(d.DataDir.c_str(), 0777);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    d.GroupName(static_cast<int>(g) + 1) = MakeField(groups[g].first);
    for (std::size_t e = 0; e < groups[g].second.size(); ++e)
      d.NameLine(static_cast<int>(g) + 1, static_cast<int>(e) + 1, 1) = MakeField(groups[g].second[e]);
  }
  SaveLists(d);
}

// A heat of a scripted race: where it stands in the brackets, its pairing with the
// result, and the record the race would save for it.
struct ScriptedHeat {
  HeatRef ref;
  HeatSlot slot;
  HeatRecord record;
};

// The next heat `model` races (byes settled on the way) with its result, the lower entrant
// number winning mostly, so that some finals need their rematch; `raced` (the heats run
// so far) varies the winners and the times. False once the derby is over.
inline bool NextScriptedHeat(BracketModel& model, const DerbyData& d, int raced, ScriptedHeat& h) {
  while (model.Next() && model.SettleNextBye()) {
  }
  if (!model.Next()) return false;
  h.ref = *model.Next();
  h.slot = model.Slot(h.ref.group, h.ref.heat);
  const bool blue = (h.slot.Blue < h.slot.Gold) != (raced % 5 == 4);
  h.slot.Winner = blue ? h.slot.Blue : h.slot.Gold;
  h.slot.Loser = blue ? h.slot.Gold : h.slot.Blue;
  const int ms = 2100 + (raced * 37) % 900;
  char time[16], speed[16];
  std::snprintf(time, sizeof time, "%2d.%03d", ms / 1000, ms % 1000);
  std::snprintf(speed, sizeof speed, "%.1f", 700000.0 / ms);
  const int g = h.ref.group;
  h.record = HeatRecord{{FullName(d, g, h.slot.Blue), FullName(d, g, h.slot.Gold), FullName(d, g, h.slot.Winner),
                         FullName(d, g, h.slot.Loser), time, speed}};
  return true;
}

}  // namespace slop::test

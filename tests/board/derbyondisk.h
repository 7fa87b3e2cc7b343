#pragma once
// A derby's name list on disk for the board's tests, written as the program writes it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "model/derbydata.h"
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

}  // namespace slop::test

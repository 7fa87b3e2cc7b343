#pragma once
// What the end-to-end tests of a derby share: a data directory with one group of
// entrants, and leaving the program from the main menu with its exit checked.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "entrants/derbydata.h"
#include "entrants/namefile.h"
#include "support/fakes.h"
#include "vtharness.h"

namespace slop::test {

// Writes DATADIR/slopster.lst with `group` as group 1 and `names` as its entrants.
inline void WriteOneGroup(const std::string& dataDir, const std::string& group,
                          const std::vector<std::string>& names) {
  TestKit t;
  DerbyData data;
  data.DataDir = dataDir;
  ::mkdir(data.DataDir.c_str(), 0777);
  data.GroupName(1) = MakeField(group);
  for (std::size_t i = 0; i < names.size(); ++i) data.NameLine(1, static_cast<int>(i) + 1, 1) = MakeField(names[i]);
  ASSERT_TRUE(SaveNameList(t.kit, data));
}

// From the main menu: Exit, confirmed; the program must end with status 0.
inline void LeaveProgram(vt::PtySession& s) {
  ASSERT_TRUE(s.WaitForText("What would you like to do?")) << s.Dump();
  s.Press(VTERM_KEY_LEFT);
  s.Press(VTERM_KEY_ENTER);
  ASSERT_TRUE(s.WaitForText("Are you sure you want to exit?")) << s.Dump();
  s.Press(VTERM_KEY_ENTER);
  const auto status = s.WaitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

}  // namespace slop::test

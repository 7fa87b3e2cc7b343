// A heat whose finish never comes, in the built program: on the script track's virtual
// clock the 100-second limit stops it at once, the status line says so, the heat abort
// menu opens, nothing is saved, and continuing runs the heat again.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "derbysetup.h"
#include "model/heatrecord.h"
#include "support/fakes.h"
#include "vtharness.h"

namespace slop {
namespace {

int SavedHeats(const std::string& dir) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    n += e.path().extension().string().rfind(".#", 0) == 0 ? 1 : 0;
  return n;
}

TEST(StuckHeatEndToEnd, TheLimitStopsItIntoTheAbortMenuAndTheHeatIsRunAgain) {
  test::TempDir dir;
  test::WriteFile(dir / "slopster.cfg", " 100 \r\n");
  ASSERT_NO_FATAL_FAILURE(test::WriteOneGroup(dir / "DERBY", "CUBS", {"AMY", "BEN"}));
  // The first run of the heat never finishes; the second does, on the Gold lane.
  test::WriteFile(dir / "heats.txt", "B 3600\nG 2.5\n");
  vt::PtyOptions options;
  options.cwd = dir.path();
  vt::PtySession s({SLOPSTER_BINARY, "--track=script:heats.txt", "--sound=off", "--seed=3", "DERBY"}, options);
  ASSERT_NO_FATAL_FAILURE(test::OpenRunDerby(s));
  s.PressChar(' ');
  ASSERT_TRUE(s.WaitForText("Heat Abort:")) << s.Dump();
  EXPECT_NE(s.RowText(25).find("Heat stopped: no finish seen in 100 seconds."), std::string::npos) << s.Dump();
  EXPECT_EQ(SavedHeats(dir / "DERBY"), 0);
  s.Press(VTERM_KEY_ENTER);  // Continue Race: the heat again
  ASSERT_TRUE(s.WaitForText("Press ESC to alter results")) << s.Dump();
  EXPECT_NE(s.RowText(25).find(" 2.500"), std::string::npos) << s.Dump();
  EXPECT_EQ(SavedHeats(dir / "DERBY"), 0);
  s.PressChar('c');
  // Saved, and the race goes on to its next heat.
  ASSERT_TRUE(s.WaitForText("Track READY!")) << s.Dump();
  ASSERT_EQ(SavedHeats(dir / "DERBY"), 1);
  for (const auto& e : std::filesystem::directory_iterator(dir / "DERBY")) {
    if (e.path().extension().string().rfind(".#", 0) != 0) continue;
    HeatRecord r;
    int error = 0;
    ASSERT_EQ(ReadHeatRecord(e.path().string(), r, error), RecordState::Found) << error;
    EXPECT_EQ(r.Time(), " 2.500");
    EXPECT_EQ(r.Winner(), r.Gold());
  }
}

}  // namespace
}  // namespace slop

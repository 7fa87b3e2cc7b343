// Keys that arrive in bursts, in tmux: every name sent in one write (as a paste or a
// slow link delivers it) lands whole in the name list file, through the grid and the
// line editor alike, while a dialog still ignores keys pressed before it appeared.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/fakes.h"
#include "tmuxharness.h"

namespace slop {
namespace {

std::vector<std::string> FileLines(const std::string& path) {
  const std::string bytes = test::ReadFile(path);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const auto end = bytes.find("\r\n", start);
    if (end == std::string::npos) break;
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Line of the name list file (counted from 0) that holds entrant `slot`, name line
// `line`, of group `group`.
std::size_t NameLine(int group, int slot, int line) {
  return static_cast<std::size_t>(29 + 96 * (group - 1) + 3 * (slot - 1) + line - 1);
}

// The program on a fresh data directory in tmux, brought to the editor's prompt.
struct BurstRig {
  test::TempDir dir;
  vt::PtyOptions options;
  std::unique_ptr<vt::TmuxSession> t;

  bool Start() {
    test::WriteFile(dir / "slopster.cfg", " 100 \r\n");
    options.cwd = dir.path();
    t = std::make_unique<vt::TmuxSession>(std::vector<std::string>{SLOPSTER_BINARY, "--sound=off", "RACE"}, options);
    return t->Available();
  }
  std::vector<std::string> Lines() const { return FileLines(dir / "RACE/slopster.lst"); }
  // Esc in the grid saves; the main menu is back when the file is written.
  void SaveAndLeave() {
    ASSERT_TRUE(t->WaitStable()) << t->Dump();
    t->SendKeys({"Escape"});
    ASSERT_TRUE(t->WaitForText("What would you like to do?")) << t->Dump();
  }
};

void OpenEditor(vt::TmuxSession& t) {
  ASSERT_TRUE(t.WaitForText("New name database created under RACE.")) << t.Dump();
  t.SendKeys({"Enter"});
  ASSERT_TRUE(t.WaitForText("What would you like to do?")) << t.Dump();
  t.SendKeys({"Enter"});  // Edit Name Lists
  ASSERT_TRUE(t.WaitForText("Enter a unique name for this group")) << t.Dump();
}

TEST(TypeAheadInTmux, NamesSentInOneWriteEachAreStoredWhole) {
  BurstRig r;
  if (!r.Start()) GTEST_SKIP() << r.t->Error();
  ASSERT_NO_FATAL_FAILURE(OpenEditor(*r.t));
  r.t->SendText("cubs");
  r.t->SendKeys({"Enter"});
  ASSERT_TRUE(r.t->WaitForText("Group: 1 of 1")) << r.t->Dump();
  // One write per name, each followed by Enter, without waiting for the screen.
  const std::vector<std::string> names = {"ALICE", "BOB", "JOHNSON", "carla-jo", "DEE DEE"};
  for (const auto& name : names) {
    r.t->SendText(name);
    r.t->SendKeys({"Enter"});
  }
  // A whole entrant, three name lines with Tab between them, in a single write.
  r.t->SendText("MARY\tLOU\tSMITH");
  ASSERT_NO_FATAL_FAILURE(r.SaveAndLeave());

  const auto lines = r.Lines();
  ASSERT_GE(lines.size(), NameLine(1, 7, 1));
  EXPECT_EQ(lines[4], "CUBS");
  EXPECT_EQ(lines[NameLine(1, 1, 1)], " ALICE");
  EXPECT_EQ(lines[NameLine(1, 2, 1)], "  BOB");
  EXPECT_EQ(lines[NameLine(1, 3, 1)], "JOHNSON");
  EXPECT_EQ(lines[NameLine(1, 4, 1)], "CARLA-JO");
  EXPECT_EQ(lines[NameLine(1, 4, 2)], "");  // the full line wrapped, Enter moved on
  EXPECT_EQ(lines[NameLine(1, 5, 1)], "DEE DEE");
  EXPECT_EQ(lines[NameLine(1, 6, 1)], "  MARY");
  EXPECT_EQ(lines[NameLine(1, 6, 2)], "  LOU");
  EXPECT_EQ(lines[NameLine(1, 6, 3)], " SMITH");
  EXPECT_EQ(lines[NameLine(1, 7, 1)], "");
}

TEST(TypeAheadInTmux, TheLineEditorKeepsAGroupNameSentInOneWrite) {
  BurstRig r;
  if (!r.Start()) GTEST_SKIP() << r.t->Error();
  ASSERT_NO_FATAL_FAILURE(OpenEditor(*r.t));
  // The prompt's line editor takes the whole burst, Enter included.
  r.t->SendText("webelos\r");
  ASSERT_TRUE(r.t->WaitForText("Group: 1 of 1")) << r.t->Dump();
  r.t->SendText("ANN");
  // Ctrl-G brings the line editor back over the name; the new one overwrites it.
  r.t->SendKeys({"C-g"});
  ASSERT_TRUE(r.t->WaitForText("Enter a unique name for this group")) << r.t->Dump();
  r.t->SendText("TIGERS-2");  // eight characters fill the field and end the edit
  ASSERT_TRUE(r.t->WaitForText("Enter names as they should appear")) << r.t->Dump();
  ASSERT_NO_FATAL_FAILURE(r.SaveAndLeave());

  const auto lines = r.Lines();
  ASSERT_GE(lines.size(), NameLine(1, 1, 1));
  EXPECT_EQ(lines[4], "TIGERS-2");
  EXPECT_EQ(lines[NameLine(1, 1, 1)], "  ANN");
}

TEST(TypeAheadInTmux, ADialogIgnoresKeysPressedBeforeItAppeared) {
  BurstRig r;
  if (!r.Start()) GTEST_SKIP() << r.t->Error();
  ASSERT_NO_FATAL_FAILURE(OpenEditor(*r.t));
  r.t->SendText("CUBS\rANN");
  ASSERT_TRUE(r.t->WaitForText("Group: 1 of 1")) << r.t->Dump();
  ASSERT_TRUE(r.t->WaitStable()) << r.t->Dump();
  // Ctrl-D opens the deletion dialog; Tab, Tab, Enter in the same write would choose
  // "Group:" if the dialog took them, and ask to confirm deleting the list.
  r.t->SendText("\x04\t\t\r");
  ASSERT_TRUE(r.t->WaitForText("Delete Commands:")) << r.t->Dump();
  ASSERT_TRUE(r.t->WaitStable()) << r.t->Dump();
  vt::TmuxCapture cap = r.t->Capture();
  EXPECT_FALSE(cap.Contains("Are you sure you want to delete this list?")) << r.t->Dump();
  EXPECT_FALSE(cap.Contains("WARNING")) << r.t->Dump();
  // Keys pressed now answer it: Esc cancels, and the grid is back.
  r.t->SendKeys({"Escape"});
  ASSERT_TRUE(r.t->WaitForText("Enter names as they should appear")) << r.t->Dump();
  ASSERT_NO_FATAL_FAILURE(r.SaveAndLeave());
  const auto lines = r.Lines();
  ASSERT_GE(lines.size(), NameLine(1, 1, 1));
  EXPECT_EQ(lines[4], "CUBS");
  EXPECT_EQ(lines[NameLine(1, 1, 1)], "  ANN");
}

}  // namespace
}  // namespace slop

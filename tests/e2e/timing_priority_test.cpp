// The timing loops' priority in the built program: while the track test waits at the
// start line the program runs at nice -20 where it may, and otherwise says on row 11 of
// the track test that it times at the normal priority.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/fakes.h"
#include "vtharness.h"

namespace slop {
namespace {

// The nice value of a process, from /proc (field 19 of its stat line).
int NiceOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 19 && fields >> field; ++i) {
  }
  return std::atoi(field.c_str());
}

// Whether a program of this user may raise its priority, as the test itself finds
// out; SLOPSTER_E2E_RAISED=yes or no says so instead (a program with a file capability
// may where its user may not).
bool RaiseExpected() {
  if (const char* said = std::getenv("SLOPSTER_E2E_RAISED")) return std::string(said) == "yes";
  const pid_t pid = fork();
  if (pid == 0) _exit(setpriority(PRIO_PROCESS, 0, -20) == 0 ? 0 : 1);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(PriorityEndToEnd, TheStartLineWaitRunsRaisedOrTheTrackTestSaysItCannot) {
  const bool raised = RaiseExpected();
  test::TempDir dir;
  vt::PtyOptions options;
  options.cwd = dir.path();
  test::WriteFile(dir / "none.txt", "");  // no heats: the track stays ready
  vt::PtySession s({SLOPSTER_BINARY, "--track=script:none.txt", "--sound=off", "DERBY"}, options);
  ASSERT_TRUE(s.WaitForText("Track timing not properly set!")) << s.Dump();
  s.Press(VTERM_KEY_ENTER);
  ASSERT_TRUE(s.WaitForText("New name database created")) << s.Dump();
  s.Press(VTERM_KEY_ENTER);
  ASSERT_TRUE(s.WaitForText("What would you like to do?")) << s.Dump();
  for (int i = 0; i < 3; ++i) s.Press(VTERM_KEY_RIGHT);  // Utilities
  s.Press(VTERM_KEY_ENTER);
  ASSERT_TRUE(s.WaitForText("Slopster Derby Utilities")) << s.Dump();
  s.Press(VTERM_KEY_RIGHT);  // Track Test/Calibration
  s.Press(VTERM_KEY_ENTER);
  ASSERT_TRUE(s.WaitForText("Do you want to re-calibrate the track?")) << s.Dump();
  s.Press(VTERM_KEY_RIGHT);  // No
  s.Press(VTERM_KEY_ENTER);
  // The used-up script track stays ready: the program waits for the gate.
  ASSERT_TRUE(s.WaitForText("Track READY!")) << s.Dump();
  ASSERT_TRUE(s.WaitStable()) << s.Dump();
  const bool noted = s.RowText(11).find("Timing at normal priority, not raised") != std::string::npos;
  EXPECT_EQ(noted, !raised) << s.Dump();
  EXPECT_EQ(NiceOf(s.Pid()), raised ? -20 : 0);
}

}  // namespace
}  // namespace slop

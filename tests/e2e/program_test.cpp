// The built program on a real terminal emulator: the title page, the main menu, the
// exit path and the terminal given back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <sstream>
#include <string>

#include "support/fakes.h"
#include "tmuxharness.h"
#include "vtharness.h"

namespace slop {
namespace {

using vt::PtySession;

// User plus system CPU time of a process, in clock ticks.
long CpuTicks(pid_t pid) {
  const std::string stat = test::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

// A working directory whose configuration file already holds a timing factor.
void Calibrated(const test::TempDir& dir) { test::WriteFile(dir / "slopster.cfg", " 100 \r\n"); }

vt::PtyOptions In(const std::string& dir, int rows = 25, int cols = 80) {
  vt::PtyOptions o;
  o.cwd = dir;
  o.rows = rows;
  o.cols = cols;
  return o;
}

bool IsDirectory(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Checks the terminal modes the program left behind.
void ExpectTerminalRestored(const PtySession& s) {
  const termios t = s.Termios();
  EXPECT_TRUE(t.c_lflag & ECHO);
  EXPECT_TRUE(t.c_lflag & ICANON);
  EXPECT_FALSE(s.Screen().AltScreen());
  EXPECT_TRUE(s.Screen().CursorVisible());
}

TEST(ProgramOnTerminal, TitlePageMainMenuAndExit) {
  test::TempDir dir;
  PtySession s({SLOPSTER_BINARY, "--sound=off", "RACES"}, In(dir.path()));
  // First start: the timing factor is missing, then the new-database message, both over
  // the title page.
  ASSERT_TRUE(s.WaitForText("Track timing not properly set! Run track test/configuration.")) << s.Dump();
  s.Press(VTERM_KEY_ENTER);
  ASSERT_TRUE(s.WaitForText("New name database created under RACES.")) << s.Dump();
  EXPECT_TRUE(IsDirectory(dir / "RACES"));
  // The frame, the block letters and the status line of the title page.
  EXPECT_EQ(s.Cp437(1, 1), 0xDA);
  EXPECT_EQ(s.Attr(1, 1), 127);
  EXPECT_EQ(s.Cp437(24, 80), 0xD9);
  EXPECT_EQ(s.Attr(24, 80), 112);
  EXPECT_EQ(s.RowText(2, 7, 10), "\xDC\xDC\xDC\xDC");  // the S of the name
  EXPECT_EQ(s.Attr(2, 7), 116);
  EXPECT_EQ(s.RowText(25, 1, 36), " SLOPSTER 1.0 Slopster Derby Manager");
  EXPECT_EQ(s.Attr(25, 1), 116);
  EXPECT_TRUE(s.Screen().Contains("Simulated track"));
  s.Press(VTERM_KEY_ENTER);

  ASSERT_TRUE(s.WaitForText("What would you like to do?")) << s.Dump();
  for (const char* b : {" Edit Name Lists ", " Run Derby ", " Print ", " Utilities ", " Exit "})
    EXPECT_TRUE(s.Screen().Contains(b)) << b << "\n" << s.Dump();
  // Button 1 is highlighted with a double frame; Tab moves it, Shift+Tab back, and
  // Left from the first wraps to the last.
  ASSERT_TRUE(s.WaitStable());
  const int first = static_cast<int>(s.RowText(13).find(" Edit Name Lists ")) + 1;
  EXPECT_EQ(s.Cp437(12, first - 1), 0xC9);
  EXPECT_EQ(s.Attr(12, first - 1), 116);
  s.Press(VTERM_KEY_TAB);
  ASSERT_TRUE(s.WaitStable());
  EXPECT_EQ(s.Cp437(12, first - 1), 0xDA);
  s.Press(VTERM_KEY_TAB, VTERM_MOD_SHIFT);
  ASSERT_TRUE(s.WaitStable());
  EXPECT_EQ(s.Cp437(12, first - 1), 0xC9);
  s.Press(VTERM_KEY_LEFT);
  ASSERT_TRUE(s.WaitStable());
  const int exitCol = static_cast<int>(s.RowText(13).find(" Exit ")) + 1;
  EXPECT_EQ(s.Cp437(12, exitCol - 1), 0xC9) << s.Dump();
  s.Press(VTERM_KEY_RIGHT);
  ASSERT_TRUE(s.WaitStable());
  EXPECT_EQ(s.Cp437(12, first - 1), 0xC9);

  s.Press(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(s.WaitForText("Are you sure you want to exit?")) << s.Dump();
  s.Press(VTERM_KEY_RIGHT);
  s.Press(VTERM_KEY_ENTER);  // "No"
  ASSERT_TRUE(s.WaitForText("What would you like to do?")) << s.Dump();
  s.Press(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(s.WaitForText("Are you sure you want to exit?")) << s.Dump();
  // Waiting for a key asleep, not spinning: no CPU time to speak of goes by.
  const long before = CpuTicks(s.Pid());
  s.Pump(1000);
  EXPECT_LE(CpuTicks(s.Pid()) - before, 5);
  s.Press(VTERM_KEY_ENTER);  // "Yes"
  const auto status = s.WaitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  ExpectTerminalRestored(s);
}

TEST(ProgramOnTerminal, InvalidPathEndsWithoutCreatingAnything) {
  test::TempDir dir;
  PtySession s({SLOPSTER_BINARY, "--sound=off", "my", "races"}, In(dir.path()));
  const auto status = s.WaitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1);
  EXPECT_TRUE(s.Screen().Contains("Invalid Path")) << s.Dump();
  EXPECT_FALSE(IsDirectory(dir / "my races"));
  EXPECT_FALSE(FileExists(dir / "slopster.cfg"));
  ExpectTerminalRestored(s);
}

// A data directory whose parent is missing: the reason is told after the terminal is
// given back, and nothing at all is created.
TEST(ProgramOnTerminal, ADataDirectoryThatCannotBeCreatedIsReported) {
  test::TempDir dir;
  PtySession s({SLOPSTER_BINARY, "--sound=off", "a/b/c"}, In(dir.path()));
  const auto status = s.WaitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
  EXPECT_TRUE(s.Screen().Contains("The data directory a/b/c could not be created: No such file or directory"))
      << s.Dump();
  EXPECT_FALSE(s.Screen().Contains("New name database"));
  EXPECT_FALSE(IsDirectory(dir / "a"));
  EXPECT_FALSE(FileExists(dir / "slopster.cfg"));
  ExpectTerminalRestored(s);
}

// A data directory named in UTF-8 is created under that name and shown in the code
// page's glyphs; letters the code page lacks show as "?".
TEST(ProgramOnTerminal, ADataDirectoryNamedInUtf8ShowsAsItIs) {
  const struct {
    const char* name;
    const char* shown;  // CP437
  } cases[] = {
      {"CAF\xC3\x89", "New name database created under CAF\x90."},
      {"\xD0\x94\xD0\x95\xD0\xA0\xD0\x91\xD0\x98", "New name database created under ?????."},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    Calibrated(dir);
    PtySession s({SLOPSTER_BINARY, "--sound=off", c.name}, In(dir.path()));
    ASSERT_TRUE(s.WaitForText(c.shown)) << s.Dump();
    EXPECT_TRUE(IsDirectory(dir / c.name));
    s.Press(VTERM_KEY_ENTER);
    ASSERT_TRUE(s.WaitForText("What would you like to do?")) << s.Dump();
    s.Signal(SIGTERM);
    ASSERT_TRUE(s.WaitExit().has_value());
  }
}

TEST(ProgramOnTerminal, SignalsGiveTheTerminalBack) {
  for (int sig : {SIGTERM, SIGHUP}) {
    test::TempDir dir;
    Calibrated(dir);
    PtySession s({SLOPSTER_BINARY, "--sound=off", "D"}, In(dir.path()));
    ASSERT_TRUE(s.WaitForText("New name database created")) << s.Dump();
    s.Press(VTERM_KEY_ENTER);
    ASSERT_TRUE(s.WaitForText("What would you like to do?")) << s.Dump();
    s.Signal(sig);
    const auto status = s.WaitExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == sig) << *status;
    ExpectTerminalRestored(s);
  }
}

TEST(ProgramOnTerminal, SmallTerminalAsksToBeEnlarged) {
  test::TempDir dir;
  Calibrated(dir);
  PtySession s({SLOPSTER_BINARY, "--sound=off", "D"}, In(dir.path(), 20, 60));
  ASSERT_TRUE(s.WaitStable());
  EXPECT_FALSE(s.Screen().Contains("New name database")) << s.Dump();
  EXPECT_TRUE(s.Screen().Contains("Please enlarge the terminal")) << s.Dump();
  // A key typed at the notice acts on nothing: the dialog it hides is still there.
  s.SendKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(s.WaitStable());
  s.Resize(25, 80);
  ASSERT_TRUE(s.WaitForText("New name database created under D.")) << s.Dump();
  EXPECT_EQ(s.Cp437(1, 1), 0xDA);
  ASSERT_TRUE(s.WaitStable());
  EXPECT_TRUE(s.Screen().Contains("New name database created under D.")) << s.Dump();
}

TEST(ProgramInTmux, MainMenuAndExit) {
  test::TempDir dir;
  Calibrated(dir);
  vt::TmuxSession t({SLOPSTER_BINARY, "--sound=off", "RACES"}, In(dir.path()));
  if (!t.Available()) GTEST_SKIP() << t.Error();
  ASSERT_TRUE(t.WaitForText("New name database created")) << t.Dump();
  ASSERT_TRUE(t.WaitStable());
  t.SendKeys({"Enter"});
  ASSERT_TRUE(t.WaitForText("What would you like to do?")) << t.Dump();
  ASSERT_TRUE(t.WaitStable());
  const vt::TmuxCapture c = t.Capture();
  EXPECT_EQ(c.Cp437(1, 1), 0xDA);
  EXPECT_EQ(c.Attr(1, 1), 127);
  EXPECT_EQ(c.Attr(2, 7), 116);
  EXPECT_TRUE(c.Contains(" Utilities "));
  t.SendKeys({"Escape"});
  ASSERT_TRUE(t.WaitForText("Are you sure you want to exit?")) << t.Dump();
  ASSERT_TRUE(t.WaitStable());
  t.SendKeys({"Enter"});
  const auto status = t.WaitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
  // The modes the program left: echo and line editing back on.
  const std::string stty = " " + t.SttyAfter() + " ";
  EXPECT_NE(stty.find(" echo "), std::string::npos) << stty;
  EXPECT_NE(stty.find(" icanon "), std::string::npos) << stty;
  EXPECT_EQ(t.Format("#{alternate_on}"), "0");
  EXPECT_EQ(t.Format("#{cursor_flag}"), "1");
}

}  // namespace
}  // namespace slop

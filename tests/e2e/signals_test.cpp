// The built program ended by SIGTERM, SIGHUP and SIGINT wherever it may be: at the main
// menu, in the name list editor, in a heat wait and in the counting loop. Each time the
// terminal comes back as it was, the program ends by that signal, and the data files
// are whole: no temporary file left over, the name list parses, and the editor's work
// has been saved.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "entrants/namefile.h"
#include "model/livestate.h"
#include "support/fakes.h"
#include "vtharness.h"

namespace slop {
namespace {

using vt::PtySession;

enum class Place { MainMenu, Editor, HeatWait, CountingLoop };

struct Case {
  const char* name;
  Place place;
  const char* script;  // the track
};

const Case kPlaces[] = {
    {"main menu", Place::MainMenu, ""},
    {"editor", Place::Editor, ""},
    // A used-up script: ready, the gate never opens.
    {"heat wait", Place::HeatWait, ""},
    // A read of 1 ns of virtual time and an hour's heat: the loop counts for hours.
    {"counting loop", Place::CountingLoop, "quantum 0.000001\nB 3600\n"},
};

std::vector<std::string> Temporaries(const std::string& dir) {
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.path().filename().string().find("~slopster~") != std::string::npos) found.push_back(e.path().string());
  return found;
}

// Brings the program to the place; false (with the reason added) when it does not get there.
bool GoTo(PtySession& s, Place place) {
  if (!s.WaitForText("What would you like to do?")) return false;
  switch (place) {
    case Place::MainMenu: return true;
    case Place::Editor:
      s.Press(VTERM_KEY_ENTER);
      if (!s.WaitForText("Press Esc when finished.")) return false;
      s.Press(VTERM_KEY_ENTER);  // past ANN and BOB to the third entry
      s.Press(VTERM_KEY_ENTER);
      s.TypeText("ZED");
      return s.WaitForText("ZED");
    case Place::HeatWait:
    case Place::CountingLoop:
      s.Press(VTERM_KEY_RIGHT);
      s.Press(VTERM_KEY_ENTER);
      if (!s.WaitForText("No errors detected.")) return false;
      s.PressChar(' ');
      if (place == Place::HeatWait) return s.WaitForText("Track READY!") && s.WaitStable();
      // The GO! sign is up once the counting has begun, and the program spins there.
      // The sign may be read while the rest of that frame is still being written (the
      // program then sleeps in the write): it is looked at again until it runs.
      for (int i = 0; i < 200; ++i) {
        if (s.Attr(1, 25) == 47 && s.ProcessState() == 'R') return true;
        s.Pump(50);
      }
      return false;
  }
  return false;
}

TEST(SignalsOnTerminal, TerminalBackAndDataWholeWhereverTheyArrive) {
  for (const Case& c : kPlaces)
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGPIPE, SIGUSR1}) {
      SCOPED_TRACE(std::string(c.name) + ", signal " + std::to_string(sig));
      test::TempDir dir;
      test::WriteFile(dir / "slopster.cfg", " 100 \r\n");
      test::WriteFile(dir / "heats.txt", c.script);
      DerbyData lists;
      lists.DataDir = dir / "DERBY";
      std::filesystem::create_directory(lists.DataDir);
      lists.GroupName(1) = MakeField("CUBS");
      lists.NameLine(1, 1, 1) = MakeField("ANN");
      lists.NameLine(1, 2, 1) = MakeField("BOB");
      test::TestKit quiet;
      ASSERT_EQ(WriteNameList(quiet.kit, lists), "");
      const std::string oldList = test::ReadFile(NameListPath(lists));

      vt::PtyOptions options;
      options.cwd = dir.path();
      PtySession s({SLOPSTER_BINARY, "--track=script:heats.txt", "--sound=off", "--seed=1", "DERBY"}, options);
      ASSERT_TRUE(GoTo(s, c.place)) << s.Dump();
      s.Signal(sig);
      const auto status = s.WaitExit();
      ASSERT_TRUE(status.has_value()) << s.Dump();
      EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == sig) << *status;

      const termios t = s.Termios();
      EXPECT_TRUE(t.c_lflag & ECHO);
      EXPECT_TRUE(t.c_lflag & ICANON);
      EXPECT_FALSE(s.Screen().AltScreen());
      EXPECT_TRUE(s.Screen().CursorVisible());

      EXPECT_EQ(Temporaries(dir.path()), std::vector<std::string>{});
      DerbyData back;
      back.DataDir = lists.DataDir;
      ASSERT_TRUE(LoadNameList(quiet.kit, back));
      EXPECT_EQ(FullName(back, 1, 1), "ANN");
      EXPECT_EQ(FullName(back, 1, 2), "BOB");
      if (c.place == Place::Editor)
        EXPECT_EQ(FullName(back, 1, 3), "ZED") << "the editor's work was not saved";
      else
        EXPECT_EQ(test::ReadFile(NameListPath(lists)), oldList);
      for (const auto& e : std::filesystem::directory_iterator(lists.DataDir))
        EXPECT_TRUE(e.path().filename() == "slopster.lst" || e.path().filename() == "slopster.lock" ||
                    e.path().filename() == kLiveStateFileName)
            << e.path() << ": a heat record from a heat never finished";
    }
}

// Every cell's character and attribute, to compare a screen with an earlier one.
std::vector<int> Cells(const PtySession& s) {
  std::vector<int> cells;
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      cells.push_back(s.Cp437(r, c));
      cells.push_back(s.Attr(r, c));
    }
  return cells;
}

// The program a job-control shell started (its only child).
pid_t ChildOf(pid_t parent) {
  const std::string p = std::to_string(parent);
  std::ifstream in("/proc/" + p + "/task/" + p + "/children");
  pid_t pid = 0;
  in >> pid;
  return pid;
}

bool WaitForModes(PtySession& s, bool canonical) {
  for (int i = 0; i < 500; ++i) {
    if (((s.Termios().c_lflag & ICANON) != 0) == canonical) return s.WaitStable();
    s.Pump(10);
  }
  return false;
}

// A stop sent from outside gives the terminal back to the shell while the program is
// stopped; continuing takes it over again and paints the whole screen anew (the
// alternate screen was cleared when it was left, so only a full repaint brings the
// menu back). A SIGSTOP, which cannot be caught, is continued the same way. The
// program runs as a job of a shell with job control, as an operator would run it: a
// stop is only carried out where a shell can continue the job.
TEST(SignalsOnTerminal, StopGivesTheTerminalBackAndContinueRepaintsAll) {
  test::TempDir dir;
  test::WriteFile(dir / "slopster.cfg", " 100 \r\n");
  test::WriteFile(dir / "empty.trk", "");
  vt::PtyOptions options;
  options.cwd = dir.path();
  PtySession s({"bash", "--norc", "--noprofile", "-c", "set -m; \"$@\"; while read -r x; do fg; done", "bash",
                SLOPSTER_BINARY, "--track=script:empty.trk", "--sound=off", "--seed=1", "DERBY"},
               options);
  ASSERT_TRUE(s.WaitForText("New name database created")) << s.Dump();
  s.Press(VTERM_KEY_ENTER);
  ASSERT_TRUE(s.WaitForText("What would you like to do?")) << s.Dump();
  ASSERT_TRUE(s.WaitStable());
  const std::vector<int> before = Cells(s);
  const pid_t program = ChildOf(s.Pid());
  ASSERT_GT(program, 0);

  for (int stop : {SIGTSTP, SIGSTOP}) {
    SCOPED_TRACE("stopped by " + std::to_string(stop));
    ASSERT_EQ(kill(program, stop), 0);
    ASSERT_TRUE(WaitForModes(s, true)) << s.Dump();
    if (stop == SIGTSTP) {
      // The program's own restore: the shell that takes the terminal over does not
      // switch screens or show the cursor.
      EXPECT_FALSE(s.Screen().AltScreen());
      EXPECT_TRUE(s.Screen().CursorVisible());
      EXPECT_FALSE(s.Screen().Contains("What would you like to do?"));
    }
    EXPECT_TRUE(s.Termios().c_lflag & ECHO);
    s.SendBytes("\n");  // the shell brings the job back to the foreground
    ASSERT_TRUE(WaitForModes(s, false)) << s.Dump();
    ASSERT_TRUE(s.WaitForText("What would you like to do?")) << s.Dump();
    ASSERT_TRUE(s.WaitStable());
    EXPECT_FALSE(s.Termios().c_lflag & (ECHO | ICANON | ISIG));
    EXPECT_TRUE(s.Screen().AltScreen());
    EXPECT_FALSE(s.Screen().CursorVisible());
    EXPECT_EQ(Cells(s), before) << s.Dump();
  }
  // It still takes keys, and ends normally.
  s.Press(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(s.WaitForText("Are you sure you want to exit?")) << s.Dump();
  s.Press(VTERM_KEY_ENTER);
  ASSERT_TRUE(WaitForModes(s, true)) << s.Dump();
  s.SendBytes("\x04");  // end of input: the shell ends
  const auto status = s.WaitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

// Keys typed while the program is not reading them (here: while a report goes to a
// spooler that hangs) and still waiting when it ends must not reach the shell as a
// command line. The signal that ends it comes outside any key wait, so the handler
// itself ends the program once no key wait has come for a while. The shell after the
// program reads one line and shows it.
TEST(SignalsOnTerminal, KeysWaitingAtTheEndNeverReachTheShell) {
  test::TempDir dir;
  test::WriteFile(dir / "slopster.cfg", " 100 \r\n");
  test::WriteFile(dir / "empty.trk", "");
  test::WriteFile(dir / "lp", "#!/bin/sh\nexec sleep 4\n");
  ::chmod((dir / "lp").c_str(), 0755);
  vt::PtyOptions options;
  options.cwd = dir.path();
  options.env = {"PATH=" + dir.path() + ":" + std::getenv("PATH")};
  PtySession s({"bash", "--norc", "--noprofile", "-c", "\"$@\"; read -r x; echo \"shell got:$x.\"", "bash",
                SLOPSTER_BINARY, "--track=script:empty.trk", "--sound=off", "--seed=1", "DERBY"},
               options);
  ASSERT_TRUE(s.WaitForText("New name database created")) << s.Dump();
  s.Press(VTERM_KEY_ENTER);
  ASSERT_TRUE(s.WaitForText("What would you like to do?")) << s.Dump();
  s.Press(VTERM_KEY_RIGHT);
  s.Press(VTERM_KEY_RIGHT);
  s.Press(VTERM_KEY_ENTER);
  ASSERT_TRUE(s.WaitForText("Print Functions")) << s.Dump();
  s.Press(VTERM_KEY_ENTER);
  ASSERT_TRUE(s.WaitForText("Printing the report, please wait")) << s.Dump();
  const pid_t program = ChildOf(s.Pid());
  ASSERT_GT(program, 0);
  s.SendBytes("rm -rf something\n");
  ASSERT_EQ(kill(program, SIGTERM), 0);
  ASSERT_TRUE(WaitForModes(s, true)) << s.Dump();
  s.SendBytes("typed later\n");
  ASSERT_TRUE(s.WaitForText("shell got:")) << s.Dump();
  EXPECT_TRUE(s.Screen().Contains("shell got:typed later.")) << s.Dump();
  EXPECT_FALSE(s.Screen().Contains("rm -rf")) << s.Dump();
  ASSERT_TRUE(s.WaitExit().has_value());
}

}  // namespace
}  // namespace slop

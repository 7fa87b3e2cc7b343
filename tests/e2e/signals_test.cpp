// The built program ended by SIGTERM, SIGHUP and SIGINT wherever it may be: at the main
// menu, in the name list editor, in a heat wait and in the counting loop. Each time the
// terminal comes back as it was, the program ends by that signal, and the data files
// are whole: no temporary file left over, the name list parses, and the editor's work
// has been saved.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "entrants/namefile.h"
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
    if (e.path().filename().string().rfind(".slopster-", 0) == 0) found.push_back(e.path().string());
  return found;
}

// Brings the program to the place; false (with the reason added) when it does not get there.
bool GoTo(PtySession& s, Place place) {
  if (!s.WaitForText("What would you like to do?")) return false;
  switch (place) {
    case Place::MainMenu:
      return true;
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
      // The GO! sign is up once the counting has begun.
      for (int i = 0; i < 200; ++i) {
        if (s.Attr(1, 25) == 47) return s.ProcessState() == 'R';
        s.Pump(50);
      }
      return false;
  }
  return false;
}

TEST(SignalsOnTerminal, TerminalBackAndDataWholeWhereverTheyArrive) {
  for (const Case& c : kPlaces)
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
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
        EXPECT_EQ(e.path().filename(), "slopster.lst") << "a heat record from a heat never finished";
    }
}

}  // namespace
}  // namespace slop

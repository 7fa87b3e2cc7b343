// The screen comes back by itself, in tmux: after a stop and a continue, after a shell
// brings the stopped or the background-continued program forward with fg, and after
// the window was made smaller and larger again while a heat was counted. No key is
// pressed for any of it; a key afterwards must still reach the program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "derbysetup.h"
#include "model/livestate.h"
#include "support/fakes.h"
#include "support/timeremulator.h"
#include "tmuxharness.h"

namespace slop {
namespace {

enum class Place { MainMenu, Editor, AfterHeat };

const struct {
  const char* name;
  Place place;
} kPlaces[] = {{"main menu", Place::MainMenu}, {"editor", Place::Editor}, {"after a heat", Place::AfterHeat}};

// How the program is stopped and brought back.
enum class Way {
  StopCont,        // kill -STOP, kill -CONT, with no job-control shell: while it is stopped
                   // something else writes on the terminal and puts it in cooked mode
  StopContThenFg,  // the shell takes the terminal at the stop; kill -CONT runs it behind the
                   // shell's back; fg then brings it forward without a signal
  StopThenFg,      // the shell continues the stopped job as it brings it forward
};

// A shell with job control that runs the program as its job and says `fg` for every
// line typed while it holds the terminal.
std::vector<std::string> UnderJobControl(std::vector<std::string> argv) {
  std::vector<std::string> full = {
      "bash", "--norc", "--noprofile", "-c", "set -m; \"$@\"; while read -r x; do fg; done", "bash"};
  full.insert(full.end(), argv.begin(), argv.end());
  return full;
}

std::vector<pid_t> Children(pid_t parent) {
  const std::string p = std::to_string(parent);
  std::ifstream in("/proc/" + p + "/task/" + p + "/children");
  std::vector<pid_t> found;
  for (pid_t pid; in >> pid;) found.push_back(pid);
  return found;
}

// The program among the pane's processes, found by its executable.
pid_t ProgramPid(vt::TmuxSession& t) {
  const std::filesystem::path binary = std::filesystem::canonical(SLOPSTER_BINARY);
  std::vector<pid_t> todo{static_cast<pid_t>(std::stol(t.Format("#{pane_pid}")))};
  while (!todo.empty()) {
    const pid_t pid = todo.back();
    todo.pop_back();
    std::error_code ec;
    if (std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) == binary) return pid;
    for (pid_t child : Children(pid)) todo.push_back(child);
  }
  return 0;
}

char State(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto paren = text.rfind(')');
  return paren != std::string::npos && paren + 2 < text.size() ? text[paren + 2] : '?';
}

bool WaitForState(pid_t pid, bool stopped) {
  for (int i = 0; i < 500; ++i) {
    if ((State(pid) == 'T') == stopped) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool Same(const vt::TmuxCapture& a, const vt::TmuxCapture& b) { return a.text == b.text && a.attrs == b.attrs; }

bool WaitForScreen(vt::TmuxSession& t, const vt::TmuxCapture& want) {
  for (int i = 0; i < 200; ++i) {
    if (Same(t.Capture(), want)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Waits until the terminal of the pane (what the program reads its size from) has
// the size `cols` x `rows`.
bool WaitForPaneSize(vt::TmuxSession& t, int cols, int rows) {
  const std::string tty = t.Format("#{pane_tty}");
  for (int i = 0; i < 500; ++i) {
    winsize ws{};
    const int fd = ::open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const bool got = fd >= 0 && ::ioctl(fd, TIOCGWINSZ, &ws) == 0;
    if (fd >= 0) ::close(fd);
    if (got && ws.ws_col == cols && ws.ws_row == rows) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Waits until the running program's state file shows a heat's result.
bool WaitForResultPublished(const std::string& dataDir) {
  for (int i = 0; i < 3000; ++i) {
    const std::optional<LiveState> live = ReadLiveState(dataDir);
    if (live && live->shows == LiveShows::Result) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

struct Derby {
  test::TempDir dir;
  vt::PtyOptions options;
  Derby(const std::string& script) {
    test::WriteFile(dir / "slopster.cfg", " 100 \r\n");
    test::WriteFile(dir / "heats.txt", script);
    test::WriteOneGroup(dir / "DERBY", "CUBS", {"ANN", "BOB"});
    options.cwd = dir.path();
  }
};

// Brings the program to the place and waits until the screen is still.
bool GoTo(vt::TmuxSession& t, Place place) {
  if (!t.WaitForText("What would you like to do?") || !t.WaitStable()) return false;
  switch (place) {
    case Place::MainMenu: return true;
    case Place::Editor: t.SendKeys({"Enter"}); return t.WaitForText("Press Esc when finished.") && t.WaitStable();
    case Place::AfterHeat:
      t.SendKeys({"Right"});
      if (!t.WaitStable()) return false;
      t.SendKeys({"Enter"});
      if (!t.WaitForText("No errors detected.") || !t.WaitStable()) return false;
      t.SendKeys({"Space"});
      return t.WaitForText("Press ESC to alter results") && t.WaitStable();
  }
  return false;
}

TEST(ScreenComesBackInTmux, AfterStopAndContinueAndFgWithoutAKey) {
  const std::vector<std::string> program = {SLOPSTER_BINARY, "--track=script:heats.txt", "--sound=off", "--seed=1",
                                            "DERBY"};
  for (const auto& p : kPlaces)
    for (bool jobControl : {false, true}) {
      SCOPED_TRACE(std::string(p.name) + (jobControl ? ", job-control shell" : ", no job control"));
      Derby derby("B 2.345\n");
      vt::TmuxSession t(jobControl ? UnderJobControl(program) : program, derby.options);
      if (!t.Available()) GTEST_SKIP() << t.Error();
      ASSERT_TRUE(GoTo(t, p.place)) << t.Dump();
      const vt::TmuxCapture before = t.Capture();
      const pid_t pid = ProgramPid(t);
      ASSERT_GT(pid, 0);

      const std::vector<Way> ways =
          jobControl ? std::vector<Way>{Way::StopContThenFg, Way::StopThenFg} : std::vector<Way>{Way::StopCont};
      for (Way way : ways) {
        SCOPED_TRACE("way " + std::to_string(static_cast<int>(way)));
        ASSERT_EQ(kill(pid, SIGSTOP), 0);
        ASSERT_TRUE(WaitForState(pid, true));
        if (way == Way::StopCont) {
          // Without a shell nothing would change the screen or the modes, and nothing
          // would show whether they came back.
          const std::string tty = t.Format("#{pane_tty}");
          ASSERT_EQ(std::system(("stty -F " + tty + " sane && printf '\\033[12;30HSOMEONE ELSE' > " + tty).c_str()), 0);
          ASSERT_TRUE(t.WaitForText("SOMEONE ELSE")) << t.Dump();
        }
        if (way == Way::StopThenFg) {
          ASSERT_TRUE(t.WaitForText("Stopped")) << t.Dump();  // the shell holds the terminal
          t.SendKeys({"C-j"});                                // a line end even in the raw mode a SIGSTOP leaves
        } else {
          if (way == Way::StopContThenFg) {
            ASSERT_TRUE(t.WaitForText("Stopped")) << t.Dump();
          }
          ASSERT_EQ(kill(pid, SIGCONT), 0);
          ASSERT_TRUE(WaitForState(pid, false));
          if (way == Way::StopContThenFg) {
            // Running in the background, it leaves the shell's screen alone.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_FALSE(Same(t.Capture(), before)) << t.Dump();
            EXPECT_NE(State(pid), 'T') << "stopped by reading the terminal in the background";
            t.SendKeys({"C-j"});
          }
        }
        EXPECT_TRUE(WaitForScreen(t, before)) << t.Dump();
      }
      // The keyboard is the program's again, in raw mode: one Esc acts at once.
      t.SendKeys({"Escape"});
      for (int i = 0; i < 100 && Same(t.Capture(), before); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_FALSE(Same(t.Capture(), before)) << "Esc did not reach the program\n" << t.Dump();
    }
}

// The heat's GO! screen as it stood when the count began must be back whole as soon as
// the heat ends, before the result screen (which waits for its tune) replaces it. The
// timer lets the cars finish only when told, after the window was made smaller and
// larger again, so the heat outlasts the resize however slow the machine is.
TEST(ScreenComesBackInTmux, ResizedDuringAHeatRedrawnAsTheHeatEnds) {
  Derby derby("");
  test::TimerEmulator timer;
  test::TimerEmulator::Heat heat{{"2.3456", "2.5000"}};
  heat.resultsAfterMs = -1;
  timer.Queue(heat);
  vt::TmuxSession t({SLOPSTER_BINARY, "--track=serial:" + timer.Path(), "--sound=off", "--seed=1", "DERBY"},
                    derby.options);
  if (!t.Available()) GTEST_SKIP() << t.Error();
  ASSERT_TRUE(t.WaitForText("What would you like to do?") && t.WaitStable()) << t.Dump();
  t.SendKeys({"Right"});
  ASSERT_TRUE(t.WaitStable());
  t.SendKeys({"Enter"});
  ASSERT_TRUE(t.WaitForText("No errors detected.") && t.WaitStable()) << t.Dump();
  t.SendKeys({"Space"});
  // The GO! sign (green, top row) comes up as the gate opens.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(vt::TmuxSession::kTimeoutMs);
  vt::TmuxCapture go = t.Capture();
  while (go.Attr(1, 25) != 47 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    go = t.Capture();
  }
  ASSERT_EQ(go.Attr(1, 25), 47) << go.Dump();
  // Nothing is drawn while the heat is counted: once tmux has read what the program
  // wrote, the pane holds the whole frame.
  ASSERT_TRUE(t.WaitForPaneOutput());
  go = t.Capture();
  ASSERT_FALSE(go.Contains("Press ESC to alter results"));
  const pid_t pid = ProgramPid(t);
  ASSERT_GT(pid, 0);

  // Smaller until the program's terminal has the small size (a size changed back
  // before it got there would be no change to the program), then as large again, and
  // the large size on the program's terminal before the heat ends.
  t.Resize(60, 20);
  ASSERT_TRUE(WaitForPaneSize(t, 60, 20));
  t.Resize(80, 25);
  ASSERT_TRUE(WaitForPaneSize(t, 80, 25));
  ASSERT_FALSE(Same(t.Capture(), go)) << "the shrink cut nothing off";
  ASSERT_TRUE(timer.Finish());

  // The heat has ended once the program says so in its state file, which it writes
  // after the heat's repaint and before the result's tune; the result goes on the
  // screen only after the tune. Stopped there, the program leaves the screen as the
  // heat's end left it, once tmux has read all of it.
  ASSERT_TRUE(WaitForResultPublished(derby.dir / "DERBY")) << t.Dump();
  ::kill(pid, SIGSTOP);
  ASSERT_TRUE(WaitForState(pid, true));
  ASSERT_TRUE(t.WaitForPaneOutput());
  const vt::TmuxCapture ended = t.Capture();
  ::kill(pid, SIGCONT);
  ASSERT_FALSE(ended.Contains("Press ESC to alter results")) << "stopped only after the tune\n" << ended.Dump();
  EXPECT_TRUE(Same(ended, go)) << "the heat screen was not redrawn when the heat ended\n" << ended.Dump();
  ASSERT_TRUE(t.WaitForText("Press ESC to alter results")) << t.Dump();
  ASSERT_TRUE(t.WaitForPaneOutput());
  EXPECT_EQ(t.Capture().RowText(25).substr(0, 11), " CUBS____.#") << t.Dump();
}

}  // namespace
}  // namespace slop

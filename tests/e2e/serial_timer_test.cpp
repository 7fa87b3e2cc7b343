// A derby timed by a finish-line timer on a serial line, in tmux: the emulated timer on
// a pseudo-terminal pair, a group of three raced to its place pages, and every heat
// shown and saved with the time the timer reported.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "derbysetup.h"
#include "model/heatrecord.h"
#include "platform/track/tracks_serial.h"
#include "support/fakes.h"
#include "support/timeremulator.h"
#include "tmuxharness.h"
#include "ui/panels.h"
#include "vtharness.h"

namespace slop {
namespace {

const std::vector<std::string> kNames = {"AMY", "BEN", "CAL"};

// The screen's time text for a time as the timer wrote it: the nearest millisecond,
// a half going to the even neighbour.
std::string Shown(const std::string& timerText) {
  std::int64_t ns = 0, bound = 0;
  EXPECT_TRUE(ParseTimerTime(timerText, ns, bound)) << timerText;
  std::int64_t ms = ns / 1'000'000;
  const std::int64_t rest = ns % 1'000'000;
  if (rest > 500'000 || (rest == 500'000 && ms % 2 != 0)) ++ms;
  char text[32];
  std::snprintf(text, sizeof text, "%2lld.%03lld", static_cast<long long>(ms / 1000),
                static_cast<long long>(ms % 1000));
  return text;
}

bool IsPlacePageOf(const vt::TmuxCapture& cap, const std::string& name, const std::string& place) {
  test::TestKit t;
  t.keys.Type('x');
  PlacePage(t.kit, "", name, " WINS", place, "", 31);
  // tmux leaves out the trailing blanks of a row, so blanks are compared by character.
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c) {
      const ScreenCell& want = t.kit.screen.at(r, c);
      if (cap.Cp437(r, c) != want.ch) return false;
      if (want.ch != ' ' && cap.Attr(r, c) != want.attr) return false;
    }
  return true;
}

// A data directory with the group of three, and a calibrated configuration beside it.
void WriteDerby(const test::TempDir& dir) {
  test::WriteOneGroup(dir / "DERBY", "CUBS", kNames);
  test::WriteFile(dir / "slopster.cfg", " 100 \r\n");
}

// From the main menu through the set-up review to the first heat.
void StartDerby(vt::TmuxSession& s) {
  ASSERT_TRUE(s.WaitForText("What would you like to do?")) << s.Dump();
  ASSERT_TRUE(s.WaitStable()) << s.Dump();
  s.SendKeys({"Right"});
  ASSERT_TRUE(s.WaitStable()) << s.Dump();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForText("Review entrant count before proceeding.")) << s.Dump();
  ASSERT_TRUE(s.Capture().Contains("CUBS    : 3 entrants")) << s.Dump();
  ASSERT_TRUE(s.WaitStable()) << s.Dump();
  s.SendText(" ");
}

TEST(SerialTimerInTmux, AGroupOfThreeRacedToItsPlacesWithTheTimersTimes) {
  test::TempDir dir;
  WriteDerby(dir);

  // Heats the timer will run, one per reset; the first two end on a half millisecond.
  test::TimerEmulator timer;
  const std::vector<std::vector<std::string>> times = {
      {"2.3455", "2.6000"}, {"2.9000", "2.3465"}, {"3.0121", "2.8777"}, {"2.5012", "2.5013"},
      {"2.7770", "0.0000"}, {"3.3333", "3.1234"}, {"2.2222", "2.4444"}, {"2.6661", "2.6660"},
      {"2.1009", "2.2009"}, {"3.0000", "2.0001"}, {"2.4567", "2.5678"}, {"2.8888", "2.7777"},
  };
  for (const auto& t : times) timer.Queue({t});

  vt::PtyOptions options;
  options.cwd = dir.path();
  vt::TmuxSession s({SLOPSTER_BINARY, "--track=serial:" + timer.Path(), "--timer=basic,baud=9600", "--seed=5",
                     "--sound=off", "DERBY"},
                    options);
  if (!s.Available()) GTEST_SKIP() << s.Error();
  ASSERT_TRUE(s.WaitForText("What would you like to do?")) << s.Dump();
  // The title page's lower rows may come in a later read than the menu.
  EXPECT_TRUE(s.WaitForText("Timer on " + timer.Path() + " (basic, 9600 baud)")) << s.Dump();
  EXPECT_FALSE(s.Capture().Contains("Simulated track"));
  StartDerby(s);

  struct Prompt {
    std::string label, time;
  };
  std::vector<Prompt> prompts;
  std::vector<std::string> pages;
  std::string last;
  for (int step = 0; step < 120 && (pages.empty() || pages.back().rfind("FIRST", 0) != 0); ++step) {
    ASSERT_TRUE(s.WaitStable()) << s.Dump();
    const vt::TmuxCapture cap = s.Capture();
    std::string status = cap.RowText(25);
    while (!status.empty() && status.back() == ' ') status.pop_back();
    std::string page;
    for (const auto& name : kNames)
      for (const char* place : {"FIRST", "SECOND", "THIRD"})
        if (IsPlacePageOf(cap, name, std::string("  ") + place + " PLACE")) page = std::string(place) + " " + name;
    const std::string state = page.empty() ? status : "page " + page;
    if (state == last) continue;
    if (!page.empty()) {
      pages.push_back(page);
    } else if (status.find("Press ESC to alter results") != std::string::npos) {
      prompts.push_back({status.substr(1, 12), status.substr(status.size() - 6)});
    } else {
      continue;  // a heat waiting for the timer or running
    }
    last = state;
    s.SendText("c");
  }
  ASSERT_EQ(pages.size(), 3u) << s.Dump();
  EXPECT_EQ(pages[0].rfind("THIRD ", 0), 0u);
  EXPECT_EQ(pages[1].rfind("SECOND ", 0), 0u);
  EXPECT_EQ(pages[2].rfind("FIRST ", 0), 0u);

  // Every heat the timer ran was shown with its winner's time and saved with it.
  const std::vector<test::TimerEmulator::Heat> ran = timer.Ran();
  ASSERT_EQ(prompts.size(), ran.size()) << s.Dump();
  ASSERT_GE(prompts.size(), 4u);
  EXPECT_EQ(prompts[0].time, " 2.346");  // 2.3455 s: the half goes to the even 2.346
  EXPECT_EQ(prompts[1].time, " 2.346");  // 2.3465 s: and stays at the even 2.346
  for (std::size_t i = 0; i < prompts.size(); ++i) {
    SCOPED_TRACE(prompts[i].label);
    const std::string& blue = ran[i].times[0];
    const std::string& gold = ran[i].times[1];
    const bool blueFirst = gold == "0.0000" || std::stod(blue) < std::stod(gold);
    EXPECT_EQ(prompts[i].time, Shown(blueFirst ? blue : gold));
    HeatRecord r;
    int error = 0;
    ASSERT_EQ(ReadHeatRecord(dir / ("DERBY/" + prompts[i].label), r, error), RecordState::Found) << error;
    EXPECT_EQ(r.Time(), prompts[i].time);
    EXPECT_EQ(r.Winner(), blueFirst ? r.Blue() : r.Gold());  // lane 1 is Blue
  }
  // Each heat began with a reset, and the gate was asked for while waiting.
  EXPECT_GE(timer.Count('R'), static_cast<int>(ran.size()));
  EXPECT_GT(timer.Count('C'), 0);

  ASSERT_TRUE(s.WaitForText("What would you like to do?")) << s.Dump();
  ASSERT_TRUE(s.WaitStable()) << s.Dump();
  s.SendKeys({"Left"});
  ASSERT_TRUE(s.WaitStable()) << s.Dump();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForText("Are you sure you want to exit?")) << s.Dump();
  s.SendKeys({"Enter"});
  const auto status = s.WaitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
  // The device was let go.
  const int fd = ::open(timer.Terminal().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  ::close(fd);
}

// Esc while the cars are on the track forces the timer's end and opens the heat abort
// menu; a timer that falls silent between heats is named on the status line and the
// race goes on when it answers again.
TEST(SerialTimerInTmux, EscForcesTheEndAndASilentTimerIsReported) {
  test::TempDir dir;
  WriteDerby(dir);
  test::TimerEmulator timer;
  timer.Queue({{"2.0000", "2.1000"}, 30, -1});  // the cars never reach the finish
  for (int i = 0; i < 6; ++i) timer.Queue({{"2.5000", "2.4000"}});
  vt::PtyOptions options;
  options.cwd = dir.path();
  vt::TmuxSession s({SLOPSTER_BINARY, "--track=serial:" + timer.Path(), "--seed=5", "--sound=off", "DERBY"}, options);
  if (!s.Available()) GTEST_SKIP() << s.Error();
  StartDerby(s);

  for (int i = 0; i < 200 && timer.GatesOpened() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(timer.GatesOpened(), 1) << s.Dump();
  std::this_thread::sleep_for(std::chrono::milliseconds(150));  // the heat is counting
  s.SendKeys({"Escape"});
  ASSERT_TRUE(s.WaitForText("Heat Abort:")) << s.Dump();
  EXPECT_TRUE(timer.WaitFor('F', 1));
  s.SendKeys({"Enter"});  // Continue Race: the heat is run again
  ASSERT_TRUE(s.WaitForText("Press ESC to alter results")) << s.Dump();
  EXPECT_TRUE(s.Capture().Contains(" 2.400")) << s.Dump();

  timer.Silence(true);
  ASSERT_TRUE(s.WaitStable()) << s.Dump();
  s.SendText("c");
  ASSERT_TRUE(s.WaitForText("Timer not answering - check the serial cable.")) << s.Dump();
  timer.Silence(false);
  ASSERT_TRUE(s.WaitForText("Press ESC to alter results")) << s.Dump();
  EXPECT_EQ(timer.Ran().size(), 2u);
}

// A timer's garbled lines, on the program's own terminal: a later readable report for
// the lane counts, a heat with nothing readable says so and is run again, NULs around
// a time are no part of it, and a heat decided without a lane's report says which.
TEST(SerialTimerOnPty, GarbledReportsNeverDecideAHeatNorHoldItUp) {
  using namespace std::string_literals;
  test::TempDir dir;
  WriteDerby(dir);
  test::TimerEmulator timer;
  for (const std::string& report : {"1 1e3\r\n1 2.5000\r\n2 2.6000\r\nE\r\n"s, "1 1e3\r\n2 1,5\r\nE\r\n"s,
                                    "2 2.4000\0\0\r\n1 2.5000\0\r\nE\r\n"s, "1 2.3000\r\n2 1e3\r\nE\r\n"s}) {
    // The gate opens late enough for the READY screen to be seen between two heats.
    test::TimerEmulator::Heat heat{{"9.0000", "9.0000"}, 400};
    heat.report = report;
    timer.Queue(heat);
  }
  vt::PtyOptions options;
  options.cwd = dir.path();
  vt::PtySession s({SLOPSTER_BINARY, "--track=serial:" + timer.Path(), "--seed=5", "--sound=off", "DERBY"}, options);
  ASSERT_NO_FATAL_FAILURE(test::OpenRunDerby(s));
  s.PressChar(' ');

  // Each result as shown and saved: the lane that won, its time and the bottom row.
  auto result = [&](bool blueWins, const std::string& time, const std::string& note) {
    ASSERT_TRUE(s.WaitForText("Press ESC to alter results")) << s.Dump();
    const std::string status = s.RowText(25);
    EXPECT_NE(status.find(time), std::string::npos) << status;
    const std::string bottom = s.RowText(24);
    if (note.empty()) {
      EXPECT_EQ(bottom.find_first_not_of(' '), std::string::npos) << bottom;
    } else {
      EXPECT_NE(bottom.find(note), std::string::npos) << s.Dump();
    }
    HeatRecord r;
    int error = 0;
    s.PressChar('c');
    ASSERT_TRUE(s.WaitForText("Track READY!")) << s.Dump();
    ASSERT_EQ(ReadHeatRecord(dir / ("DERBY/" + status.substr(1, 12)), r, error), RecordState::Found) << status;
    EXPECT_EQ(r.Time(), time);
    EXPECT_EQ(r.Winner(), blueWins ? r.Blue() : r.Gold());
  };
  ASSERT_NO_FATAL_FAILURE(result(true, " 2.500", ""));
  ASSERT_TRUE(s.WaitForText("No time from the timer could be read: the heat is run again.")) << s.Dump();
  const std::string unreadLabel = s.RowText(25).substr(1, 12);
  EXPECT_FALSE(std::filesystem::exists(dir / ("DERBY/" + unreadLabel)));
  s.PressChar(' ');
  ASSERT_TRUE(s.WaitForText("Track READY!")) << s.Dump();
  EXPECT_EQ(s.RowText(25).substr(1, 12), unreadLabel);  // the same heat again
  ASSERT_NO_FATAL_FAILURE(result(false, " 2.400", ""));
  ASSERT_NO_FATAL_FAILURE(result(true, " 2.300", "Gold time could not be read: re-run"));

  ASSERT_NO_FATAL_FAILURE(test::EndRaceFromTheHeat(s));
  test::LeaveProgram(s);
  EXPECT_EQ(timer.Ran().size(), 4u);
}

// On the program's own terminal after it ends: a device that is not there is refused
// with the devices that are, and a run in which the timer sent unreadable lines says so.
TEST(SerialTimerOnPty, RefusalsAndUnreadLinesAreToldOnTheTerminal) {
  test::TempDir dir;
  WriteDerby(dir);
  vt::PtyOptions options;
  options.cwd = dir.path();
  {
    vt::PtySession s({SLOPSTER_BINARY, "--track=serial:" + dir / "ttyUSB9", "DERBY"}, options);
    const auto status = s.WaitExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 3);
    EXPECT_TRUE(s.Screen().Contains("Cannot open the timer's serial device")) << s.Dump();
    EXPECT_TRUE(s.Screen().Contains("erial devices")) << s.Dump();
  }
  test::TimerEmulator timer(test::TimerEmulator::Line);
  vt::PtySession s({SLOPSTER_BINARY, "--track=serial:" + timer.Path(), "--timer=line", "--sound=off", "DERBY"},
                   options);
  ASSERT_NO_FATAL_FAILURE(test::OpenRunDerby(s));
  s.PressChar(' ');
  // The first heat waits on a ready track (no heat comes); the timer's noise is read.
  ASSERT_TRUE(s.WaitForText("Track READY!")) << s.Dump();
  timer.Send("A=2.345! B=2.456\r\n\x01\x02junk\r\n");  // another timer's form, and noise
  s.Pump(300);
  ASSERT_NO_FATAL_FAILURE(test::EndRaceFromTheHeat(s));
  test::LeaveProgram(s);
  EXPECT_TRUE(s.Screen().Contains("slopster: 2 lines from the timer could not be read (check --timer)")) << s.Dump();
}

}  // namespace
}  // namespace slop

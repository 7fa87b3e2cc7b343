#pragma once
// What the end-to-end tests of a derby share: a data directory with one group of
// entrants, going from the main menu into Run Derby, telling a place page from the
// rest, answering a group's race through to its places, and leaving the program from the main menu with its exit
// checked.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <functional>
#include <string>
#include <vector>

#include "entrants/namefile.h"
#include "model/derbydata.h"
#include "platform/terminal/screenmodel.h"
#include "support/fakes.h"
#include "ui/panels.h"
#include "vtharness.h"

namespace slop::test {

// Writes DATADIR/slopster.lst with `group` as group 1 and `names` as its entrants.
inline void WriteOneGroup(const std::string& dataDir, const std::string& group, const std::vector<std::string>& names) {
  TestKit t;
  DerbyData data;
  data.DataDir = dataDir;
  ::mkdir(data.DataDir.c_str(), 0777);
  data.GroupName(1) = MakeField(group);
  for (std::size_t i = 0; i < names.size(); ++i) data.NameLine(1, static_cast<int>(i) + 1, 1) = MakeField(names[i]);
  ASSERT_TRUE(SaveNameList(t.kit, data));
}

// True when the terminal shows `want` cell for cell (rows 1 to 25).
inline bool SameScreen(const vt::PtySession& s, const ScreenModel& want) {
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c)
      if (s.Cp437(r, c) != want.at(r, c).ch || s.Attr(r, c) != want.at(r, c).attr) return false;
  return true;
}

// A place page fills the whole screen in one colour.
inline bool IsPlacePage(const vt::PtySession& s) {
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c)
      if (s.Attr(r, c) != 31) return false;
  return true;
}

// The place page of `name` for `place` ("  FIRST PLACE"), as the program draws it.
inline ScreenModel PlacePageOf(const std::string& name, const std::string& place) {
  TestKit t;
  t.keys.Type('x');
  PlacePage(t.kit, "", name, " WINS", place, "", 31);
  return t.kit.screen;
}

// A screen row without its trailing blanks.
inline std::string Trimmed(std::string t) {
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

// The race screen as it stands: its status line, whether it is a place page, and a key
// that changes whenever what it shows does ("page" and the place page's rows, or the
// status line).
struct RaceScreen {
  std::string status;
  bool page = false;
  std::string state;
};

inline RaceScreen ReadRaceScreen(const vt::PtySession& s) {
  RaceScreen r;
  r.status = Trimmed(s.RowText(25));
  r.page = IsPlacePage(s);
  r.state = r.page ? "page" + s.RowText(6) + s.RowText(16) : r.status;
  return r;
}

// The screens of a race that wait for the operator.
enum class RaceStep { Result, Tie, Page };

// A test's operator at the race: what it looks at while it answers.
struct RaceOperator {
  // Checked before each look: true ends the race's answering.
  std::function<bool()> done;
  // A result prompt, tie notice or place page, before C answers it.
  std::function<void(RaceStep, const RaceScreen&)> shown;
  // The same screen, right after C was pressed.
  std::function<void(RaceStep, const RaceScreen&)> answered;
  // A still screen while the program waits for the track or times a heat: a track the
  // test drives runs its heat when the program is ready.
  std::function<void(const RaceScreen&)> waiting;
};

// Once the race has started: looks at the screen whenever it stands still, at most
// `looks` times, and answers every result prompt, tie notice and place page with C (a
// screen already answered is passed over until it changes), telling `op` what it saw.
// Stops at a fatal failure in `op`.
inline void OperateRace(vt::PtySession& s, int looks, const RaceOperator& op) {
  std::string last;
  for (int look = 0; look < looks && !(op.done && op.done()); ++look) {
    ASSERT_TRUE(s.WaitStable()) << s.Dump();
    const RaceScreen screen = ReadRaceScreen(s);
    if (screen.state == last) {
      s.Pump(50);
      continue;
    }
    RaceStep step;
    if (screen.page) {
      step = RaceStep::Page;
    } else if (screen.status.find("Press ESC to alter results") != std::string::npos) {
      step = RaceStep::Result;
    } else if (screen.status.find("Tie declared") != std::string::npos) {
      step = RaceStep::Tie;
    } else {
      if (op.waiting) op.waiting(screen);
      if (::testing::Test::HasFatalFailure()) return;
      s.Pump(50);  // waiting for the track, or a heat running
      continue;
    }
    if (op.shown) op.shown(step, screen);
    if (::testing::Test::HasFatalFailure()) return;
    last = screen.state;
    s.PressChar('c');
    if (op.answered) op.answered(step, screen);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// What a group's race showed while AnswerTheRace answered it.
struct RaceShown {
  struct Prompt {
    std::string label, time;  // the heat's record name and its time as shown
    bool blueWon;
  };
  std::vector<Prompt> prompts;  // the results prompt after each heat
  int ties = 0, places = 0;     // tie notices and place pages
};

// Once the race has started: answers every results prompt, tie notice and place page
// with C until three place pages have been shown, looking at no more than `screens`
// screens, and notes what each showed in `shown`. `waiting`, when given, is told the
// status line each time the screen stands still while the program waits for the track
// or times a heat: a track the test drives runs its heat when the program is ready.
inline void AnswerTheRace(vt::PtySession& s, int screens, RaceShown& shown,
                          const std::function<void(const std::string& status)>& waiting = nullptr) {
  RaceOperator op;
  op.done = [&] { return shown.places >= 3; };
  op.shown = [&](RaceStep step, const RaceScreen& screen) {
    const std::string& status = screen.status;
    if (step == RaceStep::Page) ++shown.places;
    if (step == RaceStep::Tie) ++shown.ties;
    if (step == RaceStep::Result)
      shown.prompts.push_back({status.substr(1, 12), status.substr(status.size() - 6), s.Attr(24, 80) == 16});
  };
  if (waiting) op.waiting = [&](const RaceScreen& screen) { waiting(screen.status); };
  OperateRace(s, screens, op);
}

// From the main menu, once `menuShown` is on screen: Run Derby, up to the review of the
// entrant counts (the caller starts the race).
inline void OpenRunDerby(vt::PtySession& s, const std::string& menuShown = "What would you like to do?") {
  ASSERT_TRUE(s.WaitForText(menuShown)) << s.Dump();
  s.Press(VTERM_KEY_RIGHT);
  s.Press(VTERM_KEY_ENTER);
  ASSERT_TRUE(s.WaitForText("Review entrant count before proceeding.")) << s.Dump();
}

// With no configuration file the program warns of the track's timing first: past that
// warning, then Run Derby as above.
inline void OpenRunDerbyUncalibrated(vt::PtySession& s) {
  ASSERT_TRUE(s.WaitForText("Track timing not properly set!")) << s.Dump();
  s.Press(VTERM_KEY_ENTER);
  ASSERT_NO_FATAL_FAILURE(OpenRunDerby(s, "Run Derby"));
}

// During a heat: Esc, then End Race from the heat abort menu, confirmed.
inline void EndRaceFromTheHeat(vt::PtySession& s) {
  s.Press(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(s.WaitForText("Heat Abort:")) << s.Dump();
  for (int i = 0; i < 3; ++i) s.Press(VTERM_KEY_RIGHT);
  s.Press(VTERM_KEY_ENTER);  // End Race
  ASSERT_TRUE(s.WaitForText("Are you sure you want to end the race?")) << s.Dump();
  s.Press(VTERM_KEY_RIGHT);
  s.Press(VTERM_KEY_ENTER);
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

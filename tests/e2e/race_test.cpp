// A whole derby in a real terminal: one group of five on a script track, every heat
// answered, the place pages read off the screen, and the heat records on disk checked
// against what was shown.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "derbysetup.h"
#include "entrants/namefile.h"
#include "model/derbydata.h"
#include "model/heatrecord.h"
#include "platform/files/files.h"
#include "support/fakes.h"
#include "ui/bigtext.h"
#include "vtharness.h"

namespace slop {
namespace {

const std::vector<std::string> kNames = {"AMY", "BEN", "CAL", "DAN", "EVE"};

// The cells BlockText writes, as a screen of their own.
bool ShowsBlockText(const vt::PtySession& s, const std::string& text, int row, int col, int attr) {
  test::TestKit t;
  const ScreenCell unwritten{1, 1};
  t.kit.screen.cells.fill(unwritten);
  BlockText(t.kit, text, row, col, attr);
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c) {
      const ScreenCell& w = t.kit.screen.at(r, c);
      if (w == unwritten) continue;
      if (s.Cp437(r, c) != w.ch || s.Attr(r, c) != w.attr) return false;
    }
  return true;
}

struct Prompt {
  std::string label, time;
  bool blueWon;
  std::string winnerName;  // read off the screen: the winner's name lines stay up
};

TEST(RaceEndToEnd, OneGroupOfFiveOnAScriptTrack) {
  test::TempDir dir;
  test::WriteOneGroup(dir / "DERBY", "CUBS", kNames);
  std::string script = "# one heat a line, winners taking turns\n";
  for (int i = 0; i < 40; ++i) script += (i % 3 == 2 ? "G 3." : "B 2.") + std::to_string(100 + i) + "\n";
  test::WriteFile(dir / "heats.txt", script);

  vt::PtyOptions options;
  options.cwd = dir.path();
  vt::PtySession s({SLOPSTER_BINARY, "--track=script:heats.txt", "--seed=3", "--sound=off", "DERBY"}, options);
  // No configuration file in this directory: the program says so first.
  ASSERT_NO_FATAL_FAILURE(test::OpenRunDerbyUncalibrated(s));
  ASSERT_TRUE(s.Screen().Contains("CUBS    : 5 entrants")) << s.Dump();
  s.PressChar(' ');

  std::vector<Prompt> prompts;
  std::vector<std::string> pages;  // "THIRD AMY", ...
  std::string last;
  for (int step = 0; step < 200 && (pages.empty() || pages.back().rfind("FIRST", 0) != 0); ++step) {
    ASSERT_TRUE(s.WaitStable()) << s.Dump();
    const std::string status = test::Trimmed(s.RowText(25));
    const bool page = test::IsPlacePage(s);
    const std::string state = page ? "page" + s.RowText(6) + s.RowText(16) : status;
    if (state == last) {
      s.Pump(50);
      continue;
    }
    if (page) {
      bool known = false;
      for (const auto& name : kNames)
        for (const char* place : {"FIRST", "SECOND", "THIRD"})
          if (test::SameScreen(s, test::PlacePageOf(name, std::string("  ") + place + " PLACE"))) {
            pages.push_back(std::string(place) + " " + name);
            known = true;
          }
      ASSERT_TRUE(known) << s.Dump();
    } else if (status.find("Press ESC to alter results") != std::string::npos) {
      Prompt p;
      p.label = status.substr(1, 12);
      p.time = status.substr(status.size() - 6);
      p.blueWon = s.Attr(24, 80) == 16;
      // An ordinary derby: no heat is noted as unusual.
      EXPECT_EQ(test::Trimmed(s.RowText(24)), "") << s.Dump();
      for (const auto& name : kNames)
        if (ShowsBlockText(s, CentreLine(name), 9, p.blueWon ? 1 : 41, p.blueWon ? 31 : 111)) p.winnerName = name;
      prompts.push_back(p);
    } else if (status.find("Tie declared") == std::string::npos) {
      s.Pump(50);  // the heat is still running
      continue;
    }
    last = state;
    s.PressChar('c');
  }
  ASSERT_EQ(pages.size(), 3u) << s.Dump();
  EXPECT_EQ(pages[0].rfind("THIRD ", 0), 0u);
  EXPECT_EQ(pages[1].rfind("SECOND ", 0), 0u);
  EXPECT_EQ(pages[2].rfind("FIRST ", 0), 0u);

  // Every heat shown is on disk with the lanes, winner and time the screen showed.
  std::map<std::string, HeatRecord> records;
  for (const auto& p : prompts) {
    SCOPED_TRACE(p.label);
    HeatRecord r;
    int error = 0;
    ASSERT_EQ(ReadHeatRecord(dir / ("DERBY/" + p.label), r, error), RecordState::Found);
    EXPECT_EQ(r.Time(), p.time);
    EXPECT_EQ(r.Winner(), p.winnerName);
    EXPECT_EQ(r.Winner(), p.blueWon ? r.Blue() : r.Gold());
    records[p.label] = r;
  }
  // And nothing else was saved.
  std::set<std::string> onDisk, shown;
  for (const auto& e : std::filesystem::directory_iterator(dir / "DERBY"))
    if (e.path().extension().string().rfind(".#", 0) == 0) onDisk.insert(e.path().filename().string());
  for (const auto& p : prompts) shown.insert(p.label);
  EXPECT_EQ(onDisk, shown);
  EXPECT_GE(prompts.size(), 10u);
  // The pages name the places the records give.
  const HeatRecord& last49 = records.count("CUBS____.#49") ? records["CUBS____.#49"] : records["CUBS____.#43"];
  const HeatRecord& final = records.count("CUBS____.#50") ? records["CUBS____.#50"] : records["CUBS____.#44"];
  EXPECT_EQ(pages[0], "THIRD " + last49.Loser());
  EXPECT_EQ(pages[1], "SECOND " + final.Loser());
  EXPECT_EQ(pages[2], "FIRST " + final.Winner());

  // Back at the main menu; leave the program.
  test::LeaveProgram(s);
}

// One heat at three times the others and one finished 0.1 s after the gate: each says
// so on its result screen and in the live state file, is saved as timed, and the
// heats around them say nothing.
TEST(RaceEndToEnd, UnusualTimesAreNotedAndTheRestAreNot) {
  const std::vector<std::string> names = {"AMY", "BEN", "CAL", "DAN", "EVE", "FAY", "GUS", "HAL"};
  test::TempDir dir;
  test::WriteOneGroup(dir / "DERBY", "CUBS", names);
  test::WriteFile(dir / "slopster.cfg", " 100 \r\n");
  std::string script;
  for (int i = 0; i < 60; ++i) {
    const std::string time = i == 10 ? "7.500" : i == 11 ? "0.100" : "2." + std::to_string(300 + 37 * (i % 9));
    script += (i % 2 == 0 ? "B " : "G ") + time + "\n";
  }
  test::WriteFile(dir / "heats.txt", script);
  vt::PtyOptions options;
  options.cwd = dir.path();
  vt::PtySession s({SLOPSTER_BINARY, "--track=script:heats.txt", "--seed=3", "--sound=off", "DERBY"}, options);
  ASSERT_NO_FATAL_FAILURE(test::OpenRunDerby(s));
  s.PressChar(' ');

  const std::string note = "Unusual time: check the track, Esc to re-run";
  std::vector<std::string> times, notes, published;
  std::string last;
  for (int step = 0; step < 400 && times.size() < 14; ++step) {
    ASSERT_TRUE(s.WaitStable()) << s.Dump();
    const std::string status = test::Trimmed(s.RowText(25));
    if (status == last || status.find("Press ESC to alter results") == std::string::npos) {
      s.Pump(50);
      continue;
    }
    last = status;
    times.push_back(status.substr(status.size() - 6));
    std::string bottom = test::Trimmed(s.RowText(24));
    notes.push_back(bottom.erase(0, bottom.find_first_not_of(' ')));
    std::string now;
    EXPECT_EQ(ReadWholeFile(dir / "DERBY/slopster.now", now, 1 << 16), 0);
    const auto at = now.find("\nnote ");
    published.push_back(at == std::string::npos ? "" : now.substr(at + 6, now.find('\n', at + 1) - at - 6));
    s.PressChar('c');
  }
  ASSERT_EQ(times.size(), 14u) << s.Dump();
  for (std::size_t i = 0; i < times.size(); ++i) {
    SCOPED_TRACE("heat " + std::to_string(i + 1) + " in" + times[i]);
    const bool unusual = i == 10 || i == 11;
    EXPECT_EQ(notes[i], unusual ? note : "");
    EXPECT_EQ(published[i], unusual ? note : "");
  }
  EXPECT_EQ(times[10], " 7.500");
  EXPECT_EQ(times[11], "  .100");
  // Saved as timed: the note changes no record.
  std::set<std::string> saved;
  for (const auto& e : std::filesystem::directory_iterator(dir / "DERBY")) {
    HeatRecord r;
    int error = 0;
    if (e.path().extension().string().rfind(".#", 0) == 0 &&
        ReadHeatRecord(e.path().string(), r, error) == RecordState::Found)
      saved.insert(r.Time());
  }
  EXPECT_TRUE(saved.count(" 7.500") && saved.count("  .100"));
}

}  // namespace
}  // namespace slop

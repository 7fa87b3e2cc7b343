// A race resumed after a power cut, in tmux: with --use-saved-heats no question is
// asked and the race goes on from the first heat without a record, leaving the same
// heat records and results file as answering "Use existing heat" at every question.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "derbysetup.h"
#include "support/fakes.h"
#include "tmuxharness.h"

namespace slop {
namespace {

const std::vector<std::string> kNames = {"AMY", "BEN", "CAL", "DOT"};

std::string Trimmed(std::string t) {
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

// A place page is block letters on an empty screen: nothing on its top row or its
// status line. (Its one colour is drawn by clearing, which a capture does not show.)
bool PlacePage(const vt::TmuxCapture& c) { return Trimmed(c.RowText(1)).empty() && Trimmed(c.RowText(25)).empty(); }

// What one run of the race showed.
struct RaceRun {
  std::vector<std::string> prompts;  // the record name of each heat whose result was shown
  int questions = 0;                 // "Use existing heat|Rerun this heat|End Race"
  int places = 0;
};

std::vector<std::string> Program(bool useSaved) {
  std::vector<std::string> argv = {SLOPSTER_BINARY, "--track=script:heats.txt", "--seed=7", "--sound=off"};
  if (useSaved) argv.push_back("--use-saved-heats");
  argv.push_back("DERBY");
  return argv;
}

// One key at a time, each once the screen is still: a menu takes no key typed ahead.
void Keys(vt::TmuxSession& t, const std::vector<std::string>& keys) {
  for (const auto& k : keys) {
    ASSERT_TRUE(t.WaitStable()) << t.Dump();
    t.SendKeys({k});
  }
}

void StartRace(vt::TmuxSession& t) {
  ASSERT_TRUE(t.WaitForText("What would you like to do?")) << t.Dump();
  Keys(t, {"Right", "Enter"});
  ASSERT_TRUE(t.WaitForText("Review entrant count before proceeding.")) << t.Dump();
  Keys(t, {"Space"});
}

// Answers the race until the main menu is back (or, with `stopAt`, until that many
// results have been shown, the last one left unanswered): C to every result, tie
// and place page, Enter ("Use existing heat") to every question.
void Answer(vt::TmuxSession& t, RaceRun& run, std::size_t stopAt = 0) {
  std::string last;
  for (int step = 0; step < 400; ++step) {
    ASSERT_TRUE(t.WaitStable()) << t.Dump();
    const vt::TmuxCapture c = t.Capture();
    const std::string status = Trimmed(c.RowText(25));
    const bool page = PlacePage(c);
    const std::string state = page ? "page" + c.RowText(6) + c.RowText(16) : status;
    if (state == last) continue;
    if (c.Contains("What would you like to do?")) return;
    if (c.Contains("Use existing heat")) {
      ++run.questions;
      t.SendKeys({"Enter"});
    } else if (page) {
      ++run.places;
      t.SendText("c");
    } else if (status.find("Press ESC to alter results") != std::string::npos) {
      run.prompts.push_back(status.substr(1, 12));
      if (run.prompts.size() == stopAt) return;
      t.SendText("c");
    } else if (status.find("Tie declared") != std::string::npos) {
      t.SendText("c");
    } else {
      continue;  // the track is getting ready, or a heat is running
    }
    last = state;
  }
  FAIL() << "the race did not end\n" << t.Dump();
}

// The saved heats and the results file of a data directory, by file name.
std::map<std::string, std::string> Outcome(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir + "/DERBY"))
    if (e.path().filename().string().find(".#") != std::string::npos)
      files[e.path().filename().string()] = test::ReadFile(e.path().string());
  if (std::filesystem::exists(dir + "/DERBY.txt")) files["DERBY.txt"] = test::ReadFile(dir + "/DERBY.txt");
  return files;
}

// From the main menu: Print, Generate Result File, then Exit.
void WriteResultsAndLeave(vt::TmuxSession& t) {
  ASSERT_TRUE(t.WaitForText("What would you like to do?")) << t.Dump();
  Keys(t, {"Right", "Right", "Enter"});
  ASSERT_TRUE(t.WaitForText("Print Functions")) << t.Dump();
  Keys(t, {"Right", "Right", "Enter"});
  ASSERT_TRUE(t.WaitForText("What would you like to do?")) << t.Dump();
  Keys(t, {"Left", "Enter"});
  ASSERT_TRUE(t.WaitForText("Are you sure you want to exit?")) << t.Dump();
  Keys(t, {"Enter"});
  const auto status = t.WaitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
}

TEST(ResumeInTmux, SavedHeatsTakenWithoutAQuestionAsUseExistingTakesThem) {
  test::TempDir cut, asked, taken;
  std::string script;
  for (int i = 0; i < 40; ++i) script += (i % 3 == 1 ? "G 3." : "B 2.") + std::to_string(100 + i) + "\n";
  for (const test::TempDir* dir : {&cut, &asked, &taken}) {
    test::WriteFile(*dir / "heats.txt", script);
    test::WriteFile(*dir / "slopster.cfg", " 100 \r\n");
  }
  test::WriteOneGroup(cut / "DERBY", "CUBS", kNames);

  // The evening so far: four heats saved, then the power goes while the fifth
  // heat's result is on the screen.
  RaceRun before;
  {
    vt::PtyOptions options;
    options.cwd = cut.path();
    vt::TmuxSession t(Program(false), options);
    if (!t.Available()) GTEST_SKIP() << t.Error();
    ASSERT_NO_FATAL_FAILURE(StartRace(t));
    ASSERT_NO_FATAL_FAILURE(Answer(t, before, 5));
    t.KillSession();
  }
  ASSERT_EQ(before.prompts.size(), 5u);
  for (const test::TempDir* dir : {&asked, &taken})
    std::filesystem::copy(cut / "DERBY", *dir / "DERBY", std::filesystem::copy_options::recursive);
  const auto savedBefore = Outcome(asked.path());
  ASSERT_EQ(savedBefore.size(), 4u);
  ASSERT_EQ(savedBefore.count(before.prompts[4]), 0u) << "the fifth heat was not saved";

  RaceRun withQuestions, withOption;
  for (auto [dir, useSaved, run] : {std::tuple{&asked, false, &withQuestions}, std::tuple{&taken, true, &withOption}}) {
    vt::PtyOptions options;
    options.cwd = dir->path();
    vt::TmuxSession t(Program(useSaved), options);
    ASSERT_NO_FATAL_FAILURE(StartRace(t));
    ASSERT_NO_FATAL_FAILURE(Answer(t, *run));
    ASSERT_NO_FATAL_FAILURE(WriteResultsAndLeave(t));
  }
  EXPECT_EQ(withQuestions.questions, 4);
  EXPECT_EQ(withOption.questions, 0);
  ASSERT_FALSE(withOption.prompts.empty());
  EXPECT_EQ(withOption.prompts.front(), before.prompts[4]) << "the race goes on from the first heat without a record";
  EXPECT_EQ(withOption.prompts, withQuestions.prompts);
  EXPECT_EQ(withOption.places, 3);
  EXPECT_EQ(Outcome(taken.path()), Outcome(asked.path()));
}

}  // namespace
}  // namespace slop

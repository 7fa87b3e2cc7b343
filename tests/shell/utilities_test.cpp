// The utilities menu and the deletion of saved heats: what is deleted, what is not,
// and that nothing outside the data directory is touched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/resultsfile.h"
#include "shell/utilities.h"
#include "shellkit.h"
#include "support/ordinaryuser.h"

namespace slop {
namespace {

TEST(HeatRecordName, ExtensionMustBeginWithHash) {
  for (const char* yes : {"CUBS____.#05", "a.#", "a.b.#7", "x.##", "WOLVES__.#1x"})
    EXPECT_TRUE(IsHeatRecordName(yes)) << yes;
  for (const char* no : {"slopster.lst", "slopster.now", "CUBS____#05", ".#05", "a.#05.bak", "a.", "#05", "a.x#05", ""})
    EXPECT_FALSE(IsHeatRecordName(no)) << no;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

TEST(DeleteSavedHeats, OnlyRecordFilesAndLinksDirectlyInside) {
  test::ShellBench b;
  b.AddGroup(1, "CUBS", {"AL", "BO"});
  const test::TempDir outside;
  test::WriteFile(outside / "keep.#01", "outside");
  ::mkdir((outside / "dir").c_str(), 0777);
  test::WriteFile(outside / "dir/inner.#02", "outside too");

  b.SaveHeat(1, 5, "AL", "BO", "AL", "BO", " 2.345");
  const std::string dd = b.dir / "DERBY";
  test::WriteFile(dd + "/x.#", "");
  ::symlink((outside / "keep.#01").c_str(), (dd + "/link.#01").c_str());
  ::symlink((outside / "dir").c_str(), (dd + "/dirlink.#02").c_str());
  ::symlink((dd + "/nowhere").c_str(), (dd + "/dangling.#03").c_str());
  const char* kept[] = {"slopster.lst",      "notes.txt", "a.#05.bak",    ".#07",         "sub.#04",
                        "sub.#04/inner.#01", "pipe.#06",  "slopster.jnl", "slopster.lock"};
  test::WriteFile(dd + "/slopster.lst", "names");
  test::WriteFile(dd + "/slopster.jnl", "a save's journal");
  test::WriteFile(dd + "/slopster.lock", "1\n");
  test::WriteFile(dd + "/notes.txt", "notes");
  test::WriteFile(dd + "/a.#05.bak", "bak");
  test::WriteFile(dd + "/.#07", "hidden");
  ::mkdir((dd + "/sub.#04").c_str(), 0777);
  test::WriteFile(dd + "/sub.#04/inner.#01", "nested");
  ::mkfifo((dd + "/pipe.#06").c_str(), 0666);
  test::WriteFile(b.dir / "DERBY.txt", "results");

  b.Choose(3);  // Delete Saved Heats
  b.Choose(2);  // Yes
  UtilitiesMenu(b.d);
  EXPECT_EQ(b.keys.Left(), 0u);
  EXPECT_NE(test::RowText(b.SeenAt(3), 10).find("Are you sure you want to delete all saved heats under DERBY?"),
            std::string::npos)
      << test::RowText(b.SeenAt(3), 10);

  for (const char* gone : {"CUBS____.#05", "x.#", "link.#01", "dirlink.#02", "dangling.#03"})
    EXPECT_FALSE(Exists(dd + "/" + gone)) << gone;
  for (const char* k : kept) EXPECT_TRUE(Exists(dd + "/" + k)) << k;
  EXPECT_EQ(test::ReadFile(outside / "keep.#01"), "outside");
  EXPECT_EQ(test::ReadFile(outside / "dir/inner.#02"), "outside too");
  EXPECT_EQ(test::ReadFile(b.dir / "DERBY.txt"), "results");

  // A new results file then holds no heats and no places.
  int error = 0;
  ASSERT_TRUE(WriteResultsFile(b.d, error));
  EXPECT_EQ(b.Results().find('['), std::string::npos);
  EXPECT_NE(b.Results().find("VICTORIES: 0 \r\n    GOLD TRACK"), std::string::npos);
}

TEST(DeleteSavedHeats, NothingWithoutYesAndSilentWhenNothingMatches) {
  for (int answer : {0, 1}) {
    test::ShellBench b;
    b.AddGroup(1, "CUBS", {"AL", "BO"});
    b.SaveHeat(1, 5, "AL", "BO", "AL", "BO", " 2.345");
    b.Choose(3);
    b.Choose(answer);
    UtilitiesMenu(b.d);
    EXPECT_EQ(b.keys.Left(), 0u);
    EXPECT_TRUE(Exists(b.dir / "DERBY/CUBS____.#05")) << "answer " << answer;
  }
  // "Yes" with no records, and with no data directory at all: no message follows
  // (the key script ends with the confirmation).
  for (bool dirThere : {true, false}) {
    test::ShellBench b;
    if (!dirThere) ::rmdir((b.dir / "DERBY").c_str());
    b.Choose(3);
    b.Choose(2);
    UtilitiesMenu(b.d);
    EXPECT_EQ(b.keys.Left(), 0u);
    EXPECT_EQ(b.keys.reads, 5);
  }
}

// A long data directory name is cut at its front so that the question keeps its box.
TEST(DeleteSavedHeats, ALongDirectoryNameKeepsTheBoxWhole) {
  test::ShellBench b;
  b.d.data.DataDir = "races/RACES-OF-THE-SPRING-DERBY-2026-HALL-B";
  b.Choose(3);
  b.Choose(1);  // No
  UtilitiesMenu(b.d);
  const ScreenModel& s = b.SeenAt(3);
  // 76 characters, the widest title: the box spans the whole width.
  const std::string title = "Are you sure you want to delete all saved heats under ...-DERBY-2026-HALL-B?";
  EXPECT_EQ(test::RowText(s, 10, 3, 78), title) << test::RowText(s, 10);
  // The frame's sides stand on either side of the title, its corners above and below.
  EXPECT_EQ(s.at(10, 1).ch, 0xB3);
  EXPECT_EQ(s.at(10, 80).ch, 0xB3);
  EXPECT_EQ(s.at(8, 1).ch, 0xDA);
  EXPECT_EQ(s.at(15, 80).ch, 0xD9);
  EXPECT_EQ(TitleWithDataDir("Are you sure you want to delete all saved heats under ", "DERBY", "?"),
            "Are you sure you want to delete all saved heats under DERBY?");
}

TEST(DeleteSavedHeats, ARecordThatCannotBeRemovedIsReported) {
  test::ShellBench b;
  b.AddGroup(1, "CUBS", {"AL", "BO"});
  b.SaveHeat(1, 5, "AL", "BO", "AL", "BO", " 2.345");
  test::OrdinaryUser::OpenUp(b.dir.path());
  ::chmod((b.dir / "DERBY").c_str(), 0555);
  const test::OrdinaryUser user;  // root may remove files from a read-only directory
  b.Choose(3);
  b.Choose(2);
  b.Choose(1);  // OK to the report
  UtilitiesMenu(b.d);
  EXPECT_EQ(b.keys.Left(), 0u);
  EXPECT_NE(test::RowText(b.SeenAt(5), 10).find("1 saved heat could not be deleted: Permission denied"),
            std::string::npos)
      << test::RowText(b.SeenAt(5), 10);
  EXPECT_TRUE(Exists(b.dir / "DERBY/CUBS____.#05"));
}

TEST(UtilitiesMenu, ManualRaceAsksForEachWinner) {
  test::ShellBench b;
  b.AddGroup(1, "CUBS", {"AL", "BO"});
  b.Choose(1);              // Manual Race
  b.keys.Type(key::Enter);  // the set-up review: go ahead
  b.Choose(0);              // no winner chosen for the first heat...
  b.Choose(2);              // ...and yes, leave the race
  UtilitiesMenu(b.d);
  EXPECT_EQ(b.keys.Left(), 0u);
  EXPECT_NE(test::RowText(b.SeenAt(2), 25).find("Select the winner ("), std::string::npos)
      << test::RowText(b.SeenAt(2), 25);
  EXPECT_EQ(b.d.data.RaceMode, 0);
}

TEST(UtilitiesMenu, ManualRaceWithUnfitListsDoesNotRace) {
  test::ShellBench b;  // no groups at all
  b.Choose(1);
  b.Choose(1);  // OK to the review's complaint
  UtilitiesMenu(b.d);
  EXPECT_EQ(b.keys.Left(), 0u);
  EXPECT_EQ(b.d.data.RaceMode, 0);
}

TEST(UtilitiesMenu, TrackTestChoiceRunsTheTrackTest) {
  test::ShellBench b;
  b.Choose(2);                 // Track Test/Calibration
  b.Choose(2);                 // no re-calibration
  b.keys.TypeAhead(key::Esc);  // leave the test heats at the start line
  b.Choose(1);                 // Exit Test Mode
  UtilitiesMenu(b.d);
  EXPECT_EQ(b.keys.Left(), 0u);
  EXPECT_NE(test::RowText(b.SeenAt(2), 10).find("Do you want to re-calibrate the track?"), std::string::npos)
      << test::ScreenDump(b.kit);
}

TEST(UtilitiesMenu, EscReturnsAtOnce) {
  test::ShellBench b;
  b.Choose(0);
  UtilitiesMenu(b.d);
  EXPECT_EQ(b.keys.Left(), 0u);
  EXPECT_NE(test::RowText(b.SeenAt(0), 10).find("Slopster Derby Utilities"), std::string::npos);
}

}  // namespace
}  // namespace slop

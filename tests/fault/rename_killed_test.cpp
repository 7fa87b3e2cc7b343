// A save that renames groups with saved heats, killed with SIGKILL at every file call
// it makes: after the next start the directory holds the old lists with every record
// under its old name or the new lists with every record under its new name, the
// results file files every heat under its group, nothing is left under a temporary
// name, and the operator is told when a cut-off save was finished. One that cannot be
// finished holds off every later save until it is; and a replacement killed at its
// rename leaves a temporary that a later start clears only once no copy holds it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "entrants/namefile.h"
#include "fault/faultkit.h"
#include "fault/killkit.h"
#include "platform/files/datadir.h"
#include "platform/files/filemoves.h"
#include "support/failcalls.h"

namespace slop {
namespace {

using Files = std::map<std::string, std::string>;  // name -> contents

// What the data directory holds, without the lock file (which only says who ran last).
Files Snapshot(const std::string& dir) {
  Files files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name != "slopster.lock") files[name] = test::ReadFile(e.path().string());
  }
  return files;
}

std::string Record(const std::string& winner, const std::string& loser) {
  return winner + "\r\n" + loser + "\r\n" + winner + "\r\n" + loser + "\r\n 2.000\r\n 99.9\r\n";
}

struct Group {
  std::string name;
  std::vector<std::string> entrants;  // two or more
  std::vector<int> heats;             // its saved heats: entrant 1 defeated entrant 2
};

struct Case {
  std::string what;
  std::vector<Group> groups;
  std::vector<std::string> renamed;          // the new name of each group, in order
  Files strays;                              // records of no group
  std::vector<std::string> notesDuringSave;  // dialogs the save shows
};

// The groups' names on the list, their entrants, and their records on the disk.
void Lay(const std::string& root, const Case& c) {
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root + "/DERBY");
  test::WriteFile(root + "/slopster.cfg", " 100 \r\n");
  test::TestKit t;
  DerbyData d;
  d.DataDir = root + "/DERBY";
  for (std::size_t g = 0; g < c.groups.size(); ++g) {
    const int n = static_cast<int>(g) + 1;
    d.GroupName(n) = MakeField(c.groups[g].name);
    for (std::size_t e = 0; e < c.groups[g].entrants.size(); ++e)
      d.NameLine(n, static_cast<int>(e) + 1, 1) = MakeField(c.groups[g].entrants[e]);
    for (int heat : c.groups[g].heats)
      test::WriteFile(d.DataDir + "/" + HeatRecordName(MakeField(c.groups[g].name), heat),
                      Record(c.groups[g].entrants[0], c.groups[g].entrants[1]));
  }
  ASSERT_EQ(WriteNameList(t.kit, d), "");
  for (const auto& [name, contents] : c.strays) test::WriteFile(d.DataDir + "/" + name, contents);
}

// The editor's part done by hand: the lists loaded, the groups renamed, then the save
// the editor makes when it is left.
void SaveRenamed(const std::string& root, const Case& c) {
  test::TestKit t;
  for (std::size_t i = 0; i < c.notesDuringSave.size(); ++i) t.keys.Type({key::Enter});
  DerbyData d;
  d.DataDir = root + "/DERBY";
  if (!LoadNameList(t.kit, d)) ::_exit(5);
  for (std::size_t g = 0; g < c.renamed.size(); ++g) d.GroupName(static_cast<int>(g) + 1) = MakeField(c.renamed[g]);
  test::CountFromHere();
  const bool saved = SaveNameList(t.kit, d);
  test::StopCounting();
  if (!saved) ::_exit(6);
}

// The results file's heat lines, by the group line they stand under.
std::map<std::string, std::multiset<std::string>> HeatLinesByGroup(const std::string& results) {
  std::map<std::string, std::multiset<std::string>> lines;
  std::string group;
  bool inResults = false;
  std::size_t pos = 0;
  while (pos < results.size()) {
    std::size_t end = results.find("\r\n", pos);
    if (end == std::string::npos) end = results.size();
    const std::string line = results.substr(pos, end - pos);
    pos = end + 2;
    if (line == "RACE RESULTS")
      inResults = true;
    else if (line == "PERFORMANCE SUMMARY")
      inResults = false;
    else if (inResults && line.rfind("    ", 0) == 0 && line.size() > 4 && line[4] != ' ')
      group = line.substr(4, 8);
    else if (inResults && line.find(" defeated ") != std::string::npos)
      lines[FieldTrimRight(MakeField(group))].insert(line.substr(21));
  }
  return lines;
}

// Starts the program on the directory as an operator would after the kill, lets the
// start-up put things right, writes the results file and leaves.
void Restart(const std::string& root, bool expectTold, std::map<std::string, std::multiset<std::string>>& byGroup,
             DerbyData& lists) {
  test::Night n(root, "");
  if (expectTold) n.keys.At("An interrupted save was finished", {key::Enter});
  n.keys.Choose(test::shows::kMainMenu, 3)
      .Choose(test::shows::kPrint, 3)  // Generate Result File
      .Choose(test::shows::kMainMenu, 5)
      .Choose(test::shows::kExit, 1);
  n.Run();
  byGroup = HeatLinesByGroup(test::ReadFile(n.Results()));
  lists = n.derby->data;
}

// Every record of a group's entrants stands under that group's name on the disk and
// under that group in the results file.
void ExpectEveryRecordUnderItsGroup(const DerbyData& lists, const Files& now,
                                    std::map<std::string, std::multiset<std::string>>& byGroup) {
  for (int g = 1; g <= lists.GroupCount; ++g) {
    const std::string name = FieldTrimRight(lists.GroupName(g));
    const std::string first = FullName(lists, g, 1), second = FullName(lists, g, 2);
    std::size_t onDisk = 0;
    for (int heat = 1; heat <= 50; ++heat) {
      const auto it = now.find(HeatRecordName(lists.GroupName(g), heat));
      if (it != now.end() && it->second == Record(first, second)) ++onDisk;
    }
    EXPECT_GT(onDisk, 0u) << name;
    EXPECT_EQ(byGroup[name].count(first + " defeated " + second), onDisk) << name;
  }
}

const Case kCases[] = {
    {"two groups swap their names",
     {{"CUBS", {"ANN", "BOB"}, {1, 2, 44}}, {"WOLVES", {"CAL", "DAN"}, {1, 5}}},
     {"WOLVES", "CUBS"},
     {},
     {}},
    {"a chain of three renames",
     {{"A", {"ANN", "BOB"}, {1, 3}}, {"B", {"CAL", "DAN"}, {1}}, {"C", {"EVE", "FAY"}, {1, 2}}},
     {"B", "C", "D"},
     {},
     {}},
    {"a rename onto a name with a record of no group",
     {{"CUBS", {"ANN", "BOB"}, {1, 2}}, {"OWLS", {"CAL", "DAN"}, {3}}},
     {"BEARS", "OWLS"},
     {{"BEARS___.#01", Record("GUS", "HAL")}},
     {"not moved"}},
};

TEST(RenameKilled, EveryStepOfTheSaveLeavesListsAndRecordsAgreeing) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    test::TempDir tmp;
    const std::string root = tmp / "night";
    const std::string data = root + "/DERBY";
    ASSERT_NO_FATAL_FAILURE(Lay(root, c));
    const Files before = Snapshot(data);
    const test::KillRun whole = test::RunKilledAt([&] { SaveRenamed(root, c); }, 0);
    ASSERT_TRUE(whole.ended) << whole.trouble;
    const Files after = Snapshot(data);
    ASSERT_NE(before, after);
    ASSERT_GT(whole.counted, 5);

    for (int k = 1; k <= whole.counted; ++k) {
      SCOPED_TRACE("killed at file call " + std::to_string(k) + " of " + std::to_string(whole.counted));
      ASSERT_NO_FATAL_FAILURE(Lay(root, c));
      const test::KillRun cut = test::RunKilledAt([&] { SaveRenamed(root, c); }, k);
      ASSERT_TRUE(cut.killed) << cut.trouble;
      const bool journal = std::filesystem::exists(data + "/" + kMoveJournalName);

      std::map<std::string, std::multiset<std::string>> byGroup;
      DerbyData lists;
      ASSERT_NO_FATAL_FAILURE(Restart(root, journal, byGroup, lists));
      const Files now = Snapshot(data);
      EXPECT_TRUE(now == before || now == after);
      EXPECT_EQ(test::LeftoverTemporaries(root), std::vector<std::string>{});
      EXPECT_FALSE(std::filesystem::exists(data + "/" + kMoveJournalName));

      ExpectEveryRecordUnderItsGroup(lists, now, byGroup);
    }
  }
}

// A save killed after its first move, whose finishing at the next start fails (a stick
// that answers every rename with an I/O error), then a second rename save: the second
// must wait, or its journal would replace the first and leave a heat under a parking
// name and the others under the wrong group's name. Once renames work again, the next
// start finishes the first save and every heat is where its group finds it.
TEST(RenameKilled, AJournalNotFinishedIsNeverReplaced) {
  const Case& swap = kCases[0];
  test::TempDir tmp;
  const std::string root = tmp / "night";
  const std::string data = root + "/DERBY";
  const std::string journal = data + "/" + kMoveJournalName;
  ASSERT_NO_FATAL_FAILURE(Lay(root, swap));
  const test::KillRun cut = test::RunKilledAt([&] { SaveRenamed(root, swap); }, 2, __NR_renameat2);
  ASSERT_TRUE(cut.killed) << cut.trouble;
  ASSERT_TRUE(std::filesystem::exists(journal));
  ASSERT_EQ(test::LeftoverTemporaries(root).size(), 1u);  // the first heat, parked
  const std::string firstJournal = test::ReadFile(journal);

  // The start on the failing stick: told that the save could not be finished, and
  // that no list is saved until it is; no race starts meanwhile, since its heats
  // would write over records the save has still to move.
  EXPECT_EQ(test::InChild([&]() -> std::string {
              if (!test::FailCalls(__NR_renameat2, EIO)) return "no seccomp";
              test::Night n(root, "");
              n.keys.At("An interrupted save could not be finished", {key::Enter})
                  .At("No name list is saved until it is", {key::Enter})
                  .Choose(test::shows::kMainMenu, 2)
                  .At("ERROR: An earlier save is unfinished: start the program again to finish it.", {key::Enter})
                  .Choose(test::shows::kMainMenu, 5)
                  .Choose(test::shows::kExit, 1);
              try {  // the child must not go on with the test
                if (RunProgram(*n.derby, {}) != ProgramEnd::Exit) return "not ended at the menu";
              } catch (const std::exception& e) {
                return e.what();
              }
              return n.keys.StepsLeft() == 0 ? "" : "steps never reached";
            }),
            "");
  ASSERT_EQ(test::ReadFile(journal), firstJournal);

  // The second rename (renames work again) is refused, and says why.
  {
    test::TestKit t;
    DerbyData d;
    d.DataDir = data;
    ASSERT_TRUE(LoadNameList(t.kit, d));
    const Files before = Snapshot(data);
    d.GroupName(1) = MakeField("BEARS");
    const std::string why = SaveNameListOrWhy(t.kit, d);
    EXPECT_NE(why.find("unfinished"), std::string::npos) << why;
    EXPECT_TRUE(Snapshot(data) == before) << "the refused save changed the directory";
  }

  std::map<std::string, std::multiset<std::string>> byGroup;
  DerbyData lists;
  ASSERT_NO_FATAL_FAILURE(Restart(root, true, byGroup, lists));
  EXPECT_EQ(test::LeftoverTemporaries(root), std::vector<std::string>{});
  EXPECT_FALSE(std::filesystem::exists(journal));
  EXPECT_EQ(FieldTrimRight(lists.GroupName(1)), "WOLVES");
  EXPECT_EQ(FieldTrimRight(lists.GroupName(2)), "CUBS");
  ExpectEveryRecordUnderItsGroup(lists, Snapshot(data), byGroup);
}

// Where renames cannot refuse to replace, a move is a link and an unlink: a kill
// between the two leaves one file under two names, which the journal's recovery clears.
TEST(RenameKilled, WithoutNoReplaceRenamesTheExtraNameOfAFileIsCleared) {
  test::TempDir tmp;
  const std::string dir = tmp / "D";
  const std::vector<FileMove> swap = {{"A.#01", "B.#01"}, {"B.#01", "A.#01"}, {"A.#02", "C.#02"}};
  const ReplacedFile list{"slopster.lst", "new list"};
  auto lay = [&] {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    test::WriteFile(dir + "/A.#01", "a1");
    test::WriteFile(dir + "/B.#01", "b1");
    test::WriteFile(dir + "/A.#02", "a2");
    test::WriteFile(dir + "/slopster.lst", "old list");
  };
  auto save = [&] {
    if (!test::FailCalls(__NR_renameat2, EINVAL)) ::_exit(7);
    test::CountFromHere();
    MoveFiles(dir, swap, &list);
    test::StopCounting();
  };
  lay();
  const Files before = Snapshot(dir);
  const test::KillRun whole = test::RunKilledAt(save, 0);
  ASSERT_TRUE(whole.ended) << whole.trouble;
  const Files after = Snapshot(dir);
  ASSERT_EQ(after, (Files{{"A.#01", "b1"}, {"B.#01", "a1"}, {"C.#02", "a2"}, {"slopster.lst", "new list"}}));
  for (int k = 1; k <= whole.counted; ++k) {
    SCOPED_TRACE("killed at file call " + std::to_string(k) + " of " + std::to_string(whole.counted));
    lay();
    const test::KillRun cut = test::RunKilledAt(save, k);
    ASSERT_TRUE(cut.killed) << cut.trouble;
    const RecoveryReport r =
        FinishInterruptedMoves(dir, {[](const std::string& name) { return name == "slopster.lst"; },
                                     [](const std::string&) { return true; }});
    EXPECT_EQ(r.problem, "");
    RemoveStaleTemporaries(dir);
    const Files now = Snapshot(dir);
    EXPECT_TRUE(now == before || now == after) << now.size() << " files";
  }
}

// The configuration file is shared by every copy started in one directory, and no lock
// of ours covers it: a start removes a temporary of it only when no copy is saving it.
// Held at its rename, a save's temporary is left alone; once that save is killed there,
// the temporary is stale and goes. (The configuration file's save is a plain
// replacement, killed at its rename like the moves above.)
TEST(RenameKilled, AConfigurationTemporaryGoesOnlyWhenNoCopyIsSavingIt) {
  test::TempDir dir;
  const std::string config = dir / "slopster.cfg";
  test::WriteFile(config, " 100 \r\n");
  auto save = [&] {
    test::CountFromHere();
    ReplaceFile(config, " 250 \r\n");
    test::StopCounting();
  };
  const test::KillRun whole = test::RunKilledAt(save, 0);
  ASSERT_TRUE(whole.ended) << whole.trouble;
  ASSERT_EQ(test::ReadFile(config), " 250 \r\n");
  test::WriteFile(config, " 100 \r\n");

  // The rename, then the flush of the directory, are its last two calls.
  int leftWhileSaving = -1, removedWhileSaving = -1;
  const test::KillRun cut = test::RunKilledAt(save, whole.counted - 1, -1, [&] {
    leftWhileSaving = static_cast<int>(test::LeftoverTemporaries(dir.path()).size());
    removedWhileSaving = RemoveUnusedTemporariesOf(config);
  });
  ASSERT_TRUE(cut.killed) << cut.trouble;
  EXPECT_EQ(leftWhileSaving, 1);
  EXPECT_EQ(removedWhileSaving, 0);
  EXPECT_EQ(test::LeftoverTemporaries(dir.path()).size(), 1u);
  EXPECT_EQ(RemoveUnusedTemporariesOf(config), 1);
  EXPECT_EQ(test::LeftoverTemporaries(dir.path()), std::vector<std::string>{});
  EXPECT_EQ(test::ReadFile(config), " 100 \r\n");
}

}  // namespace
}  // namespace slop

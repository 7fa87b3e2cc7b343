// Moving a set of files inside one directory: renamed groups' heat records. (Killed
// at every step, in tests/fault/rename_killed_test.cpp.)
#include "platform/files/filemoves.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/fakes.h"

namespace slop {
namespace {

// What these tests' steps name: records "X.#NN" and one replaced file, "list".
const JournalRules kRules{[](const std::string& name) { return name == "list"; },
                          [](const std::string& name) { return name.find(".#") != std::string::npos; }};

std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// A plain rename goes straight to its new name; only names that swap or chain within
// the set pass through parking names, and none is left once the set has moved, nor the
// journal. A parking name left from before is passed over.
TEST(MoveFiles, PlainRenamesGoStraightAndSwapsThroughParking) {
  test::TempDir dir;
  test::WriteFile(dir / "A.#01", "a");
  test::WriteFile(dir / "B.#01", "b");
  test::WriteFile(dir / "C.#01", "c");
  test::WriteFile(dir / ".~slopster~move-0.#", "left from before");
  const MoveReport plain = MoveFiles(dir.path(), {{"A.#01", "X.#01"}});
  ASSERT_EQ(plain.outcome, std::vector<MoveOutcome>{MoveOutcome::Moved}) << plain.error;
  EXPECT_EQ(test::ReadFile(dir / "X.#01"), "a");

  // A chain: B leaves for a free name, C takes B's and X takes C's.
  const MoveReport chain = MoveFiles(dir.path(), {{"B.#01", "Y.#01"}, {"C.#01", "B.#01"}, {"X.#01", "C.#01"}});
  EXPECT_EQ(chain.outcome, std::vector<MoveOutcome>(3, MoveOutcome::Moved)) << chain.error;
  EXPECT_EQ(test::ReadFile(dir / "Y.#01"), "b");
  EXPECT_EQ(test::ReadFile(dir / "B.#01"), "c");
  EXPECT_EQ(test::ReadFile(dir / "C.#01"), "a");
  // A swap, and a move held back because its new name is taken, which holds back the
  // one that would have taken its old name.
  test::WriteFile(dir / "Z.#01", "z");
  const MoveReport swap =
      MoveFiles(dir.path(), {{"B.#01", "C.#01"}, {"C.#01", "B.#01"}, {"Y.#01", "Z.#01"}, {"Q.#01", "Y.#01"}});
  EXPECT_EQ(swap.outcome, (std::vector<MoveOutcome>{MoveOutcome::Moved, MoveOutcome::Moved, MoveOutcome::Taken,
                                                    MoveOutcome::Missing}));
  EXPECT_EQ(test::ReadFile(dir / "B.#01"), "a");
  EXPECT_EQ(test::ReadFile(dir / "C.#01"), "c");
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{".~slopster~move-0.#", "B.#01", "C.#01", "Y.#01", "Z.#01"}));
}

// The file replaced along with the moves is written before the first of them: when it
// cannot be, nothing moves and no journal is left. With nothing to move it is written
// alone.
TEST(MoveFiles, NothingMovesWhenTheFileAlongWithThemCannotBeWritten) {
  test::TempDir dir;
  test::WriteFile(dir / "A.#01", "a");
  ASSERT_EQ(::mkdir((dir / "list").c_str(), 0700), 0);
  test::WriteFile(dir / "list/inside", "x");
  const ReplacedFile list{"list", "new"};
  const MoveReport refused = MoveFiles(dir.path(), {{"A.#01", "B.#01"}}, &list);
  EXPECT_EQ(refused.replaceError, EISDIR);
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"A.#01", "list"}));
  const ReplacedFile other{"other", "new"};
  EXPECT_EQ(MoveFiles(dir.path(), {{"none", "B.#01"}}, &other).replaceError, 0);
  EXPECT_EQ(test::ReadFile(dir / "other"), "new");
}

// A journal that is not one this program wrote whole is left as it is, and so is
// everything else: the operator is told instead.
TEST(FinishInterruptedMoves, AJournalNotOursWholeIsLeftAlone) {
  test::TempDir dir;
  EXPECT_FALSE(FinishInterruptedMoves(dir.path(), kRules).found);
  test::WriteFile(dir / "A.#01", "a");
  for (const char* text : {"notes\n", "slopster move journal 1\nmove 41 - 42 1 2\n"}) {
    test::WriteFile(dir / kMoveJournalName, text);
    const RecoveryReport r = FinishInterruptedMoves(dir.path(), kRules);
    EXPECT_TRUE(r.found);
    EXPECT_FALSE(r.finished);
    EXPECT_EQ(r.problem, "slopster.jnl is not a journal of this program");
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"A.#01", kMoveJournalName}));
  }
}

// A journal already there is the one record of a step not finished: a new step is
// refused whole rather than replace it, and nothing moves or is written.
TEST(MoveFiles, AJournalStandingIsNeverReplaced) {
  test::TempDir dir;
  test::WriteFile(dir / "A.#01", "a");
  test::WriteFile(dir / "list", "old");
  test::WriteFile(dir / kMoveJournalName, "an earlier step's journal");
  EXPECT_TRUE(JournalStands(dir.path()));
  const ReplacedFile list{"list", "new"};
  const MoveReport r = MoveFiles(dir.path(), {{"A.#01", "B.#01"}}, &list);
  EXPECT_TRUE(r.journalStands);
  EXPECT_EQ(r.outcome, std::vector<MoveOutcome>{MoveOutcome::Failed});
  EXPECT_NE(r.replaceError, 0);
  EXPECT_EQ(test::ReadFile(dir / "list"), "old");
  EXPECT_EQ(test::ReadFile(dir / kMoveJournalName), "an earlier step's journal");
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"A.#01", "list", kMoveJournalName}));
}

// A move cut off with its file parked, whose new name something else has taken since:
// the file goes back under its old name rather than staying hidden under the parking
// name once the journal is gone.
TEST(FinishInterruptedMoves, AParkedFileWhoseLastRenameFailsIsPutBack) {
  test::TempDir dir;
  const std::string park = ".~slopster~move-0.#";
  test::WriteFile(dir / park, "a");
  test::WriteFile(dir / "B.#01", "not ours");
  struct stat st {};
  ASSERT_EQ(::stat((dir / park).c_str(), &st), 0);
  auto hex = [](const std::string& name) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : name) {
      out += digits[c >> 4];
      out += digits[c & 15];
    }
    return out;
  };
  test::WriteFile(dir / kMoveJournalName, "slopster move journal 1\nmove " + hex("A.#01") + " " + hex(park) + " " +
                                              hex("B.#01") + " " + std::to_string(st.st_dev) + " " +
                                              std::to_string(st.st_ino) + "\nend\n");
  const RecoveryReport r = FinishInterruptedMoves(dir.path(), kRules);
  EXPECT_TRUE(r.finished) << r.problem;
  EXPECT_EQ(r.moved, 0);
  EXPECT_EQ(r.notMoved, 1);
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"A.#01", "B.#01"}));
  EXPECT_EQ(test::ReadFile(dir / "A.#01"), "a");
  EXPECT_EQ(test::ReadFile(dir / "B.#01"), "not ours");
}

}  // namespace
}  // namespace slop

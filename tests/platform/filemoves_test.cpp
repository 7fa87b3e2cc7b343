// Moving a set of files inside one directory: renamed groups' heat records.
#include "platform/filemoves.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/fakes.h"

namespace slop {
namespace {

std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// A plain rename goes straight to its new name: no temporary name ever holds the record
// (a crash in between would leave it where no race finds it), so even a temporary left
// by an earlier crash in the way of one does not stop it. Only names that swap within
// the set pass through temporary names.
TEST(MoveFiles, PlainRenamesGoStraightAndSwapsThroughTemporaries) {
  test::TempDir dir;
  test::WriteFile(dir / "A.#01", "a");
  test::WriteFile(dir / "B.#01", "b");
  test::WriteFile(dir / "C.#01", "c");
  test::WriteFile(dir / ".slopster-move-0.#", "left by a crash");
  test::WriteFile(dir / ".slopster-move-1.#", "left by a crash");
  const MoveReport plain = MoveFiles(dir.path(), {{"A.#01", "X.#01"}});
  ASSERT_EQ(plain.outcome, std::vector<MoveOutcome>{MoveOutcome::Moved}) << plain.error;
  EXPECT_EQ(test::ReadFile(dir / "X.#01"), "a");

  // A chain: B leaves for a free name, C takes B's and X takes C's.
  const MoveReport chain = MoveFiles(dir.path(), {{"B.#01", "Y.#01"}, {"C.#01", "B.#01"}, {"X.#01", "C.#01"}});
  EXPECT_EQ(chain.outcome, std::vector<MoveOutcome>(3, MoveOutcome::Moved)) << chain.error;
  EXPECT_EQ(test::ReadFile(dir / "Y.#01"), "b");
  EXPECT_EQ(test::ReadFile(dir / "B.#01"), "c");
  EXPECT_EQ(test::ReadFile(dir / "C.#01"), "a");
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{".slopster-move-0.#", ".slopster-move-1.#", "B.#01", "C.#01", "Y.#01"}));
}

}  // namespace
}  // namespace slop

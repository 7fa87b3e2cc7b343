// The data directory service: creating it, its lock, and the clean-up of what an
// interrupted save left behind. (A second copy of the program is refused end to end
// in tests/e2e/datadir_test.cpp.)
#include "platform/datadir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/fakes.h"
#include "support/ordinaryuser.h"

namespace slop {
namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

TEST(CreateDataDirectory, MadeOnceReportedWhenItCannotBe) {
  test::TempDir dir;
  EXPECT_EQ(CreateDataDirectory(dir / "D"), 0);
  EXPECT_EQ(CreateDataDirectory(dir / "D"), 0);  // there already
  EXPECT_EQ(CreateDataDirectory(dir / "a/b/c"), ENOENT);
  EXPECT_EQ(FileErrorText(ENOENT), "No such file or directory");
  EXPECT_FALSE(Exists(dir / "a"));
  test::WriteFile(dir / "F", "");
  EXPECT_EQ(CreateDataDirectory(dir / "F"), ENOTDIR);
  // Links: to a directory is fine, to nothing or round in a loop is told as such.
  ASSERT_EQ(::symlink((dir / "D").c_str(), (dir / "toD").c_str()), 0);
  EXPECT_EQ(CreateDataDirectory(dir / "toD"), 0);
  ASSERT_EQ(::symlink((dir / "gone").c_str(), (dir / "dangling").c_str()), 0);
  EXPECT_EQ(CreateDataDirectory(dir / "dangling"), kDanglingLink);
  EXPECT_FALSE(Exists(dir / "gone"));
  ASSERT_EQ(::symlink((dir / "loop").c_str(), (dir / "loop").c_str()), 0);
  EXPECT_EQ(CreateDataDirectory(dir / "loop"), ELOOP);
  ASSERT_EQ(::symlink((dir / "F").c_str(), (dir / "toF").c_str()), 0);
  EXPECT_EQ(CreateDataDirectory(dir / "toF"), ENOTDIR);
}

// Two holders in one process conflict as two processes do (the lock belongs to the open
// file), which lets the rules be tried here; the holder's id is in the file.
TEST(DataLock, OneHolderAtATimeAndTheFileStays) {
  test::TempDir dir;
  const std::string lockFile = dir / kLockFileName;
  {
    DataLock first;
    ASSERT_EQ(first.Take(dir.path()), DataLock::State::Held);
    EXPECT_EQ(test::ReadFile(lockFile), std::to_string(::getpid()) + "\n");
    DataLock second;
    EXPECT_EQ(second.Take(dir.path()), DataLock::State::InUse);
    EXPECT_EQ(second.Holder(), ::getpid());
  }
  EXPECT_TRUE(Exists(lockFile));  // never removed
  DataLock again;
  EXPECT_EQ(again.Take(dir.path()), DataLock::State::Held);
}

// A read-only data directory (a medium write-protected) goes on without a lock: nothing
// can be written there anyway. One whose lock file exists still locks through it.
TEST(DataLock, AReadOnlyDirectoryGoesOnWithoutALock) {
  test::TempDir dir;
  test::OrdinaryUser::OpenUp(dir.path());
  ASSERT_EQ(::mkdir((dir / "RO").c_str(), 0555), 0);
  ASSERT_EQ(::mkdir((dir / "RO2").c_str(), 0777), 0);
  test::WriteFile(dir / "RO2/slopster.lock", "");
  ::chmod((dir / "RO2/slopster.lock").c_str(), 0444);
  ::chmod((dir / "RO2").c_str(), 0555);
  test::OrdinaryUser user;
  DataLock none;
  EXPECT_EQ(none.Take(dir / "RO"), DataLock::State::Unlocked);
  EXPECT_FALSE(Exists(dir / "RO/slopster.lock"));
  DataLock held, refused;
  EXPECT_EQ(held.Take(dir / "RO2"), DataLock::State::Held);
  EXPECT_EQ(refused.Take(dir / "RO2"), DataLock::State::InUse);
}

TEST(DataLock, ALinkInItsPlaceIsRefused) {
  test::TempDir dir;
  ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (dir / kLockFileName).c_str()), 0);
  DataLock lock;
  EXPECT_EQ(lock.Take(dir.path()), DataLock::State::Failed);
  EXPECT_NE(lock.Error(), 0);
  EXPECT_FALSE(Exists(dir / "elsewhere"));
}

TEST(RemoveStaleTemporaries, OnlyOurOwnNamingDirectlyInside) {
  test::TempDir dir;
  for (const char* name : {".slopster-Ab12Cd", ".slopster-zzzzzz"}) test::WriteFile(dir / name, "x");
  for (const char* name : {".slopster-short", ".slopster-toolong1", ".slopster-ab_cd!", "slopster.lock", "CUBS____.#01",
                           ".slopster-move-0.#"})
    test::WriteFile(dir / name, "x");
  ASSERT_EQ(::mkdir((dir / ".slopster-Dir123").c_str(), 0777), 0);
  ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / ".slopster-Lnk123").c_str()), 0);
  test::WriteFile(dir / "target", "kept");
  EXPECT_EQ(RemoveStaleTemporaries(dir.path()), 2);
  EXPECT_FALSE(Exists(dir / ".slopster-Ab12Cd"));
  EXPECT_FALSE(Exists(dir / ".slopster-zzzzzz"));
  for (const char* name : {".slopster-short", ".slopster-toolong1", ".slopster-ab_cd!", "slopster.lock", "CUBS____.#01",
                           ".slopster-move-0.#", ".slopster-Dir123", ".slopster-Lnk123", "target"})
    EXPECT_TRUE(Exists(dir / name)) << name;
}

}  // namespace
}  // namespace slop

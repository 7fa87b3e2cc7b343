// The data directory service: its lock, and the clean-up of what an
// interrupted save left behind. (A second copy of the program is refused end to end
// in tests/e2e/datalock_test.cpp.)
#include "platform/files/datadir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "support/failcalls.h"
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

// A read-only data directory (a medium write-protected) is locked through the
// directory itself: nothing is made there, and a second holder is still refused.
TEST(DataLock, AReadOnlyDirectoryIsLockedWithoutALockFile) {
  test::TempDir dir;
  test::OrdinaryUser::OpenUp(dir.path());
  ASSERT_EQ(::mkdir((dir / "RO").c_str(), 0555), 0);
  test::OrdinaryUser user;
  DataLock held, refused;
  EXPECT_EQ(held.Take(dir / "RO"), DataLock::State::Held);
  EXPECT_FALSE(Exists(dir / "RO/slopster.lock"));
  EXPECT_EQ(refused.Take(dir / "RO"), DataLock::State::InUse);
  EXPECT_EQ(refused.Holder(), 0);
}

// Removing the lock file does not undo the lock on the directory; a process id left in
// the file by a holder that has gone is not named, nor one that a running process
// holding no lock here has since been given (a holder that could not write the file).
TEST(DataLock, TheDirectoryStaysLockedWhenTheLockFileGoes) {
  test::TempDir dir;
  DataLock first;
  ASSERT_EQ(first.Take(dir.path()), DataLock::State::Held);
  ASSERT_EQ(::unlink((dir / kLockFileName).c_str()), 0);
  DataLock second;
  EXPECT_EQ(second.Take(dir.path()), DataLock::State::InUse);
  EXPECT_EQ(second.Holder(), 0);
  std::string why;
  EXPECT_TRUE(first.StillHeld(why)) << why;
  test::WriteFile(dir / kLockFileName, "999999999\n");  // no such process
  EXPECT_EQ(second.Take(dir.path()), DataLock::State::InUse);
  EXPECT_EQ(second.Holder(), 0);
  test::WriteFile(dir / kLockFileName, "1\n");  // running, but holding nothing here
  EXPECT_EQ(second.Take(dir.path()), DataLock::State::InUse);
  EXPECT_EQ(second.Holder(), 0);
  test::WriteFile(dir / kLockFileName, std::to_string(::getpid()) + "\n");
  EXPECT_EQ(second.Take(dir.path()), DataLock::State::InUse);
  EXPECT_EQ(second.Holder(), ::getpid());
}

// On a file system that locks nothing, a directory that can be written is refused
// (running unlocked would let two copies write); a read-only one goes on unlocked.
TEST(DataLock, NoLockAtAllIsRefusedWhereTheDirectoryCanBeWritten) {
  test::TempDir dir;
  test::OrdinaryUser::OpenUp(dir.path());
  ASSERT_EQ(::mkdir((dir / "RO").c_str(), 0555), 0);
  EXPECT_EQ(test::InChild([&]() -> std::string {
              if (!test::RefuseLocks()) return "no seccomp";
              DataLock writable;
              if (writable.Take(dir.path()) != DataLock::State::NoLock) return "writable: not refused";
              if (writable.Error() != ENOLCK) return "writable: " + FileErrorText(writable.Error());
              test::OrdinaryUser user;
              DataLock readOnly;
              if (readOnly.Take(dir / "RO") != DataLock::State::Unlocked) return "read-only: not unlocked";
              return {};
            }),
            "");
}

// Where only the lock file can be locked (a directory the file system cannot lock), the
// lock holds only while that file is the one locked: removed or replaced, it is lost.
TEST(DataLock, ThroughTheLockFileAloneItIsLostWithTheFile) {
  test::TempDir dir;
  EXPECT_EQ(test::InChild([&]() -> std::string {
              if (!test::RefuseLocks(test::NextDescriptor())) return "no seccomp";
              DataLock lock;
              if (lock.Take(dir.path()) != DataLock::State::Held) return "not held";
              std::string why;
              if (!lock.StillHeld(why)) return "lost at once: " + why;
              ::unlink((dir / kLockFileName).c_str());
              test::WriteFile(dir / kLockFileName, "");
              if (lock.StillHeld(why)) return "still held with a new lock file";
              if (why.find("slopster.lock was removed or replaced") == std::string::npos) return "why: " + why;
              return {};
            }),
            "");
}

TEST(DataLock, ALinkInItsPlaceIsRefused) {
  test::TempDir dir;
  ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (dir / kLockFileName).c_str()), 0);
  DataLock lock;
  EXPECT_EQ(lock.Take(dir.path()), DataLock::State::Failed);
  EXPECT_NE(lock.Error(), 0);
  EXPECT_FALSE(Exists(dir / "elsewhere"));
}

// Only names of our own form: a dot, the name of the file it was to become, the marker
// and six letters or digits; only regular files directly inside. For the results file
// beside the data directory, only that file's own.
TEST(RemoveStaleTemporaries, OnlyOurOwnNamingDirectlyInside) {
  test::TempDir dir;
  const char* ours[] = {".slopster.lst.~slopster~Ab12Cd", ".CUBS____.#01.~slopster~zzzzzz"};
  const char* others[] = {".slopster-Ab12Cd",
                          ".slopster-backup",
                          ".slopster.lst.~slopster~short",
                          ".slopster.lst.~slopster~toolong",
                          "slopster.lst.~slopster~Ab12Cd",
                          "..~slopster~Ab12Cd",
                          ".x.~slopster~ab_cd!",
                          "slopster.lock",
                          "slopster.jnl",
                          "slopster.now",
                          "CUBS____.#01",
                          ".~slopster~move-0.#"};
  for (const char* name : ours) test::WriteFile(dir / name, "x");
  for (const char* name : others) test::WriteFile(dir / name, "x");
  ASSERT_EQ(::mkdir((dir / ".d.~slopster~Dir123").c_str(), 0777), 0);
  ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / ".l.~slopster~Lnk123").c_str()), 0);
  test::WriteFile(dir / "target", "kept");
  EXPECT_EQ(RemoveStaleTemporaries(dir.path()), 2);
  for (const char* name : ours) EXPECT_FALSE(Exists(dir / name)) << name;
  for (const char* name : others) EXPECT_TRUE(Exists(dir / name)) << name;
  EXPECT_TRUE(Exists(dir / ".d.~slopster~Dir123"));
  EXPECT_TRUE(Exists(dir / ".l.~slopster~Lnk123"));

  test::WriteFile(dir / ".DERBY.txt.~slopster~Qq1Ww2", "x");
  test::WriteFile(dir / ".RACES.txt.~slopster~Qq1Ww2", "x");
  EXPECT_EQ(RemoveStaleTemporariesOf(dir / "DERBY.txt"), 1);
  EXPECT_FALSE(Exists(dir / ".DERBY.txt.~slopster~Qq1Ww2"));
  EXPECT_TRUE(Exists(dir / ".RACES.txt.~slopster~Qq1Ww2"));
}

}  // namespace
}  // namespace slop

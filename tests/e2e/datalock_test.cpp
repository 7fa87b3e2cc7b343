// One program per data directory: a second copy is refused while the first runs, the
// lock goes with the process however it ends, and neither deleting saved heats nor the
// start-up clean-up of interrupted saves touches the lock file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <string>

#include "support/fakes.h"
#include "vtharness.h"

namespace slop {
namespace {

using vt::PtySession;

vt::PtyOptions In(const std::string& dir) {
  vt::PtyOptions o;
  o.cwd = dir;
  return o;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> Command() { return {SLOPSTER_BINARY, "--track=script:empty.trk", "--sound=off", "DERBY"}; }

bool AtMainMenu(PtySession& s) {
  if (!s.WaitForText("New name database created")) return false;
  s.Press(VTERM_KEY_ENTER);
  return s.WaitForText("What would you like to do?") && s.WaitStable();
}

TEST(DataDirectoryLock, ASecondCopyIsRefusedUntilTheFirstIsGone) {
  test::TempDir dir;
  test::WriteFile(dir / "slopster.cfg", " 100 \r\n");
  test::WriteFile(dir / "empty.trk", "");
  ASSERT_EQ(::mkdir((dir / "DERBY").c_str(), 0777), 0);
  // What a save cut off by kill -9 leaves: ours in the data directory goes at the
  // start, and so does the results file's beside it; a person's files that look alike,
  // and the temporaries of files the lock does not cover (the configuration, another
  // derby's results), stay.
  const char* removed[] = {"DERBY/.slopster.lst.~slopster~a1B2c3", "DERBY/.CUBS____.#02.~slopster~zzzzzz",
                           ".DERBY.txt.~slopster~Qq1Ww2"};
  const char* kept[] = {
      "DERBY/.slopster-backup",         "DERBY/.slopster-a1B2c3",      "DERBY/.slopster.lst.~slopster~a1B2",
      ".slopster.cfg.~slopster~Zz9Yy8", ".RACES.txt.~slopster~Qq1Ww2", ".DERBY.txt~slopster~Qq1Ww2"};
  for (const char* name : removed) test::WriteFile(dir / name, "half a file");
  for (const char* name : kept) test::WriteFile(dir / name, "x");
  test::WriteFile(dir / "DERBY/CUBS____.#01", "ANN\r\nBOB\r\nANN\r\nBOB\r\n2.000\r\n\r\n");

  PtySession first(Command(), In(dir.path()));
  ASSERT_TRUE(AtMainMenu(first)) << first.Dump();
  for (const char* name : removed) EXPECT_FALSE(Exists(dir / name)) << name;
  for (const char* name : kept) EXPECT_TRUE(Exists(dir / name)) << name;
  const std::string lockPath = dir / "DERBY/slopster.lock";
  ASSERT_TRUE(Exists(lockPath));
  EXPECT_EQ(test::ReadFile(lockPath), std::to_string(first.Pid()) + "\n");

  {
    PtySession second(Command(), In(dir.path()));
    const auto status = second.WaitExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 4) << *status;
    EXPECT_TRUE(
        second.Screen().Contains("The data directory DERBY is in use by process " + std::to_string(first.Pid()) + "."))
        << second.Dump();
    EXPECT_FALSE(second.Screen().AltScreen());
    EXPECT_TRUE(second.Termios().c_lflag & ECHO);
  }
  // Nothing of the first copy's was touched: its record is there and it runs on.
  EXPECT_TRUE(Exists(dir / "DERBY/CUBS____.#01"));
  EXPECT_EQ(test::ReadFile(lockPath), std::to_string(first.Pid()) + "\n");

  // Removing the lock file does not let a second copy in: the directory itself is
  // locked. Without the file the refusal cannot name the holder.
  ASSERT_EQ(::unlink(lockPath.c_str()), 0);
  {
    PtySession second(Command(), In(dir.path()));
    const auto status = second.WaitExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 4) << *status;
    EXPECT_TRUE(second.Screen().Contains("The data directory DERBY is in use by another process.")) << second.Dump();
  }
  EXPECT_FALSE(Exists(lockPath));
  test::WriteFile(lockPath, std::to_string(first.Pid()) + "\n");

  // Utilities, Delete Saved Heats, Yes: the record goes, the lock file stays.
  first.Press(VTERM_KEY_LEFT);
  first.Press(VTERM_KEY_LEFT);
  first.Press(VTERM_KEY_ENTER);
  ASSERT_TRUE(first.WaitForText("Slopster Derby Utilities")) << first.Dump();
  first.Press(VTERM_KEY_LEFT);
  first.Press(VTERM_KEY_ENTER);
  ASSERT_TRUE(first.WaitForText("delete all saved heats")) << first.Dump();
  first.Press(VTERM_KEY_RIGHT);
  first.Press(VTERM_KEY_ENTER);
  ASSERT_TRUE(first.WaitForText("What would you like to do?")) << first.Dump();
  EXPECT_FALSE(Exists(dir / "DERBY/CUBS____.#01"));
  EXPECT_TRUE(Exists(lockPath));

  // A copy killed outright leaves no lock behind.
  first.Signal(SIGKILL);
  ASSERT_TRUE(first.WaitExit().has_value());
  PtySession third(Command(), In(dir.path()));
  ASSERT_TRUE(AtMainMenu(third)) << third.Dump();
  EXPECT_EQ(test::ReadFile(lockPath), std::to_string(third.Pid()) + "\n");
}

}  // namespace
}  // namespace slop

// One program per data directory: a second copy is refused while the first runs, the
// lock goes with the process however it ends, and neither deleting saved heats nor the
// start-up clean-up of interrupted saves touches the lock file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <string>

#include "derbysetup.h"
#include "platform/files/files.h"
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
  // start, and so does the results file's beside it, and the configuration file's
  // unless another copy is saving it (its temporary locked); a person's files that look
  // alike, and the temporaries of another derby's results, stay.
  const char* removed[] = {"DERBY/.slopster.lst.~slopster~a1B2c3", "DERBY/.CUBS____.#02.~slopster~zzzzzz",
                           ".DERBY.txt.~slopster~Qq1Ww2", ".slopster.cfg.~slopster~Zz9Yy8"};
  const char* kept[] = {
      "DERBY/.slopster-backup",      "DERBY/.slopster-a1B2c3",     "DERBY/.slopster.lst.~slopster~a1B2",
      ".RACES.txt.~slopster~Qq1Ww2", ".DERBY.txt~slopster~Qq1Ww2", ".slopster.cfg.~slopster~InUse1"};
  for (const char* name : removed) test::WriteFile(dir / name, "half a file");
  for (const char* name : kept) test::WriteFile(dir / name, "x");
  const FileHandle saving(::open((dir / ".slopster.cfg.~slopster~InUse1").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(::flock(saving.Descriptor(), LOCK_EX), 0);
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

// The data directory moved away and a new one made in its place while the program
// waits at the menu: the heat run next is not saved into the new directory, which no
// lock covers, and the program ends at the menu saying why.
TEST(DataDirectoryLock, ADirectorySwappedAtTheMenuStopsTheSaves) {
  test::TempDir dir;
  test::WriteFile(dir / "slopster.cfg", " 100 \r\n");
  test::WriteFile(dir / "heats.trk", "B 2.000\n");
  ASSERT_NO_FATAL_FAILURE(test::WriteOneGroup(dir / "DERBY", "CUBS", {"ANN", "BOB"}));
  PtySession s({SLOPSTER_BINARY, "--track=script:heats.trk", "--sound=off", "DERBY"}, In(dir.path()));
  ASSERT_TRUE(s.WaitForText("What would you like to do?") && s.WaitStable()) << s.Dump();
  ASSERT_EQ(::rename((dir / "DERBY").c_str(), (dir / "DERBY.moved").c_str()), 0);
  ASSERT_EQ(::mkdir((dir / "DERBY").c_str(), 0777), 0);

  ASSERT_NO_FATAL_FAILURE(test::OpenRunDerby(s));
  s.PressChar(' ');
  ASSERT_TRUE(s.WaitForText("Press ESC to alter results")) << s.Dump();
  s.PressChar(' ');
  ASSERT_TRUE(s.WaitForText("Heat results NOT saved: The data directory DERBY was moved or replaced")) << s.Dump();
  s.Press(VTERM_KEY_RIGHT);  // End Race
  s.Press(VTERM_KEY_ENTER);
  ASSERT_TRUE(s.WaitForText("Are you sure you want to end the race?")) << s.Dump();
  s.Press(VTERM_KEY_RIGHT);  // Yes
  s.Press(VTERM_KEY_ENTER);
  const auto status = s.WaitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 4) << *status;
  // The message stays on the normal screen (wrapped at its 80th column).
  EXPECT_TRUE(s.Screen().Contains("The data directory DERBY was moved or replaced: another copy may be writing"))
      << s.Dump();
  for (const char* d : {"DERBY", "DERBY.moved"}) EXPECT_FALSE(Exists(dir / (std::string(d) + "/CUBS____.#01"))) << d;
}

}  // namespace
}  // namespace slop

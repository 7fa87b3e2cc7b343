// The data directory's lock where the file system does not help: a directory that can
// be written but not locked is refused at the start, and where only the lock file can
// be locked, its removal while the program runs stops every save and then the program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "entrants/namefile.h"
#include "fault/faultkit.h"
#include "platform/files/datadir.h"
#include "support/failcalls.h"

namespace slop {
namespace {

TEST(LockFaults, AWritableDirectoryThatCannotBeLockedIsRefused) {
  test::TempDir tmp;
  EXPECT_EQ(test::InChild([&]() -> std::string {
              if (!test::RefuseLocks()) return "no seccomp";
              test::Night n(tmp.path(), "");
              std::string message;
              if (RunProgram(*n.derby, {}, &message) != ProgramEnd::DirectoryInUse) return "not refused";
              if (message != "The data directory " + n.root +
                                 "/DERBY cannot be locked (No locks available): a "
                                 "second copy could write there at the same time.")
                return "message: " + message;
              if (std::filesystem::exists(n.Config())) return "the configuration was made";
              return {};
            }),
            "");
}

// The first descriptor the start opens is the data directory's, for its lock: only
// that one refuses to lock, so the lock is held through the lock file alone.
TEST(LockFaults, ALockFileRemovedStopsTheSavesAndThenTheProgram) {
  test::TempDir tmp;
  EXPECT_EQ(test::InChild([&]() -> std::string {
              test::Night n(tmp.path(), "");
              test::WriteFile(n.Config(), " 100 \r\n");
              const std::string lockFile = n.Data(kLockFileName);
              n.keys.At("New name database", {key::Enter}, [&] { ::unlink(lockFile.c_str()); })
                  .Choose(test::shows::kMainMenu, 4)
                  .At(test::shows::kUtilities, {key::Esc});
              if (!test::RefuseLocks(test::NextDescriptor())) return "no seccomp";
              std::string message;
              if (RunProgram(*n.derby, {}, &message) != ProgramEnd::LockLost) return "not stopped";
              if (message !=
                  "The lock file " + lockFile + " was removed or replaced: another copy may be writing here.")
                return "message: " + message;

              // A save tried meanwhile is refused, and writes nothing.
              DataLock lock;
              if (lock.Take(n.root + "/DERBY") != DataLock::State::Held) return "lock not taken again";
              ::unlink(lockFile.c_str());
              DerbyData d;
              d.DataDir = n.root + "/DERBY";
              d.Lock = &lock;
              d.GroupName(1) = MakeField("CUBS");
              d.NameLine(1, 1, 1) = MakeField("ANN");
              if (SaveNameListOrWhy(n.kit, d).find("was removed or replaced") == std::string::npos) return "saved";
              if (std::filesystem::exists(n.List())) return "the list was written";
              return {};
            }),
            "");
}

}  // namespace
}  // namespace slop

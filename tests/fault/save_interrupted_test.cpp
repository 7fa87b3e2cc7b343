// A termination signal that arrives while a file of the operator's data is being
// replaced: the program still ends, but only once the replacement is complete, so the
// file is either the old one or the new one, whole, and no temporary file is left.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "fault/faultkit.h"
#include "fault/killkit.h"
#include "platform/files/datadir.h"
#include "platform/files/files.h"

namespace slop {
namespace {

TEST(SaveInterrupted, TheFileIsWholeAndNoTemporaryIsLeft) {
  // Big enough that most of the time goes into writing and flushing it.
  const std::string contents(4 << 20, 'x');
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT})
    for (int delayMs : {5, 20, 60}) {
      SCOPED_TRACE("signal " + std::to_string(sig) + " after " + std::to_string(delayMs) + " ms");
      test::TempDir dir;
      const std::string path = dir / "slopster.lst";
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        std::signal(sig, SIG_DFL);
        for (;;)
          if (ReplaceFile(path, contents) != 0) ::_exit(3);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      ::kill(child, sig);
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
      EXPECT_EQ(test::LeftoverTemporaries(dir.path()), std::vector<std::string>{});
      if (std::filesystem::exists(path)) {
        EXPECT_EQ(std::filesystem::file_size(path), contents.size());
      }
    }
}

// The configuration file is shared by every copy started in one directory, and no lock
// of ours covers it: a start removes a temporary of it only when no copy is saving it.
// Held at its rename, a save's temporary is left alone; once that save is killed there,
// the temporary is stale and goes.
TEST(SaveInterrupted, AConfigurationTemporaryGoesOnlyWhenNoCopyIsSavingIt) {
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

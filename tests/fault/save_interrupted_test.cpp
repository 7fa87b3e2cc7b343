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

}  // namespace
}  // namespace slop

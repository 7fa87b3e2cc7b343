// A track script named as a FIFO whose writer has not come yet: the start says that it
// waits for the writer, Esc or Ctrl-C gives up with the terminal as it was, and a
// writer that comes later starts the program on its script.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/fakes.h"
#include "vtharness.h"

namespace slop {
namespace {

using vt::PtySession;

constexpr const char* kWaiting = "waiting for a program to write the track script";

struct FifoDerby {
  test::TempDir dir;
  vt::PtyOptions options;
  FifoDerby() {
    test::WriteFile(dir / "slopster.cfg", " 100 \r\n");
    EXPECT_EQ(::mkfifo((dir / "heats.fifo").c_str(), 0600), 0);
    options.cwd = dir.path();
  }
};

TEST(FifoScript, EscOrCtrlCGivesUpTheWaitForTheWriter) {
  for (const char* key : {"\x1b", "\x03"}) {
    SCOPED_TRACE(key[0] == 3 ? "Ctrl-C" : "Esc");
    FifoDerby derby;
    PtySession s({SLOPSTER_BINARY, "--track=script:heats.fifo", "--sound=off", "DERBY"}, derby.options);
    ASSERT_TRUE(s.WaitForText(kWaiting)) << s.Dump();
    EXPECT_TRUE(s.Screen().Contains("slopster: press Esc or Ctrl-C to give up")) << s.Dump();
    s.SendBytes(key);
    const auto status = s.WaitExit();
    ASSERT_TRUE(status.has_value()) << s.Dump();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 3) << *status;
    EXPECT_TRUE(s.Screen().Contains("Gave up waiting for the track script heats.fifo")) << s.Dump();
    const termios t = s.Termios();
    EXPECT_TRUE(t.c_lflag & ICANON);
    EXPECT_TRUE(t.c_lflag & ECHO);
    EXPECT_TRUE(t.c_lflag & ISIG);
  }
}

// A signal that ends the program during the wait leaves the terminal's modes as they were.
TEST(FifoScript, ASignalDuringTheWaitGivesTheModesBack) {
  FifoDerby derby;
  PtySession s({SLOPSTER_BINARY, "--track=script:heats.fifo", "--sound=off", "DERBY"}, derby.options);
  ASSERT_TRUE(s.WaitForText(kWaiting)) << s.Dump();
  s.Signal(SIGTERM);
  const auto status = s.WaitExit();
  ASSERT_TRUE(status.has_value()) << s.Dump();
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << *status;
  EXPECT_TRUE(s.Termios().c_lflag & ICANON);
  EXPECT_TRUE(s.Termios().c_lflag & ECHO);
}

TEST(FifoScript, AWriterThatComesLaterStartsTheProgram) {
  FifoDerby derby;
  PtySession s({SLOPSTER_BINARY, "--track=script:heats.fifo", "--sound=off", "DERBY"}, derby.options);
  ASSERT_TRUE(s.WaitForText(kWaiting)) << s.Dump();
  // The program holds the reading end, so this open does not wait.
  const int w = ::open((derby.dir / "heats.fifo").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(w, 0);
  const std::string script = "# written late\nB 2.345\n";
  ASSERT_EQ(::write(w, script.data(), script.size()), static_cast<ssize_t>(script.size()));
  ::close(w);
  ASSERT_TRUE(s.WaitForText("New name database created")) << s.Dump();
  s.Press(VTERM_KEY_ENTER);
  ASSERT_TRUE(s.WaitForText("What would you like to do?")) << s.Dump();
  s.Signal(SIGTERM);
  ASSERT_TRUE(s.WaitExit().has_value());
}

// A malformed script that arrives through the pipe is refused with its line, as from a file.
TEST(FifoScript, AMalformedScriptFromThePipeIsRefused) {
  FifoDerby derby;
  PtySession s({SLOPSTER_BINARY, "--track=script:heats.fifo", "--sound=off", "DERBY"}, derby.options);
  ASSERT_TRUE(s.WaitForText(kWaiting)) << s.Dump();
  const int w = ::open((derby.dir / "heats.fifo").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(w, 0);
  const std::string script = "B 2.345\nnonsense\n";
  ASSERT_EQ(::write(w, script.data(), script.size()), static_cast<ssize_t>(script.size()));
  ::close(w);
  const auto status = s.WaitExit();
  ASSERT_TRUE(status.has_value()) << s.Dump();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 3) << *status;
  EXPECT_TRUE(s.Screen().Contains("line 2")) << s.Dump();
}

}  // namespace
}  // namespace slop

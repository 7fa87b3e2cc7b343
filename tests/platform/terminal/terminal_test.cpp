// The terminal object on a pseudo-terminal of the test's own: what it sends and when,
// what it reads, and the modes it leaves. Signals and the restore on each way out are
// tested on a separate program in tests/e2e.
#include "platform/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace slop {
namespace {

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ioctl(master_, TIOCSWINSZ, &ws);
    path_ = ttyname(slave_);
    tcgetattr(slave_, &before_);
  }
  void TearDown() override {
    close(master_);
    close(slave_);
  }

  // What the terminal sent, up to and including the next bell (each check ends with one).
  std::string SentUntilBell() {
    std::string out;
    while (out.empty() || out.back() != '\a') {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0) break;
      char buf[8192];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }
  void Type(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    pollfd p{slave_, POLLIN, 0};
    poll(&p, 1, 5000);  // the pty hands input over asynchronously
  }

  int master_ = -1, slave_ = -1;
  std::string path_;
  termios before_{};
};

TEST_F(TerminalTest, OpenAnswersAnErrorForWhatIsNoTerminal) {
  Terminal t;
  EXPECT_NE(t.Open("/nonexistent/tty").find("cannot open the terminal /nonexistent/tty"), std::string::npos);
  EXPECT_EQ(t.Open("/dev/null"), "/dev/null is not a terminal");
  EXPECT_FALSE(t.IsOpen());
  ScreenModel s;
  t.Present(s, true);  // harmless while closed
  EXPECT_FALSE(t.KeyReady());
}

TEST_F(TerminalTest, OneTerminalAtATime) {
  Terminal a, b;
  ASSERT_EQ(a.Open(path_), "");
  EXPECT_EQ(b.Open(path_), "another terminal is already open");
  a.Close();
  EXPECT_EQ(b.Open(path_), "");
}

TEST_F(TerminalTest, RawWhileOpenAndAsBeforeAfterClose) {
  Terminal t;
  ASSERT_EQ(t.Open(path_), "");
  termios raw{};
  tcgetattr(slave_, &raw);
  EXPECT_FALSE(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN));
  EXPECT_FALSE(raw.c_iflag & (IXON | ICRNL));
  t.Close();
  t.Close();
  termios after{};
  tcgetattr(slave_, &after);
  EXPECT_EQ(after.c_lflag, before_.c_lflag);
  EXPECT_EQ(after.c_iflag, before_.c_iflag);
  EXPECT_EQ(after.c_cflag, before_.c_cflag);
}

TEST_F(TerminalTest, FramesAreSentWhenChangedAndCloseNonUrgentOnesHeldBack) {
  Terminal t;
  ASSERT_EQ(t.Open(path_), "");
  t.SetFrameGapMs(60'000);
  ScreenModel a;
  a.at(3, 3).ch = 'A';
  t.Present(a, true);
  t.Bell();
  std::string first = SentUntilBell();
  EXPECT_NE(first.find("\x1b[?1049h"), std::string::npos);
  EXPECT_NE(first.find('A'), std::string::npos);

  t.Present(a, true);  // unchanged: nothing
  t.Bell();
  EXPECT_EQ(SentUntilBell(), "\a");

  ScreenModel b = a;
  b.at(4, 4).ch = 'Z';
  t.Present(b, false);  // too soon after the last frame: held back
  t.Bell();
  EXPECT_EQ(SentUntilBell(), "\a");
  t.Present(b, true);  // an urgent frame always goes out
  t.Bell();
  EXPECT_EQ(SentUntilBell(), "\x1b[4;4H\x1b[0;37;40mZ\a");

  ScreenModel c = b;
  c.at(5, 5).ch = 'Q';
  t.Present(c, false);
  Type("x");
  EXPECT_EQ(t.ReadKey(), 'x');  // the held-back frame is drawn before the key wait
  t.Bell();
  EXPECT_EQ(SentUntilBell(), "\x1b[5;5H\x1b[0;37;40mQ\a");
}

// The counting loop checks keys and draws nothing; a resize meanwhile is made good
// when it ends (CatchUp), for the size the terminal has by then.
TEST_F(TerminalTest, AResizeDuringKeyChecksIsRepaintedWholeByCatchUp) {
  Terminal t;
  ASSERT_EQ(t.Open(path_), "");
  ScreenModel a;
  a.at(3, 3).ch = 'A';
  t.Present(a, true);
  t.Bell();
  SentUntilBell();
  const struct {
    int rows, cols;
    const char* want;  // in what CatchUp sends
  } kSizes[] = {{20, 60, "Please enlarge"}, {25, 80, "\x1b[2J"}};
  for (const auto& size : kSizes) {
    SCOPED_TRACE(std::to_string(size.cols) + "x" + std::to_string(size.rows));
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(size.rows);
    ws.ws_col = static_cast<unsigned short>(size.cols);
    ioctl(master_, TIOCSWINSZ, &ws);
    raise(SIGWINCH);  // the pty is not the test's controlling terminal
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(t.KeyReady());
    t.Bell();
    EXPECT_EQ(SentUntilBell(), "\a");
    t.CatchUp();
    t.Bell();
    const std::string sent = SentUntilBell();
    EXPECT_NE(sent.find(size.want), std::string::npos) << sent;
    if (size.rows == 25) {
      EXPECT_NE(sent.find('A'), std::string::npos) << sent;
    }
  }
  t.CatchUp();  // nothing owed any more
  t.Bell();
  EXPECT_EQ(SentUntilBell(), "\a");
}

TEST_F(TerminalTest, KeysAreDecodedAndFlushDropsThem) {
  Terminal t;
  ASSERT_EQ(t.Open(path_), "");
  EXPECT_FALSE(t.KeyReady());
  Type("\x1b[A\r");
  EXPECT_TRUE(t.KeyReady());
  EXPECT_EQ(t.ReadKey(), -72);
  EXPECT_EQ(t.ReadKey(), 13);
  Type("abc");
  t.Flush();
  EXPECT_FALSE(t.KeyReady());
  Type("\x1b");
  EXPECT_EQ(t.ReadKey(), 27);  // after the Esc wait, in poll's timeout
  Type("\x03");
  EXPECT_EQ(t.ReadKey(), 3);
}

TEST_F(TerminalTest, ClosingMessageFollowsTheRestore) {
  {
    Terminal t;
    ASSERT_EQ(t.Open(path_), "");
    t.Bell();
    SentUntilBell();
    t.CloseAndPrint("Invalid Path");
  }
  std::string out;
  char buf[4096];
  pollfd p{master_, POLLIN, 0};
  while (out.find("Path\r\n") == std::string::npos && poll(&p, 1, 5000) > 0) {
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  std::size_t restore = out.find("\x1b[?1049l");
  ASSERT_NE(restore, std::string::npos);
  EXPECT_EQ(out.substr(restore + 8), "Invalid Path\r\n");  // one line end, in cooked mode

  Terminal closed;
  testing::internal::CaptureStderr();
  closed.CloseAndPrint("Invalid Path\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Invalid Path\n");
}

}  // namespace
}  // namespace slop

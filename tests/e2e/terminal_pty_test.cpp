// The real terminal layer on a pseudo-terminal, driven through the harness: a small
// program of its own draws a known frame, echoes key codes and ends in every way a
// program can end; the emulator shows what a person would see, and the pty's modes
// show what the shell gets back.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "support/fakes.h"
#include "vtharness.h"

namespace slop {
namespace {

using vt::PtySession;

// The terminal is back to normal: line editing, echo and signal keys on, the normal
// screen, the cursor shown, autowrap back on.
void ExpectRestored(const PtySession& s) {
  termios t = s.Termios();
  EXPECT_TRUE(t.c_lflag & ECHO);
  EXPECT_TRUE(t.c_lflag & ICANON);
  EXPECT_TRUE(t.c_lflag & ISIG);
  EXPECT_TRUE(t.c_iflag & ICRNL);
  EXPECT_FALSE(s.Screen().AltScreen());
  EXPECT_TRUE(s.Screen().CursorVisible());
  EXPECT_NE(s.Output().rfind("\x1b[?7h"), std::string::npos);
}

struct Demo {
  test::TempDir dir;
  std::string marker = dir / "marker";
  PtySession s;
  explicit Demo(vt::PtyOptions options = {}) : s({SLOPSTER_VTDEMO, marker}, options) {}
  ::testing::AssertionResult Ready() {
    if (s.WaitForTextAt(25, 1, "READY")) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << s.Dump();
  }
  std::string Marker() { return test::ReadFile(marker); }
};

// The frame the demo draws, cell by cell.
void ExpectDemoFrame(const PtySession& s) {
  EXPECT_EQ(s.RowText(1, 1, 6), "VTDEMO");
  EXPECT_EQ(s.Attr(1, 1), 0x1F);
  const int attrs[] = {0x4E, 0x9A, 0x70, 0x0F};
  for (int ch = 0; ch < 256; ++ch) {
    int row = 2 + ch / 80, col = 1 + ch % 80;
    EXPECT_EQ(s.Cp437(row, col), ch == 0 ? 0x20 : ch) << "character " << ch;
    EXPECT_EQ(s.Attr(row, col), attrs[row - 2]) << "character " << ch;
  }
  for (int i = 0; i < 80; ++i) EXPECT_EQ(s.Attr(6, i + 1), (i % 16) | ((i / 16) << 4)) << "column " << i + 1;
  EXPECT_EQ(s.Attr(25, 1), 112);
}

TEST(TerminalOnPty, DrawsTheFrameOnTheAlternateScreenWithTheCursorHidden) {
  Demo d;
  ASSERT_TRUE(d.Ready());
  ExpectDemoFrame(d.s);
  EXPECT_TRUE(d.s.Screen().AltScreen());
  EXPECT_FALSE(d.s.Screen().CursorVisible());
  termios t = d.s.Termios();
  EXPECT_FALSE(t.c_lflag & (ECHO | ICANON | ISIG));
  EXPECT_FALSE(t.c_iflag & IXON);
}

TEST(TerminalOnPty, KeysArriveAsPcKeyCodes) {
  Demo d;
  ASSERT_TRUE(d.Ready());
  struct Case {
    VTermKey key;
    std::uint32_t ch;
    VTermModifier mod;
    const char* echo;
  };
  const Case cases[] = {
      {VTERM_KEY_UP, 0, VTERM_MOD_NONE, "KEY -72"},
      {VTERM_KEY_TAB, 0, VTERM_MOD_SHIFT, "KEY -15"},
      {VTERM_KEY_ESCAPE, 0, VTERM_MOD_NONE, "KEY 27"},
      {VTERM_KEY_NONE, 'c', VTERM_MOD_ALT, "KEY -46"},
      {VTERM_KEY_NONE, 'c', VTERM_MOD_CTRL, "KEY 3"},
      {VTERM_KEY_NONE, 's', VTERM_MOD_CTRL, "KEY 19"},
      {static_cast<VTermKey>(VTERM_KEY_FUNCTION(10)), 0, VTERM_MOD_NONE, "KEY -68"},
      {VTERM_KEY_NONE, 0xE9, VTERM_MOD_NONE, "KEY 130"},
      {VTERM_KEY_BACKSPACE, 0, VTERM_MOD_NONE, "KEY 8"},
      {VTERM_KEY_ENTER, 0, VTERM_MOD_NONE, "KEY 13"},
  };
  for (const auto& c : cases) {
    if (c.key == VTERM_KEY_NONE)
      d.s.PressChar(c.ch, c.mod);
    else
      d.s.Press(c.key, c.mod);
    EXPECT_TRUE(d.s.WaitForTextAt(10, 1, std::string(c.echo) + " ")) << c.echo << "\n" << d.s.Dump();
  }
  // Ctrl+C and Ctrl+S were keys, not a signal or a stopped output.
  EXPECT_FALSE(d.s.Exited());
}

TEST(TerminalOnPty, InsertAndOvertypeCursors) {
  Demo d;
  ASSERT_TRUE(d.Ready());
  d.s.PressChar('i');
  ASSERT_TRUE(d.s.WaitForTextAt(10, 1, "KEY 105"));
  d.s.WaitStable();
  EXPECT_TRUE(d.s.Screen().CursorVisible());
  EXPECT_EQ(d.s.Screen().CursorShape(), VTERM_PROP_CURSORSHAPE_BLOCK);
  EXPECT_EQ(d.s.Screen().CursorRow(), 12);
  EXPECT_EQ(d.s.Screen().CursorCol(), 5);
  d.s.PressChar('o');
  ASSERT_TRUE(d.s.WaitForTextAt(10, 1, "KEY 111"));
  d.s.WaitStable();
  EXPECT_EQ(d.s.Screen().CursorShape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
  d.s.PressChar('h');
  ASSERT_TRUE(d.s.WaitForTextAt(10, 1, "KEY 104"));
  d.s.WaitStable();
  EXPECT_FALSE(d.s.Screen().CursorVisible());
  d.s.PressChar('g');
  ASSERT_TRUE(d.s.WaitForTextAt(10, 1, "KEY 103"));
  EXPECT_EQ(d.s.Screen().Bells(), 1);
}

TEST(TerminalOnPty, QuitRestoresTheTerminal) {
  Demo d;
  ASSERT_TRUE(d.Ready());
  d.s.PressChar('q');
  auto status = d.s.WaitExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  ExpectRestored(d.s);
  EXPECT_EQ(d.Marker(), "");  // the hook is for signals only
}

TEST(TerminalOnPty, AClosingMessageStaysOnTheNormalScreen) {
  Demo d;
  ASSERT_TRUE(d.Ready());
  d.s.PressChar('x');
  auto status = d.s.WaitExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
  ExpectRestored(d.s);
  EXPECT_TRUE(d.s.Screen().Contains("Invalid Path")) << d.s.Dump();
}

TEST(TerminalOnPty, TerminationDuringAKeyWaitRunsTheHookThenRestores) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    Demo d;
    ASSERT_TRUE(d.Ready());
    d.s.WaitStable();
    d.s.Signal(sig);
    auto status = d.s.WaitExit();
    ASSERT_TRUE(status) << strsignal(sig);
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == sig) << strsignal(sig) << ": status " << *status;
    // The hook ran with the terminal still open, and a key wait inside it answered Esc.
    EXPECT_EQ(d.Marker(), "hook 27\n") << strsignal(sig);
    EXPECT_NE(d.s.Output().find("SAVING"), std::string::npos) << strsignal(sig);
    ExpectRestored(d.s);
  }
}

TEST(TerminalOnPty, TerminationDuringKeyPollsRunsTheHook) {
  Demo d;
  ASSERT_TRUE(d.Ready());
  d.s.PressChar('w');
  ASSERT_TRUE(d.s.WaitForText("BUSY"));
  d.s.Signal(SIGTERM);
  auto status = d.s.WaitExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << *status;
  ExpectRestored(d.s);
  // A busy loop spends some time outside KeyReady too, where the handler restores at
  // once; both ways the terminal comes back. When the signal met a key poll, the hook ran.
  std::string marker = d.Marker();
  EXPECT_TRUE(marker == "" || marker == "hook 27\n") << marker;
}

TEST(TerminalOnPty, TerminationOutsideAKeyWaitRestoresAtOnce) {
  Demo d;
  ASSERT_TRUE(d.Ready());
  d.s.PressChar('b');
  ASSERT_TRUE(d.s.WaitForText("BUSY"));
  d.s.Signal(SIGTERM);
  auto status = d.s.WaitExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << *status;
  EXPECT_EQ(d.Marker(), "");
  ExpectRestored(d.s);
}

TEST(TerminalOnPty, CrashesRestoreTheTerminal) {
  for (auto [key, sig] : {std::pair{'s', SIGSEGV}, {'a', SIGABRT}}) {
    Demo d;
    ASSERT_TRUE(d.Ready());
    d.s.PressChar(static_cast<std::uint32_t>(key));
    auto status = d.s.WaitExit();
    ASSERT_TRUE(status) << strsignal(sig);
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == sig) << strsignal(sig) << ": status " << *status;
    ExpectRestored(d.s);
  }
}

TEST(TerminalOnPty, SmallTerminalShowsANoticeUntilEnlarged) {
  vt::PtyOptions small;
  small.rows = 20;
  small.cols = 60;
  Demo d(small);
  ASSERT_TRUE(d.s.WaitForText("Please enlarge")) << d.s.Dump();
  EXPECT_FALSE(d.s.Screen().Contains("VTDEMO"));
  d.s.Resize(25, 80);
  ASSERT_TRUE(d.Ready());
  d.s.WaitStable();
  ExpectDemoFrame(d.s);
  EXPECT_FALSE(d.s.Screen().Contains("enlarge")) << d.s.Dump();
  // Shrunk again while it waits for a key: the notice comes back at once.
  d.s.Resize(24, 80);
  EXPECT_TRUE(d.s.WaitForText("Please enlarge")) << d.s.Dump();
}

TEST(TerminalOnPty, AKeyWaitSleepsInTheKernel) {
  Demo d;
  ASSERT_TRUE(d.Ready());
  d.s.WaitStable();
  // A spinning wait would be found running at least once.
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(d.s.ProcessState(), 'S');
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace
}  // namespace slop

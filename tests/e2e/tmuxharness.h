#pragma once
// A second, independent terminal emulator for smoke tests: a program run in a tmux
// pane on a private server, keys sent with send-keys, the screen read back with
// capture-pane -e.
//
//   slop::vt::PtyOptions options;       // rows, cols, cwd and env are used
//   options.cwd = dir;
//   slop::vt::TmuxSession t({SLOPSTER_BINARY, "DERBY"}, options);
//   if (!t.Available()) GTEST_SKIP() << "no tmux";
//   ASSERT_TRUE(t.WaitForText("Run Derby")) << t.Dump();
//   t.SendKeys({"Tab"});             // tmux key names: Tab BTab Escape Up Enter C-c ...
//   EXPECT_EQ(t.Capture().Attr(5, 10), 112);
//   auto status = t.WaitExit();      // the program's exit status, or 128 + signal
//
// The pane runs the program through `sh -c`, which then records the terminal modes the
// program left (`stty -g` equivalent text from `stty -a`) so tests can check them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vtharness.h"

namespace slop::vt {

// One capture of the pane: characters (CP437 bytes, '\0' for glyphs outside the code
// page) and PC attributes, padded to the full width.
struct TmuxCapture {
  int rows = 0, cols = 0;
  std::vector<std::string> text;        // rows of CP437 bytes
  std::vector<std::vector<int>> attrs;  // PC attributes (-1 where not expressible)
  int Cp437(int row, int col) const {
    return static_cast<unsigned char>(text[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(col - 1)]);
  }
  int Attr(int row, int col) const {
    return attrs[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(col - 1)];
  }
  std::string RowText(int row) const { return text[static_cast<std::size_t>(row - 1)]; }
  bool Contains(std::string_view s) const;
  // The rows as text between bars, for a failure message.
  std::string Dump() const;
};

class TmuxSession {
 public:
  static constexpr int kTimeoutMs = 10'000;

  explicit TmuxSession(const std::vector<std::string>& argv, const PtyOptions& options = {});
  // Kills the private server.
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // False when tmux is not installed or the session did not start (see Error()).
  bool Available() const { return started_; }
  const std::string& Error() const { return error_; }

  // Keys by tmux name, one send-keys call.
  void SendKeys(const std::vector<std::string>& keys);
  // Text typed literally.
  void SendText(std::string_view text);

  TmuxCapture Capture();
  bool WaitForText(std::string_view text, int timeoutMs = kTimeoutMs);
  // Waits until two captures 150 ms apart are equal. On a busy machine they can also
  // agree while tmux has not yet read what the program wrote: see WaitForPaneOutput.
  bool WaitStable(int timeoutMs = kTimeoutMs);
  // Waits until tmux has read and drawn everything written to the pane's terminal
  // before the call. A window title written there after it comes through in order
  // behind those bytes and changes no cell; tmux shows it as the pane's title.
  bool WaitForPaneOutput(int timeoutMs = kTimeoutMs);
  std::string Dump();

  // Waits for the program to end: its exit status, or 128 + the signal that ended it.
  std::optional<int> WaitExit(int timeoutMs = kTimeoutMs);
  // `stty -a` of the pane as the program left it (after WaitExit).
  std::string SttyAfter();
  // Closes the session as closing its window would: the pane's terminal hangs up.
  void KillSession();

  // A tmux format of the pane, e.g. "#{alternate_on}" or "#{cursor_flag}".
  std::string Format(const std::string& format);
  // Gives the window a new size, as dragging its frame would (the program gets SIGWINCH);
  // later captures have that size.
  void Resize(int cols, int rows);

 private:
  // Runs tmux on the private socket; answers its standard output, nullopt on failure.
  std::optional<std::string> Tmux(const std::vector<std::string>& args);

  std::string socket_;
  std::string dir_;  // holds the pane's exit record
  bool started_ = false;
  std::string error_;
  int rows_, cols_;
  int marks_ = 0;  // titles written by WaitForPaneOutput
};

}  // namespace slop::vt

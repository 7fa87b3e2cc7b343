#pragma once
// A terminal emulator for tests: libvterm reads what a program writes, and tests
// read back every cell as the program's screen model would hold it (a CP437 byte and
// a PC attribute). PtySession runs a real program on a pseudo-terminal behind it.
//
//   slop::vt::PtyOptions options;
//   options.cwd = dir;                  // 25x80, TERM=xterm-256color unless told otherwise
//   slop::vt::PtySession s({SLOPSTER_BINARY, "--track=script:heats.txt", "DERBY"}, options);
//   ASSERT_TRUE(s.WaitForText("Edit Name Lists")) << s.Dump();
//   EXPECT_EQ(s.Attr(10, 30), 112);
//   s.Press(VTERM_KEY_TAB);            // waits for the screen to settle, then sends Tab
//   s.PressChar('y');
//   auto status = s.WaitExit();        // the child's wait status
//   EXPECT_TRUE(s.Termios().c_lflag & ECHO);
//
// The program's WaitKey drops type-ahead, so a key sent while the program is still
// drawing may be lost: Press()/PressChar() wait until the screen has been quiet for a
// moment before sending; SendKey()/SendBytes() send at once.
#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace slop::vt {

// The program the end-to-end tests start: the one just built, or the one named by
// SLOPSTER_E2E_BINARY (the package test runs them on the installed program).
inline const char* ProgramUnderTest(const char* built) {
  const char* other = std::getenv("SLOPSTER_E2E_BINARY");
  return other != nullptr && *other != '\0' ? other : built;
}
#ifdef SLOPSTER_BUILT_BINARY
#define SLOPSTER_BINARY (::slop::vt::ProgramUnderTest(SLOPSTER_BUILT_BINARY))
#endif

// One emulated terminal screen (libvterm, UTF-8, alternate screen supported).
class VtScreen {
 public:
  explicit VtScreen(int rows = 25, int cols = 80);
  ~VtScreen();
  VtScreen(const VtScreen&) = delete;
  VtScreen& operator=(const VtScreen&) = delete;

  // Takes bytes a program wrote to its terminal, in pieces cut anywhere (as a pty
  // hands them over, even inside a character).
  void Feed(std::string_view bytes);
  // The bytes the terminal sends back: answers to queries (a cursor position report
  // for DSR and the like) and the keys of Key()/Char(). Taking them empties the buffer.
  std::string TakeOutput();

  // Presses a named key or types a character, as a real terminal would encode it in
  // its current modes (application cursor keys and so on).
  void Key(VTermKey key, VTermModifier mod = VTERM_MOD_NONE);
  void Char(std::uint32_t codePoint, VTermModifier mod = VTERM_MOD_NONE);

  void Resize(int rows, int cols);
  int Rows() const { return rows_; }
  int Cols() const { return cols_; }

  // The cell at 1-based (row, col): its character as a CP437 byte (an empty cell is a
  // blank, 0x20), or -1 when the glyph has no CP437 byte.
  int Cp437(int row, int col) const;
  // Its PC attribute: foreground 0..15 and background 0..7 in PC colour order, 128 for
  // blink; terminal default colours count as 7 on 0, bold raises a dark foreground to
  // its bright form. -1 for what a PC attribute cannot say (RGB colours, a bright
  // background, reverse video).
  int Attr(int row, int col) const;
  // Columns from..to of a row as CP437 bytes (-1 cells as '\0').
  std::string RowText(int row, int from = 1, int to = 0) const;
  // True when the CP437 text stands somewhere on the screen, within one row.
  bool Contains(std::string_view text) const;
  // The whole screen as UTF-8 lines, for failure messages.
  std::string Dump() const;

  // 1-based cursor position, and the cursor's state as the program set it.
  int CursorRow() const;
  int CursorCol() const;
  bool CursorVisible() const { return cursorVisible_; }
  int CursorShape() const { return cursorShape_; }  // VTERM_PROP_CURSORSHAPE_*
  bool CursorBlink() const { return cursorBlink_; }
  bool AltScreen() const { return altScreen_; }
  int Bells() const { return bells_; }
  // Grows with every change of the screen's content.
  std::uint64_t Changes() const { return changes_; }

 private:
  static int OnDamage(VTermRect rect, void* user);
  static int OnMoveCursor(VTermPos pos, VTermPos old, int visible, void* user);
  static int OnTermProp(VTermProp prop, VTermValue* val, void* user);
  static int OnBell(void* user);
  static void OnOutput(const char* s, std::size_t len, void* user);

  VTerm* vt_;
  VTermScreen* screen_;
  int rows_, cols_;
  std::string output_;
  std::string unfinished_;  // the start of a character the last piece cut off
  bool cursorVisible_ = true;
  int cursorShape_ = VTERM_PROP_CURSORSHAPE_BLOCK;
  bool cursorBlink_ = true;
  bool altScreen_ = false;
  int bells_ = 0;
  std::uint64_t changes_ = 0;
};

struct PtyOptions {
  int rows = 25;
  int cols = 80;
  std::string cwd;               // empty: the test's working directory
  std::vector<std::string> env;  // "NAME=value" entries added to (or replacing in) the test's environment
  std::string term = "xterm-256color";
};

// A program running on a pseudo-terminal whose other side is a VtScreen. Everything
// waits with a timeout (default 10 s) and answers false instead of hanging.
class PtySession {
 public:
  static constexpr int kTimeoutMs = 10'000;
  static constexpr int kQuietMs = 150;

  // Starts argv[0] (looked up in PATH when it has no '/') with the rest as its
  // arguments, the pty as its controlling terminal and standard streams.
  explicit PtySession(const std::vector<std::string>& argv, const PtyOptions& options = {});
  // A child still running is killed (SIGKILL) and reaped.
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  pid_t Pid() const { return pid_; }

  // Reads what the program writes for up to `ms` milliseconds (returning as soon as
  // something came); answers whether anything came.
  bool Pump(int ms);
  // Waits until `text` (CP437 bytes) stands somewhere on the screen.
  bool WaitForText(std::string_view text, int timeoutMs = kTimeoutMs);
  // Waits until `text` stands at (row, col).
  bool WaitForTextAt(int row, int col, std::string_view text, int timeoutMs = kTimeoutMs);
  // Waits until the program has written nothing for `quietMs`.
  bool WaitStable(int quietMs = kQuietMs, int timeoutMs = kTimeoutMs);

  // Sends bytes, a named key or a character at once.
  void SendBytes(std::string_view bytes);
  void SendKey(VTermKey key, VTermModifier mod = VTERM_MOD_NONE);
  void SendChar(std::uint32_t codePoint, VTermModifier mod = VTERM_MOD_NONE);
  // Each character of an ASCII text as its own key press (after a settle each).
  void TypeText(std::string_view text);
  // Waits for the screen to settle, then sends the key.
  void Press(VTermKey key, VTermModifier mod = VTERM_MOD_NONE);
  void PressChar(std::uint32_t codePoint, VTermModifier mod = VTERM_MOD_NONE);

  // The screen as read so far (call Pump or a Wait first for the latest).
  const VtScreen& Screen() const { return screen_; }
  int Cp437(int row, int col) const { return screen_.Cp437(row, col); }
  int Attr(int row, int col) const { return screen_.Attr(row, col); }
  std::string RowText(int row, int from = 1, int to = 0) const { return screen_.RowText(row, from, to); }
  std::string Dump() const { return screen_.Dump(); }
  // Every byte the program wrote, in order.
  const std::string& Output() const { return output_; }

  // Sets a new window size (the program gets SIGWINCH) and resizes the screen.
  void Resize(int rows, int cols);
  // Sends a signal to the program.
  void Signal(int sig);
  // The letter of the program's scheduler state in /proc ('S' sleeping, 'R' running,
  // ...), or '\0' when it cannot be read.
  char ProcessState() const;

  // Waits for the program to end, reading its last output; answers its wait status.
  std::optional<int> WaitExit(int timeoutMs = kTimeoutMs);
  bool Exited() const { return exited_; }
  // The pty's modes now (after the program ended: as it left them).
  termios Termios() const;

 private:
  void Flush();  // what the screen sends back goes to the program

  VtScreen screen_;
  int master_ = -1;
  int slave_ = -1;  // kept open so the pty survives the program and its modes can be read
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
  std::string output_;
};

}  // namespace slop::vt

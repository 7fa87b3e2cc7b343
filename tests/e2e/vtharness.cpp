/*
 * Runs a program on a pseudo-terminal and keeps an emulated screen of what it draws, so that tests
 * can read cells and send keys. Output travels from the pty master through Pump into Feed and on
 * to libvterm, whose callbacks record changes, bells and cursor properties. Query answers and
 * encoded keys take one path back: they collect in the screen's output buffer until Flush writes
 * them to the master. Nothing reads in the background, so the screen advances only while Pump
 * runs, directly or inside a wait.
 */
#include "vtharness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/cp437.h"

extern char** environ;

namespace slop::vt {
namespace {

// ANSI colour numbers and PC colour numbers differ by swapping the red and blue bits.
int SwapRedBlue(int c) { return (c & 0xA) | ((c & 1) << 2) | ((c & 4) >> 2); }

// Uses the steady clock, so setting the system time cannot stretch or cut short a deadline.
std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// How many bytes at the end of `bytes` begin a UTF-8 character whose rest is still
// to come.
std::size_t UnfinishedUtf8(std::string_view bytes) {
  const std::size_t n = bytes.size();
  for (std::size_t back = 1; back <= 4 && back <= n; ++back) {
    const auto c = static_cast<unsigned char>(bytes[n - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: its lead is further back
    // Bytes E2 94 at the end: 94 is skipped, E2 has length 3 but back is 2, so 2 bytes are held.
    // With E2 94 80 the lead is found at back 3, and nothing is held. A byte from F8 up counts as
    // complete, so it is not kept waiting.
    const std::size_t length = c >= 0xF8 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

}  // namespace

// --- VtScreen ---

VtScreen::VtScreen(int rows, int cols) : rows_(rows), cols_(cols) {
  vt_ = vterm_new(rows, cols);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &VtScreen::OnOutput, this);
  screen_ = vterm_obtain_screen(vt_);
  // libvterm keeps the pointer, not a copy, so the table must outlive every screen. The entries go
  // by position, and a null one leaves that event unhandled.
  static const VTermScreenCallbacks callbacks = {
      &VtScreen::OnDamage,
      nullptr,
      &VtScreen::OnMoveCursor,
      &VtScreen::OnTermProp,
      &VtScreen::OnBell,
      nullptr,
      nullptr,
      nullptr,
  };
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  // The reset comes after the callbacks are set, so the cursor properties it establishes already
  // pass through OnTermProp.
  vterm_screen_reset(screen_, 1);
}

// Frees the screen and state layers too, as they belong to the VTerm.
VtScreen::~VtScreen() { vterm_free(vt_); }

// A pty passes a frame on in pieces cut anywhere, also inside a character. Debian's
// libvterm (0.1) loses a character cut between two writes when the text it stands in
// began with a plain ASCII byte: it shows replacement characters for it, shifts the
// rest of the row, and puts one more before the next text it prints. A real terminal
// decodes across its reads, so the start of a cut character waits here for its rest.
void VtScreen::Feed(std::string_view bytes) {
  std::string joined;
  if (!unfinished_.empty()) {
    // `bytes` becomes a view into `joined`, which is why `joined` is declared outside this block.
    // It also lets unfinished_ be overwritten below while `bytes` is still in use.
    joined = unfinished_ + std::string(bytes);
    bytes = joined;
  }
  const std::size_t keep = UnfinishedUtf8(bytes);
  unfinished_.assign(bytes.substr(bytes.size() - keep));
  bytes.remove_suffix(keep);
  vterm_input_write(vt_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
}

std::string VtScreen::TakeOutput() {
  std::string out;
  // The swap leaves the buffer empty, so no answer or key is sent twice.
  out.swap(output_);
  return out;
}

// The encoded key arrives through OnOutput and stays in output_; the program sees nothing until
// the session flushes.
void VtScreen::Key(VTermKey key, VTermModifier mod) { vterm_keyboard_key(vt_, key, mod); }
void VtScreen::Char(std::uint32_t codePoint, VTermModifier mod) { vterm_keyboard_unichar(vt_, codePoint, mod); }

void VtScreen::Resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
  vterm_screen_flush_damage(screen_);
}

int VtScreen::Cp437(int row, int col) const {
  VTermScreenCell cell{};
  // libvterm counts from 0, so (1, 1) here is {0, 0} there. A position off the screen also gives
  // -1.
  if (!vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell)) return -1;
  if (cell.chars[0] == 0) return 0x20;
  return UnicodeToCp437(static_cast<char32_t>(cell.chars[0]));
}

int VtScreen::Attr(int row, int col) const {
  VTermScreenCell cell{};
  if (!vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell)) return -1;
  if (cell.attrs.reverse) return -1;
  int fg = 7, bg = 0;
  if (!VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) {
    if (!VTERM_COLOR_IS_INDEXED(&cell.fg) || cell.fg.indexed.idx > 15) return -1;
    // ANSI red 1 becomes PC 4 and bright red 9 becomes 12; the green and bright bits stay where
    // they are.
    fg = SwapRedBlue(cell.fg.indexed.idx);
  }
  if (!VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) {
    // The background has only three bits, 4 to 6, because bit 7 means blink.
    if (!VTERM_COLOR_IS_INDEXED(&cell.bg) || cell.bg.indexed.idx > 7) return -1;
    bg = SwapRedBlue(cell.bg.indexed.idx);
  }
  if (cell.attrs.bold) fg |= 8;
  // Black on ANSI white gives 0 | 7 << 4 = 112. Blinking bright white on ANSI red gives 15 | 4 <<
  // 4 | 128 = 207.
  return fg | (bg << 4) | (cell.attrs.blink ? 128 : 0);
}

std::string VtScreen::RowText(int row, int from, int to) const {
  if (to <= 0) to = cols_;
  std::string out;
  for (int c = from; c <= to; ++c) {
    int b = Cp437(row, c);
    // A cell without a CP437 byte still adds one byte, so index i in the result always stands for
    // column from + i.
    out += static_cast<char>(b < 0 ? 0 : b);
  }
  return out;
}

bool VtScreen::Contains(std::string_view text) const {
  for (int r = 1; r <= rows_; ++r) {
    if (RowText(r).find(text) != std::string::npos) return true;
  }
  return false;
}

std::string VtScreen::Dump() const {
  std::string out;
  for (int r = 1; r <= rows_; ++r) {
    out += (r < 10 ? " " : "") + std::to_string(r) + "|";
    for (int c = 1; c <= cols_; ++c) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{r - 1, c - 1}, &cell);
      // Prints the Unicode character itself, so a glyph that Cp437 answers with -1 still shows in
      // the dump.
      AppendUtf8(out, cell.chars[0] ? static_cast<char32_t>(cell.chars[0]) : U' ');
    }
    out += "|\n";
  }
  return out;
}

int VtScreen::CursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int VtScreen::CursorCol() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

int VtScreen::OnDamage(VTermRect, void* user) {
  ++static_cast<VtScreen*>(user)->changes_;
  return 1;
}

// Nothing to record: CursorRow and CursorCol ask libvterm's state for the position when they are
// called.
int VtScreen::OnMoveCursor(VTermPos, VTermPos, int, void*) { return 1; }

int VtScreen::OnTermProp(VTermProp prop, VTermValue* val, void* user) {
  auto* self = static_cast<VtScreen*>(user);
  switch (prop) {
    case VTERM_PROP_CURSORVISIBLE: self->cursorVisible_ = val->boolean; break;
    case VTERM_PROP_CURSORBLINK: self->cursorBlink_ = val->boolean; break;
    case VTERM_PROP_CURSORSHAPE: self->cursorShape_ = val->number; break;
    case VTERM_PROP_ALTSCREEN: self->altScreen_ = val->boolean; break;
    default: break;
  }
  // Counts every property report, including those the switch ignores.
  ++self->changes_;
  return 1;
}

int VtScreen::OnBell(void* user) {
  ++static_cast<VtScreen*>(user)->bells_;
  return 1;
}

void VtScreen::OnOutput(const char* s, std::size_t len, void* user) {
  static_cast<VtScreen*>(user)->output_.append(s, len);
}

// --- PtySession ---

PtySession::PtySession(const std::vector<std::string>& argv, const PtyOptions& options)
    : screen_(options.rows, options.cols) {
  if (argv.empty()) throw std::invalid_argument("PtySession: no program");
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(options.rows);
  ws.ws_col = static_cast<unsigned short>(options.cols);
  if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0)
    throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
  // Close-on-exec keeps these two descriptors out of the program; the copies dup2 makes on 0, 1
  // and 2 do not inherit the flag.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  // Non-blocking, so Pump can read until the pty is empty and SendBytes can turn to reading when
  // the pty is full. The program's side stays blocking.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

  // Everything the child needs is built before fork().
  std::vector<std::string> env;
  std::vector<std::string> overrides = options.env;
  overrides.push_back("TERM=" + options.term);
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    // Compares whole names up to '=', so an override HOME=/x drops the inherited HOME entry.
    for (const auto& o : overrides) replaced = replaced || o.substr(0, o.find('=')) == name;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), overrides.begin(), overrides.end());
  std::vector<char*> envp, args;
  // These pointers lead into the strings of `env`, so it must not change from here until the exec.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argCopy = argv;
  for (auto& a : argCopy) args.push_back(a.data());
  args.push_back(nullptr);
  const char* cwd = options.cwd.empty() ? nullptr : options.cwd.c_str();

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid_ == 0) {
    // Only a session leader without a controlling terminal can take one, so setsid must come
    // before TIOCSCTTY.
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    dup2(slave_, 0);
    dup2(slave_, 1);
    dup2(slave_, 2);
    // A blocked-signal mask and ignored signals survive an exec, so both are reset or the program
    // would inherit the test runner's.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD}) signal(sig, SIG_DFL);
    if (cwd && chdir(cwd) != 0) _exit(126);
    execvpe(args[0], args.data(), envp.data());
    // _exit skips the exit handlers and stdio buffers copied from the test process. WaitExit then
    // reports exit code 127 for a failed exec, 126 for a failed chdir.
    _exit(127);
  }
}

PtySession::~PtySession() {
  // Once WaitExit has reaped the child its number may belong to another process, so it must not be
  // signalled. Signal() keeps the same rule.
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
  }
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

void PtySession::Flush() {
  std::string out = screen_.TakeOutput();
  const char* p = out.data();
  std::size_t n = out.size();
  while (n > 0) {
    ssize_t w = write(master_, p, n);
    if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd pfd{master_, POLLOUT, 0};
      poll(&pfd, 1, 100);
      continue;
    }
    if (w <= 0) return;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

bool PtySession::Pump(int ms) {
  pollfd pfd{master_, POLLIN, 0};
  if (poll(&pfd, 1, ms) <= 0 || !(pfd.revents & POLLIN)) return false;
  bool any = false;
  char buf[8192];
  for (;;) {
    ssize_t n = read(master_, buf, sizeof buf);
    // Normally EAGAIN, meaning that everything available has been read.
    if (n <= 0) break;
    any = true;
    output_.append(buf, static_cast<std::size_t>(n));
    screen_.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
  }
  // The program may be waiting for the answer to a query it just wrote, so replies go out at once.
  Flush();
  return any;
}

bool PtySession::WaitForText(std::string_view text, int timeoutMs) {
  std::int64_t deadline = NowMs() + timeoutMs;
  for (;;) {
    if (screen_.Contains(text)) return true;
    std::int64_t left = deadline - NowMs();
    if (left <= 0) return false;
    // Pump returns early when output comes, so the text is checked again after each burst. With
    // 120 ms left and no output, the waits are 50, 50 and about 20 ms.
    Pump(static_cast<int>(std::min<std::int64_t>(left, 50)));
  }
}

bool PtySession::WaitForTextAt(int row, int col, std::string_view text, int timeoutMs) {
  std::int64_t deadline = NowMs() + timeoutMs;
  int to = col + static_cast<int>(text.size()) - 1;
  for (;;) {
    // Text that would run past the right edge cannot match; the loop then pumps until the timeout.
    if (to <= screen_.Cols() && screen_.RowText(row, col, to) == text) return true;
    std::int64_t left = deadline - NowMs();
    if (left <= 0) return false;
    Pump(static_cast<int>(std::min<std::int64_t>(left, 50)));
  }
}

bool PtySession::WaitStable(int quietMs, int timeoutMs) {
  std::int64_t deadline = NowMs() + timeoutMs;
  for (;;) {
    std::int64_t quietUntil = NowMs() + quietMs;
    bool any = false;
    while (!any && NowMs() < quietUntil) any = Pump(static_cast<int>(quietUntil - NowMs()));
    if (!any) return true;
    // Tested only after output came, so a quiet period begun just before the deadline may finish
    // after it and still count as stable.
    if (NowMs() >= deadline) return false;
  }
}

void PtySession::SendBytes(std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  while (n > 0) {
    ssize_t w = write(master_, p, n);
    if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
      Pump(10);  // the program may be blocked writing to us
      continue;
    }
    if (w <= 0) return;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

void PtySession::SendKey(VTermKey key, VTermModifier mod) {
  screen_.Key(key, mod);
  Flush();
}

void PtySession::SendChar(std::uint32_t codePoint, VTermModifier mod) {
  screen_.Char(codePoint, mod);
  Flush();
}

void PtySession::TypeText(std::string_view text) {
  // unsigned char keeps bytes above 127 from turning into huge code points by sign extension.
  for (unsigned char c : text) PressChar(c);
}

void PtySession::Press(VTermKey key, VTermModifier mod) {
  // The result is ignored: if the screen never settles, the key is still sent after the timeout.
  WaitStable();
  SendKey(key, mod);
}

void PtySession::PressChar(std::uint32_t codePoint, VTermModifier mod) {
  WaitStable();
  SendChar(codePoint, mod);
}

void PtySession::Resize(int rows, int cols) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  ioctl(master_, TIOCSWINSZ, &ws);
  screen_.Resize(rows, cols);
}

void PtySession::Signal(int sig) {
  if (pid_ > 0 && !exited_) kill(pid_, sig);
}

char PtySession::ProcessState() const {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The program's name stands in parentheses and may itself contain ')' or blanks, so the last ')'
  // is the one to trust. In "12 (a) b) S 1" the state is two characters after it.
  auto close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return '\0';
  return stat[close + 2];
}

std::optional<int> PtySession::WaitExit(int timeoutMs) {
  std::int64_t deadline = NowMs() + timeoutMs;
  while (!exited_) {
    pid_t r = waitpid(pid_, &status_, WNOHANG);
    if (r == pid_) {
      exited_ = true;
      break;
    }
    if (NowMs() >= deadline) return std::nullopt;
    // Reading while waiting lets a program blocked on a full pty finish; it also paces the loop,
    // at most 20 ms a round.
    Pump(20);
  }
  // The program can write its last bytes between the previous Pump and its end, so the rest is
  // drained here.
  while (Pump(0)) {
  }
  // The raw wait status, to be taken apart with WIFEXITED and the like. A later call returns the
  // stored value without waiting again.
  return status_;
}

termios PtySession::Termios() const {
  termios t{};
  tcgetattr(slave_, &t);
  return t;
}

}  // namespace slop::vt

#include "platform/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/terminal/signals.h"
#include "platform/terminal/terminal_modes.h"

namespace slop {

Terminal::~Terminal() { Close(); }

std::string Terminal::Open(const std::string& device) {
  if (fd_ >= 0) return "";
  int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return "cannot open the terminal " + device + ": " + std::strerror(errno);
  termios saved{};
  if (!isatty(fd) || tcgetattr(fd, &saved) != 0) {
    close(fd);
    return device + " is not a terminal";
  }
  // Keys are read from a descriptor of their own that never blocks: a read the poll
  // announced can still find nothing (a job in the background sees the shell's input
  // come and go), and a wait stuck in read() would miss the wake-ups. Writes keep the
  // blocking one, so a frame is never cut short by a busy terminal.
  int in = open(device.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) {
    std::string err = "cannot open the terminal " + device + ": " + std::strerror(errno);
    close(fd);
    return err;
  }
  style_ = StyleForTerminal(std::getenv("TERM"));
  restoreBytes_ = TerminalRestoreBytes(style_);
  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  const TerminalSignalSetup signalSetup{fd, saved, raw, TerminalSetupBytes(style_), restoreBytes_};
  if (std::string err = InstallTerminalSignals(signalSetup); !err.empty()) {
    close(in);
    close(fd);
    return err;
  }
  if (tcsetattr(fd, TCSANOW, &raw) != 0) {
    std::string err = std::string("cannot set the terminal modes: ") + std::strerror(errno);
    RemoveTerminalSignals();
    close(in);
    close(fd);
    return err;
  }
  fd_ = fd;
  in_ = in;
  saved_ = saved;
  terminating_ = false;
  decoder_.Clear();
  shownValid_ = noticeShown_ = haveNewest_ = newestUnsent_ = false;
  lastSendNs_ = 0;
  Write(TerminalSetupBytes(style_));
  TakeResize();
  TakeContinued();
  CheckSize();
  return "";
}

void Terminal::Close() { Restore(nullptr); }

void Terminal::CloseAndPrint(const std::string& message) { Restore(&message); }

void Terminal::Restore(const std::string* message) {
  std::string line;
  if (message) line = message->ends_with('\n') ? *message : *message + "\n";
  if (fd_ < 0) {
    if (message) WriteToTerminal(STDERR_FILENO, line);
    return;
  }
  // A program ending in the background leaves the terminal to the shell that holds it
  // (and touching its modes would stop the program).
  if (HoldsTerminal()) {
    Write(restoreBytes_);
    // Keys typed and not yet read would otherwise reach the shell as a command line.
    tcflush(fd_, TCIFLUSH);
    tcsetattr(fd_, TCSANOW, &saved_);
  }
  RemoveTerminalSignals();
  if (message) {
    Write(line);
    if (!isatty(STDERR_FILENO)) WriteToTerminal(STDERR_FILENO, line);
  }
  close(in_);
  close(fd_);
  fd_ = in_ = -1;
  shownValid_ = false;
}

void Terminal::Write(const std::string& bytes) { WriteToTerminal(fd_, bytes); }

void Terminal::CheckSize() {
  winsize ws{};
  if (ioctl(fd_, TIOCGWINSZ, &ws) == 0) {
    rows_ = ws.ws_row;
    cols_ = ws.ws_col;
  }
  // A terminal that reports no size at all (0x0) is taken to be large enough.
  tooSmall_ = rows_ > 0 && cols_ > 0 && (rows_ < kRows || cols_ < kCols);
  shownValid_ = false;
  noticeShown_ = false;
}

void Terminal::Present(const ScreenModel& frame, bool urgent) {
  if (fd_ < 0) return;
  TakeScreenChanges();
  if (!urgent && shownValid_ && TerminalNowNs() - lastSendNs_ < frameGapNs_) {
    newest_ = frame;
    haveNewest_ = newestUnsent_ = true;
    return;
  }
  Send(frame);
}

void Terminal::Send(const ScreenModel& frame) {
  if (&frame != &newest_) newest_ = frame;
  haveNewest_ = true;
  // In the background the screen belongs to the shell: the frame waits until the
  // program is brought forward.
  if (!RegainTerminal()) {
    newestUnsent_ = true;
    return;
  }
  TakeScreenChanges();
  newestUnsent_ = false;
  if (tooSmall_) {
    if (!noticeShown_) Write(RenderEnlargeNotice(rows_, cols_));
    noticeShown_ = true;
    return;
  }
  if (shownValid_ && frame == shown_) return;
  Write(RenderFrame(shownValid_ ? &shown_ : nullptr, frame, style_));
  shown_ = frame;
  shownValid_ = true;
  lastSendNs_ = TerminalNowNs();
}

void Terminal::Repaint() {
  if (haveNewest_) {
    Send(newest_);
  } else if (tooSmall_ && !noticeShown_) {
    Write(RenderEnlargeNotice(rows_, cols_));
    noticeShown_ = true;
  }
}

void Terminal::CatchUp() {
  if (fd_ < 0 || terminating_ || !RegainTerminal()) return;
  if (TakeScreenChanges()) Repaint();
  if (newestUnsent_) Send(newest_);
}

void Terminal::Bell() {
  if (fd_ >= 0) Write("\a");
}

void Terminal::ReadInput() {
  char buf[4096];
  ssize_t n = read(in_, buf, sizeof buf);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) Terminate(SIGHUP);  // the terminal hung up
  decoder_.Feed(std::string_view(buf, static_cast<std::size_t>(n)), TerminalNowNs());
}

bool Terminal::TakeScreenChanges() {
  bool changed = false;
  if (TakeContinued()) {
    // Whatever the shell did to the screen while the program was stopped is unknown:
    // the screen is set up again (the continue may have found it in the background,
    // where nothing was written) and painted anew.
    Write(TerminalSetupBytes(style_));
    TakeResize();
    changed = true;
  } else if (TakeResize()) {
    changed = true;
  }
  if (changed) CheckSize();
  return changed;
}

void Terminal::HandleWake(bool mayDraw) {
  if (int sig = TakeTerminationSignal(); sig != 0) Terminate(sig);
  // A key check (the counting loop makes them while a heat runs) draws nothing: the
  // next frame or key wait repaints.
  if (mayDraw && TakeScreenChanges()) Repaint();
}

void Terminal::DropKeysWhileTooSmall() {
  // The operator cannot see what a key would act on.
  while (tooSmall_ && decoder_.HasKey()) decoder_.TakeKey();
}

void Terminal::Terminate(int sig) {
  BeginTermination();
  SetKeyWait(false);
  terminating_ = true;
  if (hook_) hook_();
  Close();
  RaiseDefault(sig);
}

bool Terminal::KeyReady() {
  if (fd_ < 0 || terminating_) return false;
  SetKeyWait(true);
  // In the background only the wake-ups are looked at: a read there would stop the
  // program. Coming forward takes the modes back at once, so that keys work again,
  // and leaves the screen to the next frame (the counting loop comes here).
  const bool own = RegainTerminal();
  pollfd fds[2] = {{TerminalWakeFd(), POLLIN, 0}, {in_, POLLIN, 0}};
  if (poll(fds, own ? 2 : 1, 0) > 0) {
    if (fds[0].revents & POLLIN) HandleWake(false);
    if (own && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) ReadInput();
  }
  decoder_.Expire(TerminalNowNs());
  DropKeysWhileTooSmall();
  SetKeyWait(false);
  if (TerminationPending()) Terminate(TakeTerminationSignal());
  return decoder_.HasKey();
}

int Terminal::WakeDescriptors(int* fds, int room) {
  if (fd_ < 0 || room < 2) return 0;
  fds[0] = fd_;
  fds[1] = TerminalWakeFd();
  return 2;
}

KeyCode Terminal::ReadKey() {
  if (fd_ < 0 || terminating_) return key::Esc;
  SetKeyWait(true);
  for (;;) {
    std::int64_t now = TerminalNowNs();
    decoder_.Expire(now);
    DropKeysWhileTooSmall();
    if (decoder_.HasKey()) break;
    // A job brought forward by the shell gets no signal when it was running (continued
    // in the background): while in the background the wait looks again every few
    // milliseconds, and reads no keys.
    const bool own = RegainTerminal();
    if (own && TakeScreenChanges()) Repaint();
    if (own && newestUnsent_) Send(newest_);
    int timeoutMs = own ? -1 : kBackgroundLookMs;
    if (own && decoder_.Waiting()) {
      std::int64_t left = decoder_.Deadline() - now;
      timeoutMs = left <= 0 ? 0 : static_cast<int>((left + 999'999) / 1'000'000);
    }
    pollfd fds[2] = {{TerminalWakeFd(), POLLIN, 0}, {in_, POLLIN, 0}};
    if (poll(fds, own ? 2 : 1, timeoutMs) <= 0) continue;  // timeout or EINTR
    if (fds[0].revents & POLLIN) HandleWake(true);
    if (own && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) ReadInput();
  }
  SetKeyWait(false);
  if (TerminationPending()) Terminate(TakeTerminationSignal());
  return decoder_.TakeKey();
}

void Terminal::Flush() {
  if (fd_ < 0) return;
  // The input queue is the shell's while the program is in the background (and a
  // flush from there would stop it).
  if (!InBackground()) tcflush(fd_, TCIFLUSH);
  decoder_.Clear();
}

}  // namespace slop

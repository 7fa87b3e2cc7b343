#include "platform/track/scriptfifo.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "platform/files/signalset.h"
#include "platform/terminal/keycodes.h"
#include "platform/terminal/keydecoder.h"
#include "platform/terminal/signals.h"
#include "platform/terminal/terminal_modes.h"

namespace slop {
namespace {

// The keyboard while the wait lasts: keys one at a time, unechoed, with Ctrl+C a key
// rather than a signal, so that giving up ends the wait with a message; the terminal
// gets its modes back on every way out, signals included (they are taken from a
// signalfd while the wait lasts, and raised again once the modes are back).
class WaitKeyboard {
 public:
  WaitKeyboard() {
    sigset_t wanted = TerminationSignals();
    for (int sig = 1; sig < NSIG; ++sig) {
      struct sigaction now {};
      // One ignored when the program started (nohup's SIGHUP, our SIGXFSZ) stays ignored.
      if (sigismember(&wanted, sig) == 1 && sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN)
        sigdelset(&wanted, sig);
    }
    sigprocmask(SIG_BLOCK, &wanted, &oldMask_);
    signals_ = signalfd(-1, &wanted, SFD_CLOEXEC | SFD_NONBLOCK);
    tty_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (tty_ >= 0 && tcgetattr(tty_, &saved_) != 0) {
      close(tty_);
      tty_ = -1;
    }
  }
  ~WaitKeyboard() {
    KeysOff();
    if (tty_ >= 0) close(tty_);
    if (signals_ >= 0) close(signals_);
    sigprocmask(SIG_SETMASK, &oldMask_, nullptr);
  }
  WaitKeyboard(const WaitKeyboard&) = delete;
  WaitKeyboard& operator=(const WaitKeyboard&) = delete;

  bool HasKeys() const { return tty_ >= 0; }

  // The notice goes where the operator looks: the terminal, and standard error too
  // when that is not the terminal (a log).
  void Say(const std::string& line) {
    if (tty_ >= 0) WriteToTerminal(tty_, line);
    if (tty_ < 0 || !isatty(STDERR_FILENO)) WriteToTerminal(STDERR_FILENO, line);
  }

  void KeysOn() {
    if (tty_ < 0 || on_) return;
    termios keys = saved_;
    keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    on_ = tcsetattr(tty_, TCSANOW, &keys) == 0;
  }
  void KeysOff() {
    if (!on_) return;
    tcsetattr(tty_, TCSANOW, &saved_);
    on_ = false;
  }

  // Waits until `fd` is readable or hung up (true), or the operator gives up (false).
  bool WaitFor(int fd) {
    for (;;) {
      const std::int64_t now = TerminalNowNs();
      decoder_.Expire(now);
      while (decoder_.HasKey()) {
        const KeyCode key = decoder_.TakeKey();
        if (key == key::Esc || key == 3) return false;
      }
      int timeoutMs = -1;
      if (decoder_.Waiting()) {
        const std::int64_t left = decoder_.Deadline() - now;
        timeoutMs = left <= 0 ? 0 : static_cast<int>((left + 999'999) / 1'000'000);
      }
      pollfd fds[3] = {{fd, POLLIN, 0}, {signals_, POLLIN, 0}, {tty_, POLLIN, 0}};
      if (poll(fds, tty_ >= 0 ? 3 : 2, timeoutMs) <= 0) continue;
      if (fds[1].revents & POLLIN) TakeSignal();
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) return true;
      if (tty_ >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
        char buf[256];
        const ssize_t n = read(tty_, buf, sizeof buf);
        if (n > 0) decoder_.Feed(std::string_view(buf, static_cast<std::size_t>(n)), TerminalNowNs());
        if (n == 0) return false;  // the terminal hung up: nobody is left to start for
      }
    }
  }

 private:
  void TakeSignal() {
    signalfd_siginfo info{};
    if (read(signals_, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return;
    const int sig = static_cast<int>(info.ssi_signo);
    const bool wasOn = on_;
    KeysOff();
    if (sig == SIGTSTP) {  // stopped as asked, and waiting on when continued
      raise(SIGSTOP);
      if (wasOn) KeysOn();
      return;
    }
    RaiseDefault(sig);
  }

  int tty_ = -1;
  int signals_ = -1;
  termios saved_{};
  bool on_ = false;
  sigset_t oldMask_{};
  KeyDecoder decoder_;
};

}  // namespace

std::string ReadFifoScript(const std::string& path, std::string& text) {
  // Opened without waiting for a writer; no data and no hang-up until one has come.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "Cannot read the track script " + path + ": " + std::strerror(errno);
  text.clear();
  std::string error;
  pollfd now{fd, POLLIN, 0};
  const bool ready = poll(&now, 1, 0) > 0;
  WaitKeyboard keyboard;
  if (!ready) {
    // The keys are taken before the notice asks for them: a Ctrl-C typed as soon as it
    // shows must give up the wait, not kill the program through the terminal's signal.
    keyboard.KeysOn();
    keyboard.Say("slopster: waiting for a program to write the track script " + path + "\n" +
                 (keyboard.HasKeys() ? "slopster: press Esc or Ctrl-C to give up\n" : ""));
  }
  // Read until every writer has closed it; a writer that keeps it open keeps the wait
  // going, and Esc still ends it.
  for (;;) {
    if (!keyboard.WaitFor(fd)) {
      error = "Gave up waiting for the track script " + path;
      break;
    }
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      text.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EAGAIN && errno != EINTR) {
      error = "Cannot read the track script " + path + ": " + std::strerror(errno);
      break;
    }
  }
  close(fd);
  return error;
}

}  // namespace slop

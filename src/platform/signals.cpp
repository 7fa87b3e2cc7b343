#include "platform/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace slop {
namespace {

constexpr std::array<int, 10> kSignals = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV,
                                          SIGBUS,  SIGFPE, SIGILL, SIGABRT, SIGWINCH};
constexpr std::size_t kMaxRestore = 512;

// Everything the handler touches. Signal handlers can reach no other state.
struct SignalState {
  volatile std::sig_atomic_t active = 0;    // the terminal still needs restoring
  volatile std::sig_atomic_t keyWait = 0;
  volatile std::sig_atomic_t resized = 0;
  volatile std::sig_atomic_t termination = 0;  // the signal left to the key wait
  bool installed = false;
  int ttyFd = -1;
  termios saved{};
  std::array<char, kMaxRestore> restore{};
  std::size_t restoreLen = 0;
  int wakeRead = -1, wakeWrite = -1;
  std::array<struct sigaction, kSignals.size()> previous{};
};
SignalState g;

// Room for the handler when a crash comes from a stack overflow.
alignas(16) std::array<char, 1 << 16> g_altStack;

void WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

void EmergencyRestore() {
  if (!g.active) return;
  g.active = 0;
  WriteAll(g.ttyFd, g.restore.data(), g.restoreLen);
  tcsetattr(g.ttyFd, TCSANOW, &g.saved);
}

void Wake(int sig) {
  char c = static_cast<char>(sig);
  [[maybe_unused]] ssize_t w = write(g.wakeWrite, &c, 1);  // a full pipe has a byte already
}

bool IsTermination(int sig) { return sig == SIGTERM || sig == SIGHUP || sig == SIGINT; }

void OnSignal(int sig) {
  int savedErrno = errno;
  if (sig == SIGWINCH) {
    g.resized = 1;
    Wake(sig);
  } else if (IsTermination(sig) && g.keyWait && g.active) {
    if (!g.termination) g.termination = sig;
    Wake(sig);
  } else {
    EmergencyRestore();
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    // Delivered with the default action as soon as this handler returns; a fault
    // would recur anyway on return.
    raise(sig);
  }
  errno = savedErrno;
}

}  // namespace

std::string InstallTerminalSignals(int ttyFd, const termios& saved, const std::string& restoreBytes) {
  if (g.installed) return "another terminal is already open";
  if (restoreBytes.size() > kMaxRestore) return "terminal restore sequence too long";
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return std::string("cannot create a pipe: ") + std::strerror(errno);
  g.wakeRead = fds[0];
  g.wakeWrite = fds[1];
  g.ttyFd = ttyFd;
  g.saved = saved;
  std::memcpy(g.restore.data(), restoreBytes.data(), restoreBytes.size());
  g.restoreLen = restoreBytes.size();
  g.keyWait = 0;
  g.resized = 0;
  g.termination = 0;

  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
    stack_t ours{};
    ours.ss_sp = g_altStack.data();
    ours.ss_size = g_altStack.size();
    sigaltstack(&ours, nullptr);
  }

  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigfillset(&sa.sa_mask);
  // SA_RESTART: a resize must not make other code's reads and writes fail with EINTR.
  sa.sa_flags = SA_RESTART | SA_ONSTACK;
  g.active = 1;
  for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &sa, &g.previous[i]);
  g.installed = true;
  return "";
}

void RemoveTerminalSignals() {
  if (!g.installed) return;
  g.active = 0;
  for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &g.previous[i], nullptr);
  close(g.wakeRead);
  close(g.wakeWrite);
  g.wakeRead = g.wakeWrite = -1;
  g.installed = false;
}

int TerminalWakeFd() { return g.wakeRead; }

void SetKeyWait(bool waiting) { g.keyWait = waiting ? 1 : 0; }

bool TakeResize() {
  if (!g.resized) return false;
  g.resized = 0;
  return true;
}

bool TerminationPending() { return g.termination != 0; }

int TakeTerminationSignal() {
  char buf[64];
  while (read(g.wakeRead, buf, sizeof buf) > 0) {
  }
  int sig = g.termination;
  g.termination = 0;
  return sig;
}

void RaiseDefault(int sig) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);
}

}  // namespace slop

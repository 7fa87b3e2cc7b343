#include "platform/terminal/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/files/signalset.h"
#include "platform/priority.h"

namespace slop {
namespace {

constexpr std::size_t kMaxBytes = 512;
constexpr int kMaxSignal = 65;  // one past the highest signal number on Linux
// How long a termination signal that arrived outside a key wait waits for the program
// to reach one before the handler ends it at once.
constexpr unsigned kDeferSeconds = 2;

constexpr std::array kCrash = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// Everything the handler touches. Signal handlers can reach no other state.
struct SignalState {
  volatile std::sig_atomic_t active = 0;  // the terminal still needs restoring
  volatile std::sig_atomic_t keyWait = 0;
  volatile std::sig_atomic_t resized = 0;
  volatile std::sig_atomic_t continued = 0;
  volatile std::sig_atomic_t background = 0;   // continued while another job has the terminal
  volatile std::sig_atomic_t ending = 0;       // a termination has begun
  volatile std::sig_atomic_t termination = 0;  // the signal left to the key wait
  volatile std::sig_atomic_t deferred = 0;     // the alarm is set for it
  bool installed = false;
  int ttyFd = -1;
  termios saved{};
  termios raw{};
  std::array<char, kMaxBytes> restore{};
  std::size_t restoreLen = 0;
  std::array<char, kMaxBytes> setup{};
  std::size_t setupLen = 0;
  int wakeRead = -1, wakeWrite = -1;
  std::array<bool, kMaxSignal> ours{};  // a handler of ours is installed
  std::array<struct sigaction, kMaxSignal> previous{};
};
SignalState g;

// Room for the handler when a crash comes from a stack overflow.
alignas(16) std::array<char, 1 << 16> g_altStack;

bool IsCrash(int sig) {
  for (int c : kCrash)
    if (c == sig) return true;
  return false;
}

void WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

// Gives the terminal back as it was; keys typed and not yet read are dropped so that
// they do not reach the shell as a command line.
void GiveBack() {
  WriteAll(g.ttyFd, g.restore.data(), g.restoreLen);
  tcflush(g.ttyFd, TCIFLUSH);
  tcsetattr(g.ttyFd, TCSANOW, &g.saved);
}

void EmergencyRestore() {
  if (!g.active) return;
  g.active = 0;
  GiveBack();
}

void Wake(int sig) {
  char c = static_cast<char>(sig);
  [[maybe_unused]] ssize_t w = write(g.wakeWrite, &c, 1);  // a full pipe has a byte already
}

void SetDefault(int sig) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
}

void OnSignal(int sig);

struct sigaction OurAction() {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigfillset(&sa.sa_mask);
  // SA_RESTART: a resize must not make other code's reads and writes fail with EINTR.
  sa.sa_flags = SA_RESTART | SA_ONSTACK;
  return sa;
}

// Another process group (the shell) holds the terminal. Job control applies only to a
// controlling terminal: any other one is always the program's own.
bool OwnTerminal() {
  const pid_t holder = tcgetpgrp(g.ttyFd);
  return holder < 0 || holder == getpgrp();
}

// Every continue (after our own stop, or after SIGSTOP, which cannot be caught): the
// terminal may have been used by the shell meanwhile, so the program takes it over
// again and the whole screen is painted anew. A job continued in the background
// leaves the terminal alone until it is brought forward: a shell does that with a
// SIGCONT only when the job is stopped, so the waits look for it themselves
// (RegainTerminal).
void Continue() {
  if (!g.active || g.ending) return;
  if (!OwnTerminal()) {
    g.background = 1;
    return;
  }
  g.background = 0;
  tcsetattr(g.ttyFd, TCSANOW, &g.raw);
  WriteAll(g.ttyFd, g.setup.data(), g.setupLen);
  g.continued = 1;
  Wake(SIGCONT);
}

// A stop asked for from outside (kill -TSTP): the terminal is given back while the
// program is stopped, as a shell expects of a stopped job.
void StopHere() {
  if (g.active) GiveBack();
  SetDefault(SIGTSTP);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  raise(SIGTSTP);  // stops here until SIGCONT
  sigprocmask(SIG_BLOCK, &tstp, nullptr);
  struct sigaction sa = OurAction();
  sigaction(SIGTSTP, &sa, nullptr);
  // After a stop, SIGCONT is held back while this handler runs and comes right after
  // it. Without one the kernel did not stop us at all (a process group that no shell
  // can continue discards stop signals): the program goes on with its terminal.
  sigset_t pending;
  sigemptyset(&pending);
  if (sigpending(&pending) == 0 && !sigismember(&pending, SIGCONT)) Continue();
}

void OnSignal(int sig) {
  int savedErrno = errno;
  if (sig == SIGWINCH) {
    g.resized = 1;
    Wake(sig);
  } else if (sig == SIGTSTP) {
    if (!g.ending) StopHere();
  } else if (sig == SIGCONT) {
    Continue();
  } else if (!IsCrash(sig) && g.ending) {
    // The program is already ending by an earlier signal and saves its work first.
  } else if (!IsCrash(sig) && g.active && !(sig == SIGALRM && g.deferred)) {
    // Left to the next key wait or key check, in normal context, where the program
    // can save its work first (one is never far: every screen waits for keys and every
    // loop checks them). Should none come in time, the alarm ends the program here.
    if (!g.termination) g.termination = sig;
    Wake(sig);
    if (!g.keyWait && !g.deferred) {
      g.deferred = 1;
      alarm(kDeferSeconds);
    }
  } else {
    if (sig == SIGALRM && g.deferred && g.termination) sig = g.termination;
    g.ending = 1;
    EmergencyRestore();
    SetDefault(sig);
    // Delivered with the default action as soon as this handler returns; a fault
    // would recur anyway on return.
    raise(sig);
  }
  errno = savedErrno;
}

void Take(int sig, const struct sigaction& sa, bool keepIgnored) {
  struct sigaction old {};
  if (sigaction(sig, nullptr, &old) != 0) return;
  if (keepIgnored && old.sa_handler == SIG_IGN) return;
  g.previous[static_cast<std::size_t>(sig)] = old;
  if (sigaction(sig, &sa, nullptr) == 0) g.ours[static_cast<std::size_t>(sig)] = true;
}

bool CopyBytes(const std::string& from, std::array<char, kMaxBytes>& to, std::size_t& len) {
  if (from.size() > kMaxBytes) return false;
  std::memcpy(to.data(), from.data(), from.size());
  len = from.size();
  return true;
}

}  // namespace

std::string InstallTerminalSignals(const TerminalSignalSetup& setup) {
  if (g.installed) return "another terminal is already open";
  if (!CopyBytes(setup.restoreBytes, g.restore, g.restoreLen) || !CopyBytes(setup.setupBytes, g.setup, g.setupLen))
    return "terminal mode sequence too long";
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return std::string("cannot create a pipe: ") + std::strerror(errno);
  g.wakeRead = fds[0];
  g.wakeWrite = fds[1];
  g.ttyFd = setup.ttyFd;
  g.saved = setup.saved;
  g.raw = setup.raw;
  g.keyWait = 0;
  g.resized = 0;
  g.continued = 0;
  g.background = 0;
  g.ending = 0;
  g.termination = 0;
  g.deferred = 0;
  g.ours.fill(false);

  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
    stack_t ours{};
    ours.ss_sp = g_altStack.data();
    ours.ss_size = g_altStack.size();
    sigaltstack(&ours, nullptr);
  }

  const struct sigaction sa = OurAction();
  g.active = 1;
  for (int sig : kEndingSignals) Take(sig, sa, true);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX && sig < kMaxSignal; ++sig) Take(sig, sa, true);
  for (int sig : kCrash) Take(sig, sa, false);
  for (int sig : {SIGTSTP, SIGCONT, SIGWINCH}) Take(sig, sa, false);
  g.installed = true;
  return "";
}

void RemoveTerminalSignals() {
  if (!g.installed) return;
  g.active = 0;
  if (g.deferred) alarm(0);
  g.deferred = 0;
  for (int sig = 1; sig < kMaxSignal; ++sig)
    if (g.ours[static_cast<std::size_t>(sig)]) sigaction(sig, &g.previous[static_cast<std::size_t>(sig)], nullptr);
  g.ours.fill(false);
  close(g.wakeRead);
  close(g.wakeWrite);
  g.wakeRead = g.wakeWrite = -1;
  g.installed = false;
}

int TerminalWakeFd() { return g.wakeRead; }

void SetKeyWait(bool waiting) { g.keyWait = waiting ? 1 : 0; }

void BeginTermination() {
  g.ending = 1;
  if (g.deferred) alarm(0);
}

bool TakeResize() {
  if (!g.resized) return false;
  g.resized = 0;
  return true;
}

bool TakeContinued() {
  if (!g.continued) return false;
  g.continued = 0;
  return true;
}

bool InBackground() { return g.background != 0; }

bool HoldsTerminal() { return !g.installed || OwnTerminal(); }

bool RegainTerminal() {
  if (!g.background) return true;
  if (!g.active || g.ending || !OwnTerminal()) return false;
  // The signals are held off meanwhile, so a SIGCONT coming now cannot take the
  // terminal over halfway through this.
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  if (g.background && OwnTerminal()) {
    g.background = 0;
    tcsetattr(g.ttyFd, TCSANOW, &g.raw);
    g.continued = 1;
  }
  const bool own = !g.background;
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return own;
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
  PutBackSessionGroup();  // the session outlives the program
  SetDefault(sig);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);
}

}  // namespace slop

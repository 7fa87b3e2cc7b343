#pragma once
// The signal side of the terminal: an emergency restore of the terminal modes that
// is safe inside a signal handler, a wake-up pipe for the signals that arrive while
// the program waits for a key, and the resize flag. Process-wide, because signal
// handlers are: one terminal at a time.
#include <termios.h>

#include <string>

namespace slop {

// Takes over SIGTERM, SIGHUP, SIGINT, SIGQUIT, the crash signals (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT) and SIGWINCH for the terminal `ttyFd`. On any of them
// outside a key wait, and on the crash signals always, the handler writes
// `restoreBytes`, sets `saved` back and re-raises the signal with its default
// action. Answers an error text, or "" when installed.
std::string InstallTerminalSignals(int ttyFd, const termios& saved, const std::string& restoreBytes);
// Puts the earlier handlers back (the terminal has been restored normally).
void RemoveTerminalSignals();

// The read end of the wake-up pipe; readable after SIGWINCH, and after SIGTERM, SIGHUP
// or SIGINT arriving during a key wait.
int TerminalWakeFd();

// Marks the span in which SIGTERM, SIGHUP and SIGINT are left to the key wait: the
// handler only wakes it, and the waiting code ends the program in normal context.
void SetKeyWait(bool waiting);

// True once after each SIGWINCH.
bool TakeResize();

// True when SIGTERM, SIGHUP or SIGINT has woken a key wait and not been taken yet
// (cheap: no system call).
bool TerminationPending();
// Empties the wake-up pipe; answers the termination signal that woke a key wait, or 0.
int TakeTerminationSignal();

// Ends the process by `sig` with its default action (as if never caught).
[[noreturn]] void RaiseDefault(int sig);

}  // namespace slop

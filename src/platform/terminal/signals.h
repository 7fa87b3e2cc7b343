#pragma once
// The signal side of the terminal: an emergency restore of the terminal modes that
// is safe inside a signal handler, a wake-up pipe for the signals that arrive while
// the program waits for a key, the resize flag, and stopping and continuing. Process-
// wide, because signal handlers are: one terminal at a time.
#include <signal.h>
#include <termios.h>

#include <string>

namespace slop {

// What the terminal layer hands the signal handlers: the terminal, its modes before
// and during the run, and the bytes that take the screen over and give it back.
struct TerminalSignalSetup {
  int ttyFd = -1;
  termios saved{};
  termios raw{};
  std::string setupBytes;
  std::string restoreBytes;
};

// Takes over, for the terminal of `setup`:
// - every signal whose default action ends the process (SIGTERM, SIGHUP, SIGINT,
//   SIGQUIT, SIGPIPE, SIGUSR1/2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO, SIGPWR,
//   SIGSTKFLT, the real-time signals...), except those ignored when the program
//   started (nohup's SIGHUP, our SIGXFSZ), which stay ignored;
// - the crash signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS);
// - SIGTSTP (the terminal is given back, then the process stops) and SIGCONT (raw
//   mode and the alternate screen again, and a full repaint asked for);
// - SIGWINCH.
// A termination signal is left to the key wait (SetKeyWait), which ends the program in
// normal context; one that arrives outside a key wait is left to the next key wait or
// key check, and if none comes within 2 seconds (an alarm), the handler gives the
// terminal back and re-raises the signal with its default action. A crash signal
// always does the latter at once.
// Once a termination has begun (BeginTermination), further termination signals are
// held off: the program ends by the first one, after its work is saved.
// Answers an error text, or "" when installed.
std::string InstallTerminalSignals(const TerminalSignalSetup& setup);
// Puts the earlier handlers back (the terminal has been restored normally).
void RemoveTerminalSignals();

// The read end of the wake-up pipe; readable after SIGWINCH, SIGCONT, and after a
// termination signal arriving during a key wait.
int TerminalWakeFd();

// Marks the span in which the program waits for keys: a termination signal then only
// wakes it, and the waiting code ends the program in normal context.
void SetKeyWait(bool waiting);

// From here on the program is ending in normal context: termination signals no longer
// end it at once, and SIGTSTP no longer stops it.
void BeginTermination();

// True once after each SIGWINCH.
bool TakeResize();
// True once after each SIGCONT that put the terminal back in raw mode (or each
// RegainTerminal that did): the screen must be set up and painted again.
bool TakeContinued();

// True while the program runs in the background: continued while another process
// group (the shell) held the terminal. Its terminal is not its own then: it must not
// read keys (the kernel would stop it) nor draw over the shell's screen.
bool InBackground();
// When the program is back in the foreground (a shell brings a running job forward
// without a SIGCONT), puts the terminal in raw mode again, writes nothing, and the
// next TakeContinued() answers true. Answers whether the terminal is the program's
// own: true at once when it was not in the background. Normal context only.
bool RegainTerminal();
// False while another process group holds the terminal (checked now, not the flag).
bool HoldsTerminal();

// True when a termination signal has woken a key wait and not been taken yet (cheap:
// no system call).
bool TerminationPending();
// Empties the wake-up pipe; answers the termination signal that woke a key wait, or 0.
int TakeTerminationSignal();

// Ends the process by `sig` with its default action (as if never caught).
[[noreturn]] void RaiseDefault(int sig);

}  // namespace slop

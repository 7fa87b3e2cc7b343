#pragma once
// The signals that end the program, in one list for those who catch them (the
// terminal layer) and those who hold them back around work that must not be cut off
// (replacing a file). Needs no terminal: the data files' code uses it too.
#include <signal.h>

#include <array>

namespace slop {

// Those whose default action ends the process, other than the crash signals and the
// real-time range (whose bounds are not constants).
inline constexpr std::array kEndingSignals = {SIGTERM,   SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2,  SIGALRM,
                                              SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,   SIGPWR,  SIGSTKFLT};

// All of them, the real-time signals, and SIGTSTP (a stop half-way is a cut as well).
sigset_t TerminationSignals();

}  // namespace slop

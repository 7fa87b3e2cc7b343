#include "platform/files/signalset.h"

namespace slop {

sigset_t TerminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kEndingSignals) sigaddset(&set, sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
  sigaddset(&set, SIGTSTP);
  return set;
}

}  // namespace slop

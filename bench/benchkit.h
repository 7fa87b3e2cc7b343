#pragma once
// A derby on inert services for the benchmarks: nothing is shown, no key is ever
// pressed, nothing is heard or printed.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "derby/derby.h"
#include "doubles/doubles.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "platform/speaker.h"
#include "ui/kit.h"

namespace slop::bench {

struct BenchKit {
  explicit BenchKit(Track& track) : d(kit, track, printer, rng) {
    keys.onExhausted = [] {
      std::fprintf(stderr, "the benchmark was asked for a key\n");
      std::exit(2);
    };
  }
  doubles::NullDisplay display;
  doubles::ScriptedKeys keys;  // never typed on
  SystemClock clock;
  SilentSpeaker speaker;
  Kit kit{display, keys, clock, speaker};
  doubles::NullPrinter printer;
  Random rng;
  Derby d;
};

// "--name value" as a number, or the default.
inline double Option(int argc, char** argv, const std::string& name, double fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (name == argv[i]) return std::atof(argv[i + 1]);
  return fallback;
}

// Percentiles of a set of figures.
struct Figures {
  std::vector<double> v;
  double At(double q) {
    std::sort(v.begin(), v.end());
    if (v.empty()) return 0;
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
  }
};

// The competitors of a loaded run: `n` busy processes at nice `nice`, each in a session
// of its own when `ownSessions` (as a service, a second terminal or an SSH login runs),
// else in the benchmark's session.
struct Load {
  int n = 0, nice = 0;
  bool ownSessions = false;
  static Load FromOptions(int argc, char** argv) {
    Load l;
    l.n = static_cast<int>(Option(argc, argv, "--load", 0));
    l.nice = static_cast<int>(Option(argc, argv, "--load-nice", 0));
    l.ownSessions = Option(argc, argv, "--load-sessions", 0) != 0;
    return l;
  }
  std::string Text() const {
    if (n == 0) return "idle";
    return std::to_string(n) + " busy, nice " + std::to_string(nice) +
           (ownSessions ? ", other sessions" : ", same session");
  }
};

inline std::vector<pid_t> StartLoad(const Load& load) {
  std::vector<pid_t> pids;
  for (int i = 0; i < load.n; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      // Gone with the benchmark, however it ends.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (load.ownSessions) setsid();
      setpriority(PRIO_PROCESS, 0, load.nice);
      volatile unsigned long spin = 0;
      for (;;) spin = spin + 1;
    }
    if (pid > 0) pids.push_back(pid);
  }
  return pids;
}

inline void StopLoad(const std::vector<pid_t>& pids) {
  for (pid_t pid : pids) kill(pid, SIGKILL);
  for (pid_t pid : pids) waitpid(pid, nullptr, 0);
}

}  // namespace slop::bench

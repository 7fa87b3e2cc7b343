// Raising and restoring the timing loops' priority.
#include "platform/priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace slop {

namespace {

constexpr int kHighest = -20;

// The nice value is per thread on Linux: only the thread that runs the loops moves.
id_t Self() { return static_cast<id_t>(::syscall(SYS_gettid)); }

bool SetNice(int nice) { return ::setpriority(PRIO_PROCESS, Self(), nice) == 0; }

}  // namespace

int ThreadPriority::Current() {
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, Self());
  return errno == 0 ? nice : 0;
}

bool ThreadPriority::Raise(int& before) {
  before = Current();
  if (before <= kHighest) return true;
  if (SetNice(kHighest)) return true;
  // Without cap_sys_nice the soft RLIMIT_NICE allows down to 20 - limit.
  rlimit limit{};
  if (::getrlimit(RLIMIT_NICE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    const int best = 20 - static_cast<int>(limit.rlim_cur > 40 ? 40 : limit.rlim_cur);
    if (best < before && SetNice(best)) return true;
  }
  return false;
}

void ThreadPriority::Restore(int before) { SetNice(before); }

Priority& TimingPriority() {
  static ThreadPriority priority;
  return priority;
}

RaisedPriority::RaisedPriority(Priority& p) : priority_(p) { Raise(); }

void RaisedPriority::Raise() {
  if (raised_) return;
  raised_ = priority_.Raise(before_);
  if (!raised_) priority_.refused = true;
  priority_.loopNice = priority_.Current();
}

void RaisedPriority::Lower() {
  if (!raised_) return;
  priority_.Restore(before_);
  raised_ = false;
}

}  // namespace slop

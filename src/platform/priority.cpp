// Raising and restoring the timing loops' priority.
#include "platform/priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>

namespace slop {

namespace {

constexpr int kHighest = -20;

// The session group raised and not yet put back, for PutBackSessionGroup.
ThreadPriority* g_raisedGroup = nullptr;

// The nice value is per thread on Linux: only the thread that runs the loops moves.
id_t Self() { return static_cast<id_t>(::syscall(SYS_gettid)); }

bool SetNice(int nice) { return ::setpriority(PRIO_PROCESS, Self(), nice) == 0; }

}  // namespace

int ThreadPriority::Current() {
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, Self());
  return errno == 0 ? nice : 0;
}

bool ThreadPriority::GroupNice(int& nice) const {
  // "/autogroup-123 nice 0"
  std::ifstream in(autogroup_);
  std::string name, word;
  return static_cast<bool>(in >> name >> word >> nice) && word == "nice";
}

bool ThreadPriority::SetGroupNice(int nice) const {
  std::FILE* f = std::fopen(autogroup_, "w");
  if (f == nullptr) return false;
  const bool written = std::fprintf(f, "%d\n", nice) > 0;
  return (std::fclose(f) == 0) && written;
}

bool ThreadPriority::Raise(int& before) {
  before = Current();
  bool raised = before <= kHighest || SetNice(kHighest);
  if (!raised) {
    // Without cap_sys_nice the soft RLIMIT_NICE allows down to 20 - limit.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NICE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
      const int best = 20 - static_cast<int>(limit.rlim_cur > 40 ? 40 : limit.rlim_cur);
      raised = best < before && SetNice(best);
    }
  }
  if (!raised) return false;

  // The session's group, where the kernel groups by session, to the thread's nice (the
  // same permission allows both).
  int enabled = 0, group = 0;
  std::ifstream switchFile(enabled_);
  if (!groupRaised_ && (switchFile >> enabled) && enabled == 1 && GroupNice(group)) {
    const int want = Current();
    if (group <= want) return true;
    if (SetGroupNice(want)) {
      groupRaised_ = true;
      groupBefore_ = group;
      g_raisedGroup = this;
    } else {
      NoteGroupRefused();
    }
  }
  return true;
}

void ThreadPriority::Restore(int before) {
  SetNice(before);
  if (groupRaised_) {
    SetGroupNice(groupBefore_);
    groupRaised_ = false;
    if (g_raisedGroup == this) g_raisedGroup = nullptr;
  }
}

void PutBackSessionGroup() {
  if (g_raisedGroup != nullptr) g_raisedGroup->Restore(g_raisedGroup->Current());
}

Priority& TimingPriority() {
  static ThreadPriority priority;
  return priority;
}

RaisedPriority::RaisedPriority(Priority& p) : priority_(p) { Raise(); }

void RaisedPriority::Raise() {
  if (raised_) return;
  raised_ = priority_.Raise(before_);
  if (!raised_) priority_.refused_ = true;
  priority_.loopNice_ = priority_.Current();
}

void RaisedPriority::Lower() {
  if (!raised_) return;
  priority_.Restore(before_);
  raised_ = false;
}

}  // namespace slop

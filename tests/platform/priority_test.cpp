// The timing loops' priority on the real scheduler: raised as far as permitted and put
// back, and a refused raise that changes nothing.
#include "platform/priority.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace slop {
namespace {

// Runs `body` in a child process and answers its exit code (the parent's priority and
// limits stay untouched).
template <class F>
int InChild(F body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST(ThreadPriority, RaisedAsFarAsTheLimitAllowsAndRestored) {
  // Without cap_sys_nice (an ordinary user) the raise goes as far as RLIMIT_NICE
  // allows: 20 - 25 = nice -5. The child drops root to be that user.
  const int code = InChild([] {
    // Raising the hard limit needs CAP_SYS_RESOURCE, which a container may lack.
    const rlimit allowance{25, 25};
    if (setrlimit(RLIMIT_NICE, &allowance) != 0) return 20;
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 10;
    ThreadPriority p;
    int before = 99;
    if (!p.Raise(before) || before != 0) return 11;
    if (p.Current() != -5) return 12;
    p.Restore(before);
    return p.Current() == 0 ? 0 : 13;
  });
  if (code == 20) GTEST_SKIP() << "RLIMIT_NICE cannot be raised here";
  EXPECT_EQ(code, 0);
}

TEST(ThreadPriority, TheSessionsGroupIsRaisedWithTheThreadAndPutBack) {
  // In a session of its own, so no other process shares the group while it is raised.
  const int code = InChild([] {
    if (setsid() < 0) return 10;
    ThreadPriority p;
    int group = 99;
    FILE* enabled = fopen("/proc/sys/kernel/sched_autogroup_enabled", "r");
    int on = 0;
    if (enabled == nullptr || fscanf(enabled, "%d", &on) != 1 || on != 1 || !p.GroupNice(group)) return 20;
    fclose(enabled);
    if (group != 0) return 11;
    int before = 99;
    if (!p.Raise(before)) return 21;  // not permitted here
    if (!p.GroupNice(group) || group != p.Current() || group >= 0) return 12;
    if (p.GroupRefused()) return 13;
    p.Restore(before);
    return p.GroupNice(group) && group == 0 ? 0 : 14;
  });
  if (code == 20) GTEST_SKIP() << "the kernel does not group by session here";
  if (code == 21) GTEST_SKIP() << "no raise is permitted here";
  EXPECT_EQ(code, 0);
}

TEST(ThreadPriority, ARefusedRaiseLeavesThePriorityAlone) {
  EXPECT_EQ(InChild([] {
              if (geteuid() == 0) {
                const rlimit none{0, 0};
                if (setrlimit(RLIMIT_NICE, &none) != 0 || setgid(65534) != 0 || setuid(65534) != 0) return 10;
              }
              ThreadPriority p;
              if (setpriority(PRIO_PROCESS, 0, 3) != 0) return 11;
              Priority& q = p;
              {
                RaisedPriority raised(q);
                if (q.Current() != 3) return 12;
              }
              if (!q.Refused() || q.LoopNice() != 3) return 13;
              return q.Current() == 3 ? 0 : 14;
            }),
            0);
}

TEST(ThreadPriority, WithThePermissionTheLoopsRunAtMinus20) {
  EXPECT_EQ(InChild([] {
              ThreadPriority p;
              if (setpriority(PRIO_PROCESS, 0, 2) != 0) return 11;
              {
                RaisedPriority raised(p);
                if (p.Refused()) return 0;  // not permitted here: the other tests cover that
                if (p.Current() != -20 || p.LoopNice() != -20) return 12;
                raised.Lower();
                if (p.Current() != 2) return 13;
                raised.Raise();
                if (p.Current() != -20) return 14;
              }
              return p.Current() == 2 ? 0 : 15;
            }),
            0);
}

}  // namespace
}  // namespace slop

#pragma once
// Kill -9 at any chosen step of a save: the save runs in a child process traced from
// the test (ptrace), which counts the child's system calls that change files and sends
// it a real SIGKILL as it enters the chosen one, before the kernel has carried it out.
// Nothing in the program knows about it.
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace slop::test {

// Called by the child's body: the file calls from here on are counted (until
// StopCounting), the ones before are not.
inline void CountFromHere() { ::raise(SIGSTOP); }
inline void StopCounting() { ::raise(SIGSTOP); }

struct KillRun {
  int counted = 0;      // file calls counted (those carried out, and the one killed at)
  bool killed = false;  // the child was killed at the chosen call
  bool ended = false;   // it ended on its own with status 0
  std::string trouble;  // what went wrong with the tracing itself
};

namespace killkit {

// Whether a system call, with its arguments, changes what the file system holds.
inline bool ChangesFiles(const __ptrace_syscall_info& info) {
  const auto nr = static_cast<long>(info.entry.nr);
  const auto& a = info.entry.args;
  constexpr unsigned long kWriting = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC;
  switch (nr) {
#ifdef SYS_open
    case SYS_open: return (a[1] & kWriting) != 0;
    case SYS_creat:
    case SYS_rename:
    case SYS_link:
    case SYS_unlink:
    case SYS_mkdir:
    case SYS_rmdir:
    case SYS_symlink:
    case SYS_chmod:
#endif
    case SYS_write:
    case SYS_pwrite64:
    case SYS_writev:
    case SYS_ftruncate:
    case SYS_fsync:
    case SYS_fdatasync:
    case SYS_renameat:
    case SYS_renameat2:
    case SYS_linkat:
    case SYS_unlinkat:
    case SYS_mkdirat:
    case SYS_symlinkat:
    case SYS_fchmod:
    case SYS_fchmodat: return true;
    case SYS_openat: return (a[2] & kWriting) != 0;
    default: return false;
  }
}

}  // namespace killkit

// Runs `body` in a traced child and kills it as it enters counted file call number
// `killAt` (from 1); with 0 it runs to its end. With `onlyCall`, only that system call
// is counted (the second renameat2: after the first file of a set has moved).
// `whileStopped` runs with the child held at that call, just before the kill (to look at
// what a save under way holds). The child ends with _exit(0) after the body, so nothing
// of the test process's own ending runs in it.
inline KillRun RunKilledAt(const std::function<void()>& body, int killAt, long onlyCall = -1,
                           const std::function<void()>& whileStopped = {}) {
  KillRun run;
  const pid_t child = ::fork();
  if (child < 0) {
    run.trouble = "fork failed";
    return run;
  }
  if (child == 0) {
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    ::raise(SIGSTOP);
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);  // the first stop, before the body
  ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  int markers = 0;
  int signal = 0;
  for (;;) {
    if (::ptrace(PTRACE_SYSCALL, child, nullptr, signal) != 0) {
      run.trouble = "ptrace refused";
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return run;
    }
    signal = 0;
    if (::waitpid(child, &status, 0) != child) {
      run.trouble = "lost the child";
      return run;
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    if (!WIFSTOPPED(status)) continue;
    if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
      if (markers != 1) continue;
      __ptrace_syscall_info info{};
      if (::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) <= 0) continue;
      if (info.op != PTRACE_SYSCALL_INFO_ENTRY || !killkit::ChangesFiles(info)) continue;
      if (onlyCall >= 0 && static_cast<long>(info.entry.nr) != onlyCall) continue;
      if (++run.counted == killAt) {
        if (whileStopped) whileStopped();
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        run.killed = true;
        return run;
      }
    } else if (WSTOPSIG(status) == SIGSTOP) {
      ++markers;  // swallowed: the child goes on
    } else {
      signal = WSTOPSIG(status);  // anything else is the child's own
    }
  }
  run.ended = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!run.ended) run.trouble = "the child ended with status " + std::to_string(status);
  return run;
}

}  // namespace slop::test

#pragma once
// A system call that fails as on a file system that lacks it: from the call on, system
// call `nr` answers `err` in this process (a seccomp filter, which cannot be lifted: call
// it only in a child process). With `onlyFd`, only the calls whose first argument is
// that descriptor fail, so a directory opened next can be made unlockable while its
// files still lock.
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <functional>
#include <string>

namespace slop::test {

inline bool FailCalls(long nr, int err, int onlyFd = -1) {
  const auto call = static_cast<__u32>(nr);
  const auto answer = SECCOMP_RET_ERRNO | (static_cast<__u32>(err) & SECCOMP_RET_DATA);
  const auto fd = static_cast<__u32>(onlyFd);
  const sock_filter any[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, call, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, answer),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  // The low half of the first argument (both platforms we build for are little-endian).
  const sock_filter one[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, call, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, fd, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, answer),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog prog{};
  if (onlyFd < 0) {
    prog.len = sizeof any / sizeof any[0];
    prog.filter = const_cast<sock_filter*>(any);
  } else {
    prog.len = sizeof one / sizeof one[0];
    prog.filter = const_cast<sock_filter*>(one);
  }
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) == 0;
}

// A file system that cannot lock, as some network file systems are.
inline bool RefuseLocks(int onlyFd = -1) { return FailCalls(__NR_flock, ENOLCK, onlyFd); }

// The descriptor the next open will get (the lowest free one).
inline int NextDescriptor() {
  const int fd = ::open("/", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
  return fd;
}

// Runs `body` in a child process (whose seccomp filter must not outlive it) and
// answers what it found wrong, empty when nothing.
inline std::string InChild(const std::function<std::string()>& body) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    const std::string wrong = body();
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], wrong.data(), wrong.size());
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::string wrong;
  char buf[256];
  for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) wrong.append(buf, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    wrong += " (child ended with status " + std::to_string(status) + ")";
  return wrong;
}

}  // namespace slop::test

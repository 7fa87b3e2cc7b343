#pragma once
// A file system that cannot lock, as some network file systems are: from the call on,
// flock answers ENOLCK in this process (a seccomp filter, which cannot be lifted: call
// it only in a child process). With `onlyFd`, only flock on that descriptor fails, so
// a directory opened next can be made unlockable while its files still lock.
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace slop::test {

inline bool RefuseLocks(int onlyFd = -1) {
  const auto fd = static_cast<__u32>(onlyFd);
  const sock_filter any[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_flock, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOLCK),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  // The low half of the first argument (both platforms we build for are little-endian).
  const sock_filter one[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_flock, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, fd, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOLCK),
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

// The descriptor the next open will get (the lowest free one).
inline int NextDescriptor() {
  const int fd = ::open("/", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
  return fd;
}

}  // namespace slop::test

#pragma once
// What the tests inside the guest kernel share: a GPIO line held as another program
// would hold it, and the program started without a terminal as any user (the gpio-sim
// chip itself is in support/gpiosim.h).
#include <fcntl.h>
#include <grp.h>
#include <linux/gpio.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "support/gpiosim.h"

namespace slop::guest {

inline std::int64_t NowNs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// A line requested as an input by this process under another name, as a second
// program on the same chip would hold it.
class HeldLine {
 public:
  HeldLine(const std::string& chip, unsigned line, const char* consumer) {
    const int chipFd = ::open(("/dev/" + chip).c_str(), O_RDWR | O_CLOEXEC);
    if (chipFd < 0) return;
    gpio_v2_line_request request{};
    request.offsets[0] = line;
    request.num_lines = 1;
    request.config.flags = GPIO_V2_LINE_FLAG_INPUT;
    std::snprintf(request.consumer, sizeof request.consumer, "%s", consumer);
    if (::ioctl(chipFd, GPIO_V2_GET_LINE_IOCTL, &request) == 0) fd_ = request.fd;
    ::close(chipFd);
  }
  ~HeldLine() {
    if (fd_ >= 0) ::close(fd_);
  }
  HeldLine(const HeldLine&) = delete;
  HeldLine& operator=(const HeldLine&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// A program run to its end without a terminal: its exit status and everything it wrote.
struct Finished {
  int status = -1;  // the wait status, -1 when it had to be killed
  std::string output;
};

// Runs argv (argv[0] a path) as the user `uid` (its group the same number), for at
// most `timeoutMs`.
inline Finished RunProgram(const std::vector<std::string>& argv, uid_t uid = 0, int timeoutMs = 10'000) {
  Finished done;
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return done;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    const int devnull = ::open("/dev/null", O_RDONLY);
    ::dup2(devnull, 0);
    ::setsid();  // no controlling terminal
    if (uid != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)) _exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    _exit(127);
  }
  ::close(out[1]);
  const std::int64_t deadline = NowNs() + static_cast<std::int64_t>(timeoutMs) * 1'000'000;
  char buffer[4096];
  for (;;) {
    pollfd p{out[0], POLLIN, 0};
    const int left = static_cast<int>((deadline - NowNs()) / 1'000'000);
    if (left <= 0 || ::poll(&p, 1, left) <= 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      ::close(out[0]);
      return done;
    }
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    done.output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  ::waitpid(pid, &done.status, 0);
  return done;
}

inline bool ExitedWith(const Finished& done, int code) {
  return done.status >= 0 && WIFEXITED(done.status) && WEXITSTATUS(done.status) == code;
}

}  // namespace slop::guest

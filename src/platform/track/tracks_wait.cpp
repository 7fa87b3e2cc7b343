// Pauses of the ready wait.
#include "platform/track/tracks_wait.h"

#include <poll.h>
#include <sys/prctl.h>
#include <time.h>

#include <array>

namespace slop {

namespace {

timespec Span(std::int64_t ns) {
  if (ns < 0) ns = 0;
  return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

}  // namespace

void BlockOn(const KeyWake& keys, std::initializer_list<int> fds, std::int64_t ns) {
  std::array<pollfd, 8> set{};
  nfds_t n = 0;
  auto add = [&](int fd) {
    if (fd >= 0 && n < set.size()) set[n++] = pollfd{fd, POLLIN, 0};
  };
  for (int i = 0; i < keys.count && i < 4; ++i) add(keys.fds[i]);
  for (int fd : fds) add(fd);
  const timespec limit = Span(ns);
  // A signal ends the pause (EINTR) like a key: the caller looks at both.
  ::ppoll(set.data(), n, &limit, nullptr);
}

void FineSleep(std::int64_t ns) {
  // The default slack of 50 us would stretch every step by up to that much; the slack
  // is the thread's, and nothing else of this program sleeps where it matters.
  static thread_local bool fine = ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0) == 0;
  (void)fine;
  const timespec span = Span(ns);
  ::clock_nanosleep(CLOCK_MONOTONIC, 0, &span, nullptr);
}

}  // namespace slop

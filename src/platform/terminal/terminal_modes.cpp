#include "platform/terminal/terminal_modes.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string_view>

namespace slop {

RenderStyle StyleForTerminal(const char* term) {
  RenderStyle style;
  std::string_view t = term ? term : "";
  style.linuxConsole = t == "linux" || t.starts_with("linux-");
  return style;
}

std::string TerminalSetupBytes(const RenderStyle&) {
  return "\x1b[?1049h"  // alternate screen
         "\x1b[?7l"     // no autowrap: the last column of a row never wraps or scrolls
         "\x1b[?25l"    // cursor hidden until an edit field shows it
         "\x1b[0m\x1b[H\x1b[2J";
}

std::string TerminalRestoreBytes(const RenderStyle& style) {
  std::string out = "\x18\x1b[0m\x1b[H\x1b[2J\x1b[?7h";
  out += style.linuxConsole ? "\x1b[?0c" : "\x1b[0 q";
  out += "\x1b[?25h\x1b[?1049l";
  return out;
}

std::int64_t TerminalNowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void WriteToTerminal(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno == EAGAIN) {
      pollfd room{fd, POLLOUT, 0};
      if (poll(&room, 1, -1) < 0 && errno != EINTR) return;
      if (room.revents & (POLLERR | POLLHUP | POLLNVAL)) return;
      continue;
    }
    if (w <= 0) return;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

}  // namespace slop

#include "platform/files/dirwatch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace slop {

namespace {
constexpr std::uint32_t kEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE |
                                  IN_DELETE_SELF | IN_MOVE_SELF | IN_ATTRIB | IN_ONLYDIR;
}  // namespace

void DirectoryWatch::Open() {
  notifier_ = FileHandle(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  wake_ = FileHandle(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
}

bool DirectoryWatch::Watch(const std::string& dir) {
  if (!notifier_.IsOpen()) return false;
  const int w = ::inotify_add_watch(notifier_.Descriptor(), dir.c_str(), kEvents);
  if (w < 0) {
    watch_ = -1;
    return false;
  }
  watch_ = w;
  return true;
}

DirectoryWatch::Heard DirectoryWatch::Wait(int ms) {
  pollfd fds[2] = {{wake_.Descriptor(), POLLIN, 0}, {notifier_.Descriptor(), POLLIN, 0}};
  const int n = ::poll(fds, notifier_.IsOpen() ? 2 : 1, ms);
  return n > 0 && (fds[1].revents & POLLIN) ? Heard::Change : Heard::Nothing;
}

void DirectoryWatch::Pause(int ms) {
  pollfd wake{wake_.Descriptor(), POLLIN, 0};
  ::poll(&wake, 1, ms);
}

void DirectoryWatch::Drain() {
  alignas(inotify_event) char buf[8192];
  while (::read(notifier_.Descriptor(), buf, sizeof buf) > 0) {
  }
}

void DirectoryWatch::Wake() {
  const std::uint64_t one = 1;
  if (::write(wake_.Descriptor(), &one, sizeof one) < 0) {
  }
}

void DirectoryWatch::Close() {
  notifier_.Finish();
  wake_.Finish();
  watch_ = -1;
}

std::string FileSignature(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "-";
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

}  // namespace slop

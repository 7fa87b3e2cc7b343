#include "board/watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "entrants/derbydata.h"
#include "entrants/namelist.h"

namespace slop::board {

namespace {

// A fast derby replaces several records a second: the first change waits this long
// for the rest of its burst, so one rebuild covers them all and the board is still
// current well within a second.
constexpr int kGatherMs = 100;
// And rebuilds are at least this far apart, so a derby that writes without pause costs
// the board a few rebuilds a second, not one per record.
constexpr auto kMinSpacing = std::chrono::milliseconds(250);
constexpr int kFallbackMs = 1000;

constexpr std::uint32_t kEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE |
                                  IN_DELETE_SELF | IN_MOVE_SELF | IN_ATTRIB | IN_ONLYDIR;

std::string StatText(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "-";
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

void Drain(int fd) {
  alignas(inotify_event) char buf[8192];
  while (::read(fd, buf, sizeof buf) > 0) {
  }
}

}  // namespace

Watcher::Watcher(std::string dataDir, PageStore& store) : dir_(std::move(dataDir)), store_(store) {}

Watcher::~Watcher() { Stop(); }

std::string Watcher::Signature() const {
  DerbyData d;
  d.DataDir = dir_;
  return StatText(dir_) + "|" + StatText(NameListPath(d));
}

bool Watcher::Watch() {
  if (inotify_ < 0) return false;
  const int w = ::inotify_add_watch(inotify_, dir_.c_str(), kEvents);
  if (w < 0) {
    watch_ = -1;
    return false;
  }
  watch_ = w;
  return true;
}

void Watcher::Rebuild() {
  lastBuild_ = std::chrono::steady_clock::now();
  signature_ = Signature();
  const DerbyView view = BuildView(dir_);
  incomplete_ = view.incomplete;
  store_.Set(std::make_shared<const Pages>(RenderPages(view)));
  ++rebuilds_;
}

void Watcher::Start() {
  inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  Watch();
  Rebuild();
  thread_ = std::thread([this] { Run(); });
}

void Watcher::Stop() {
  if (!thread_.joinable()) return;
  stop_ = true;
  const std::uint64_t one = 1;
  if (::write(wake_, &one, sizeof one) < 0) {
  }
  thread_.join();
  if (inotify_ >= 0) ::close(inotify_);
  if (wake_ >= 0) ::close(wake_);
  inotify_ = wake_ = -1;
}

void Watcher::Run() {
  while (!stop_) {
    pollfd fds[2] = {{wake_, POLLIN, 0}, {inotify_, POLLIN, 0}};
    const int n = ::poll(fds, inotify_ >= 0 ? 2 : 1, kFallbackMs);
    if (stop_) return;
    if (n > 0 && (fds[1].revents & POLLIN)) {
      // The rest of the burst: whatever arrives while we wait is part of this rebuild.
      const auto since = std::chrono::steady_clock::now() - lastBuild_;
      const auto wait = std::max<std::chrono::steady_clock::duration>(std::chrono::milliseconds(kGatherMs), kMinSpacing - since);
      ::poll(fds, 1, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count()));
      if (stop_) return;
      Drain(inotify_);
      // A directory replaced or removed drops its watch; take it up again.
      if (watch_ < 0 || StatText(dir_) != signature_.substr(0, signature_.find('|'))) Watch();
      Rebuild();
      continue;
    }
    // Nothing heard: a cheap look catches what inotify cannot (a missing directory that
    // appears, a lost watch, a system without inotify); a build that could not read
    // every record is made again.
    if (incomplete_ || Signature() != signature_) {
      Watch();
      Rebuild();
    }
  }
}

}  // namespace slop::board

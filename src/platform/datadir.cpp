#include "platform/datadir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

namespace slop {

namespace {
constexpr std::string_view kTemporaryPrefix = ".slopster-";
constexpr std::size_t kTemporaryLetters = 6;  // mkstemp's XXXXXX

bool IsOurTemporary(std::string_view name) {
  if (!name.starts_with(kTemporaryPrefix) || name.size() != kTemporaryPrefix.size() + kTemporaryLetters) return false;
  for (char c : name.substr(kTemporaryPrefix.size()))
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

pid_t ReadHolder(int fd) {
  char buf[32] = {};
  const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
  if (n <= 0) return 0;
  long pid = 0;
  for (ssize_t i = 0; i < n && buf[i] >= '0' && buf[i] <= '9'; ++i) pid = pid * 10 + (buf[i] - '0');
  return static_cast<pid_t>(pid);
}
}  // namespace

std::string CreateDataDirectory(const std::string& dir) {
  if (::mkdir(dir.c_str(), 0777) == 0) return {};
  const int err = errno;
  struct stat st {};
  if (err == EEXIST) {
    if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return std::strerror(ENOTDIR);
  }
  // Not allowed to create, but there already (a read-only medium): usable.
  if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
  return std::strerror(err);
}

DataLock::~DataLock() {
  if (fd_ >= 0) ::close(fd_);
}

DataLock::State DataLock::Take(const std::string& dir) {
  holder_ = 0;
  reason_.clear();
  const std::string path = dir + "/" + kLockFileName;
  // O_NOFOLLOW: a link in the lock file's place must not make us create or lock a
  // file elsewhere.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  bool writable = fd >= 0;
  if (fd < 0 && (errno == EROFS || errno == EACCES || errno == EPERM)) {
    // A lock file we may not write (another user's copy made it, or the medium is
    // read-only) still takes a lock.
    fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) return State::Unlocked;
  }
  if (fd < 0) {
    reason_ = std::strerror(errno);
    return State::Failed;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    reason_ = std::string(kLockFileName) + " is not an ordinary file";
    return State::Failed;
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int err = errno;
    if (err == EWOULDBLOCK) holder_ = ReadHolder(fd);
    ::close(fd);
    if (err == EWOULDBLOCK) return State::InUse;
    reason_ = std::strerror(err);
    return State::Failed;
  }
  if (writable) {
    const std::string text = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0) {
      [[maybe_unused]] const ssize_t n = ::pwrite(fd, text.data(), text.size(), 0);
    }
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  return State::Held;
}

int RemoveStaleTemporaries(const std::string& dir) {
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return 0;
  DIR* listing = ::fdopendir(dfd);
  if (listing == nullptr) {
    ::close(dfd);
    return 0;
  }
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(listing))
    if (IsOurTemporary(e->d_name)) names.emplace_back(e->d_name);
  int removed = 0;
  for (const std::string& name : names) {
    struct stat st {};
    if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::unlinkat(dfd, name.c_str(), 0) == 0) ++removed;
  }
  ::closedir(listing);
  return removed;
}

}  // namespace slop

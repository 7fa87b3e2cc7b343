#include "platform/datadir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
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

int CreateDataDirectory(const std::string& dir) {
  const int err = CreateDirectory(dir);
  if (err == 0) return 0;
  FileKind kind = FileKind::None;
  const int followed = FileKindAt(dir, kind);
  // Not allowed to create, but there already (a read-only medium): usable.
  if (followed == 0 && kind == FileKind::Directory) return 0;
  if (err != EEXIST) return err;
  // Something is there. A link that leads nowhere (its target removed, or a loop) is
  // told as that, not as a file in the way.
  FileKind itself = FileKind::None;
  if (kind == FileKind::None && FileKindAt(dir, itself, false) == 0 && itself == FileKind::Link)
    return followed != 0 ? followed : kDanglingLink;
  return ENOTDIR;
}

bool CanWriteIn(const std::string& dir) { return ::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0; }

DataLock::State DataLock::Take(const std::string& dir) {
  holder_ = 0;
  error_ = 0;
  const std::string path = dir + "/" + kLockFileName;
  // O_NOFOLLOW: a link in the lock file's place must not make us create or lock a
  // file elsewhere.
  FileHandle lock(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
  const bool writable = lock.IsOpen();
  if (!lock.IsOpen() && (errno == EROFS || errno == EACCES || errno == EPERM)) {
    // A lock file we may not write (another user's copy made it, or the medium is
    // read-only) still takes a lock.
    lock = FileHandle(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!lock.IsOpen() && errno == ENOENT) return State::Unlocked;
  }
  if (!lock.IsOpen()) {
    error_ = errno;
    return State::Failed;
  }
  const int fd = lock.Descriptor();
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error_ = kNotOrdinaryFile;
    return State::Failed;
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int err = errno;
    if (err == EWOULDBLOCK) {
      holder_ = ReadHolder(fd);
      return State::InUse;
    }
    error_ = err;
    return State::Failed;
  }
  if (writable) {
    const std::string text = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0) {
      [[maybe_unused]] const ssize_t n = ::pwrite(fd, text.data(), text.size(), 0);
    }
  }
  file_ = std::move(lock);
  return State::Held;
}

int RemoveStaleTemporaries(const std::string& dir) {
  Directory data;
  std::vector<std::string> names;
  if (data.Open(dir) != 0 || data.Names(names) != 0) return 0;
  int removed = 0;
  for (const std::string& name : names) {
    if (!IsOurTemporary(name) || data.KindOf(name) != FileKind::Regular) continue;
    if (data.Remove(name) == 0) ++removed;
  }
  return removed;
}

}  // namespace slop

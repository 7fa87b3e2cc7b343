#include "platform/files/datadir.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <optional>
#include <string_view>
#include <vector>

namespace slop {

namespace {

std::string BaseOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Whether the kernel's table of file locks shows `pid` holding a lock on the file
// with inode `inode` (the device is not compared: a stacked file system may report
// another one there than stat does). None when the table cannot be read.
std::optional<bool> HoldsLock(pid_t pid, ino_t inode) {
  std::string table;
  if (ReadWholeFile("/proc/locks", table, 1 << 20, {true, false, true}) != 0 || table.empty()) return std::nullopt;
  std::size_t pos = 0;
  while (pos < table.size()) {
    std::size_t end = table.find('\n', pos);
    if (end == std::string::npos) end = table.size();
    const std::string line = table.substr(pos, end - pos);
    pos = end + 1;
    // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:5678 0 EOF"; a waiter's line has "->".
    if (line.find("->") != std::string::npos) continue;
    std::vector<std::string> words;
    for (std::size_t at = 0; at < line.size();) {
      const std::size_t next = std::min(line.find(' ', at), line.size());
      if (next > at) words.push_back(line.substr(at, next - at));
      at = next + 1;
    }
    if (words.size() < 6 || words[4] != std::to_string(pid)) continue;
    const auto colon = words[5].rfind(':');
    if (colon != std::string::npos && words[5].substr(colon + 1) == std::to_string(inode)) return true;
  }
  return false;
}

// The process id in the lock file, when it names the process that holds the lock: a
// holder that could not write the file leaves an earlier holder's id in it, which may
// since have been given to some other process.
pid_t RunningHolder(const std::string& lockPath, const FileIdentity& dir) {
  const FileHandle file(::open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file.IsOpen()) return 0;
  char buf[32] = {};
  const ssize_t n = ::pread(file.Descriptor(), buf, sizeof buf - 1, 0);
  if (n <= 0) return 0;
  long pid = 0;
  for (ssize_t i = 0; i < n && buf[i] >= '0' && buf[i] <= '9' && pid < 100000000; ++i) pid = pid * 10 + (buf[i] - '0');
  if (pid <= 0) return 0;
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return 0;
  struct stat st {};
  if (::fstat(file.Descriptor(), &st) != 0) return 0;
  const auto onDir = HoldsLock(static_cast<pid_t>(pid), dir.inode);
  if (!onDir) return static_cast<pid_t>(pid);  // no table to ask: a running process is all we know
  return *onDir || HoldsLock(static_cast<pid_t>(pid), st.st_ino).value_or(false) ? static_cast<pid_t>(pid) : 0;
}

// flock, retried when a signal interrupts it: 0 or the error number.
int LockNow(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    if (errno != EINTR) return errno;
  return 0;
}

int RemoveTemporariesIn(const std::string& dir, const std::string* ofFile) {
  Directory data;
  std::vector<std::string> names;
  if (data.Open(dir) != 0 || data.Names(names) != 0) return 0;
  int removed = 0;
  for (const std::string& name : names) {
    const bool ours = ofFile ? IsTemporaryNameOf(name, *ofFile) : IsTemporaryName(name);
    if (!ours || data.KindOf(name) != FileKind::Regular) continue;
    if (data.Remove(name) == 0) ++removed;
  }
  return removed;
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
  dirLocked_ = false;
  dirPath_ = dir;
  path_ = dir + "/" + kLockFileName;
  FileHandle held(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!held.IsOpen()) {
    error_ = errno;
    return State::Failed;
  }
  FileIdentity dirId;
  if (struct stat st{}; ::fstat(held.Descriptor(), &st) == 0) dirId = {st.st_dev, st.st_ino};
  const int dirErr = LockNow(held.Descriptor());
  if (dirErr == EWOULDBLOCK) {
    holder_ = RunningHolder(path_, dirId);
    return State::InUse;
  }
  dirLocked_ = dirErr == 0;

  // O_NOFOLLOW: a link in the lock file's place must not make us create or lock a
  // file elsewhere.
  FileHandle lock(::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
  const bool writable = lock.IsOpen();
  if (!lock.IsOpen() && (errno == EROFS || errno == EACCES || errno == EPERM)) {
    // A lock file we may not write (another user's copy made it, or the medium is
    // read-only) still takes a lock.
    lock = FileHandle(::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  }
  int fileErr = lock.IsOpen() ? 0 : errno;
  if (fileErr != 0 && fileErr != ENOENT) {
    error_ = fileErr;
    return State::Failed;
  }
  if (lock.IsOpen()) {
    struct stat st {};
    if (::fstat(lock.Descriptor(), &st) != 0 || !S_ISREG(st.st_mode)) {
      error_ = kNotOrdinaryFile;
      return State::Failed;
    }
    fileErr = LockNow(lock.Descriptor());
    if (fileErr == EWOULDBLOCK) {
      holder_ = RunningHolder(path_, dirId);
      return State::InUse;
    }
    fileId_ = {st.st_dev, st.st_ino};
  }
  const bool fileLocked = lock.IsOpen() && fileErr == 0;
  if (!dirLocked_ && !fileLocked) {
    // Running unlocked is only safe where nothing can be written anyway.
    if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0) {
      error_ = dirErr != 0 ? dirErr : fileErr;
      return State::NoLock;
    }
    return State::Unlocked;
  }
  if (fileLocked && writable) {
    const std::string text = std::to_string(::getpid()) + "\n";
    if (::ftruncate(lock.Descriptor(), 0) == 0) {
      [[maybe_unused]] const ssize_t n = ::pwrite(lock.Descriptor(), text.data(), text.size(), 0);
    }
  }
  dir_ = std::move(held);
  dirId_ = dirId;
  if (fileLocked) file_ = std::move(lock);
  return State::Held;
}

bool DataLock::StillHeld(std::string& why) const {
  why.clear();
  if (dir_.IsOpen()) {
    // Followed through links, as the path was when the directory was locked. Only
    // another directory in its place lets a second copy start there; a path that leads
    // nowhere or to a file (a stick pulled out) fails the save by itself, and the save
    // goes through once the directory is back.
    struct stat st {};
    if (::stat(dirPath_.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && FileIdentity{st.st_dev, st.st_ino} != dirId_) {
      why = "The data directory " + dirPath_ + " was moved or replaced: another copy may be writing there.";
      return false;
    }
  }
  if (dirLocked_ || !file_.IsOpen()) return true;
  FileIdentity now;
  if (IdentityAt(path_, now) == 0 && now == fileId_) return true;
  why = "The lock file " + path_ + " was removed or replaced: another copy may be writing here.";
  return false;
}

int RemoveStaleTemporaries(const std::string& dir) { return RemoveTemporariesIn(dir, nullptr); }

int RemoveUnusedTemporariesOf(const std::string& path) {
  const std::string file = BaseOf(path);
  Directory dir;
  std::vector<std::string> names;
  if (dir.Open(DirOf(path)) != 0 || dir.Names(names) != 0) return 0;
  int removed = 0;
  for (const std::string& name : names) {
    if (!IsTemporaryNameOf(name, file) || dir.KindOf(name) != FileKind::Regular) continue;
    const FileHandle temp(
        ::openat(dir.Descriptor(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    // Held by a save under way, or on a file system that cannot tell: left alone.
    if (!temp.IsOpen() || LockNow(temp.Descriptor()) != 0) continue;
    struct stat st {};
    FileIdentity now;
    if (::fstat(temp.Descriptor(), &st) != 0 || !dir.Identity(name, now) || now != FileIdentity{st.st_dev, st.st_ino})
      continue;
    if (dir.Remove(name) == 0) ++removed;
  }
  return removed;
}

int RemoveStaleTemporariesOf(const std::string& path) {
  const std::string name = BaseOf(path);
  return RemoveTemporariesIn(DirOf(path), &name);
}

}  // namespace slop

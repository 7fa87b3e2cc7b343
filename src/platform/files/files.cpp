#include "platform/files/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/files/signalset.h"

namespace slop {

namespace {

std::string DirOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The part of the replaced file's name a temporary carries: whole, unless that would
// make the temporary's name longer than a name may be.
constexpr std::size_t kTemporaryRandom = 6;  // mkstemp's XXXXXX
constexpr std::size_t kLongestBase = 200;
std::string_view TemporaryBase(std::string_view fileName) { return fileName.substr(0, kLongestBase); }

bool IsRandomPart(std::string_view s) {
  if (s.size() != kTemporaryRandom) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

// The one rule of RenameWithoutReplacing, between two directories given by descriptor.
int RenameNoReplaceAt(int fromDir, const char* from, int toDir, const char* to) {
  if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  // A second name first: a link never replaces. Only then the old name goes.
  if (::linkat(fromDir, from, toDir, to, 0) == 0) {
    if (::unlinkat(fromDir, from, 0) == 0) return 0;
    const int err = errno;
    ::unlinkat(toDir, to, 0);
    return err;
  }
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) return errno;
  // No links on this file system either: look first. Another writer could slip in
  // between, but the data directory's lock keeps every other writer out.
  struct stat st {};
  if (::fstatat(toDir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  return ::renameat(fromDir, from, toDir, to) == 0 ? 0 : errno;
}

FileKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::Regular;
  if (S_ISDIR(mode)) return FileKind::Directory;
  if (S_ISLNK(mode)) return FileKind::Link;
  return FileKind::Other;
}

// Holds back the signals that end the program while it lives: the program still ends,
// but only after the replacement is complete, so no half-written temporary file is
// left beside the operator's data.
class TerminationHeldBack {
 public:
  TerminationHeldBack() {
    const sigset_t hold = TerminationSignals();
    ::sigprocmask(SIG_BLOCK, &hold, &previous_);
  }
  ~TerminationHeldBack() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  TerminationHeldBack(const TerminationHeldBack&) = delete;
  TerminationHeldBack& operator=(const TerminationHeldBack&) = delete;

 private:
  sigset_t previous_{};
};

}  // namespace

std::string FileErrorText(int err) {
  if (err == kNotOrdinaryFile) return "not an ordinary file";
  return std::strerror(err);
}

FileHandle::~FileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

int FileHandle::Finish() {
  if (fd_ < 0) return 0;
  const int fd = fd_;
  fd_ = -1;
  return ::close(fd) == 0 ? 0 : errno;
}

int OpenToRead(const std::string& path, FileHandle& file, ReadRules rules) {
  const int flags = O_RDONLY | O_CLOEXEC | (rules.nonBlocking ? O_NONBLOCK : 0) | (rules.followLinks ? 0 : O_NOFOLLOW);
  FileHandle opened(::open(path.c_str(), flags));
  if (!opened.IsOpen()) {
    const int err = errno;
    // O_NOFOLLOW answers ELOOP for a link in the file's place; too many links on the
    // way there keep their own ELOOP.
    struct stat st {};
    if (err == ELOOP && !rules.followLinks && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      return kNotOrdinaryFile;
    return err;
  }
  if (rules.regularOnly) {
    struct stat st {};
    if (::fstat(opened.Descriptor(), &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return kNotOrdinaryFile;
  }
  file = std::move(opened);
  return 0;
}

int ReadPiece(FileHandle& file, char* buf, std::size_t size, std::size_t& got) {
  got = 0;
  for (;;) {
    const ssize_t n = ::read(file.Descriptor(), buf, size);
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

int ReadWholeFile(const std::string& path, std::string& out, std::size_t atLeast, ReadRules rules) {
  out.clear();
  FileHandle file;
  if (const int err = OpenToRead(path, file, rules); err != 0) return err;
  char buf[4096];
  while (out.size() < atLeast) {
    std::size_t got = 0;
    if (const int err = ReadPiece(file, buf, sizeof buf, got); err != 0) return err;
    if (got == 0) break;
    out.append(buf, got);
  }
  return 0;
}

int ReplaceFile(const std::string& path, const std::string& contents) {
  const TerminationHeldBack held;
  std::string tmp = DirOf(path) + "/." + std::string(TemporaryBase(BaseOf(path))) + std::string(kTemporaryMarker) +
                    std::string(kTemporaryRandom, 'X');
  FileHandle file(::mkstemp(tmp.data()));
  if (!file.IsOpen()) return errno;
  // Locked until it has its new name, through a second descriptor that outlives the
  // closing below: a start of another copy (the configuration file is shared by every
  // copy started in one directory) then knows the temporary is in use, not left by a
  // crash. Where nothing can be locked, the replacement goes on all the same.
  const FileHandle inUse(::fcntl(file.Descriptor(), F_DUPFD_CLOEXEC, 0));
  if (inUse.IsOpen()) ::flock(inUse.Descriptor(), LOCK_EX | LOCK_NB);
  auto fail = [&](int err) {
    file.Finish();
    ::unlink(tmp.c_str());
    return err;
  };
  // Keep the permissions an ordinary new file would get.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(file.Descriptor(), 0666 & ~mask) != 0) return fail(errno);
  std::size_t done = 0;
  while (done < contents.size()) {
    const ssize_t n = ::write(file.Descriptor(), contents.data() + done, contents.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(file.Descriptor()) != 0) return fail(errno);
  if (const int err = file.Finish(); err != 0) return fail(err);
  if (::rename(tmp.c_str(), path.c_str()) != 0) return fail(errno);
  // Make the rename itself durable.
  const FileHandle dir(::open(DirOf(path).c_str(), O_RDONLY | O_DIRECTORY));
  if (dir.IsOpen()) ::fsync(dir.Descriptor());
  return 0;
}

bool IsTemporaryName(std::string_view name) {
  const auto marker = name.rfind(kTemporaryMarker);
  return marker != std::string_view::npos && marker > 1 && name.front() == '.' &&
         IsRandomPart(name.substr(marker + kTemporaryMarker.size()));
}

bool IsTemporaryNameOf(std::string_view name, std::string_view fileName) {
  const std::string_view base = TemporaryBase(fileName);
  if (base.empty() || name.size() != 1 + base.size() + kTemporaryMarker.size() + kTemporaryRandom) return false;
  return name.front() == '.' && name.substr(1, base.size()) == base &&
         name.substr(1 + base.size(), kTemporaryMarker.size()) == kTemporaryMarker &&
         IsRandomPart(name.substr(1 + base.size() + kTemporaryMarker.size()));
}

int CreateEmptyFile(const std::string& path) {
  // Non-blocking, so that a FIFO in its place cannot hold the program up; O_EXCL, so
  // that a name already taken is left alone and a dangling link is never followed.
  FileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NONBLOCK, 0666));
  if (!file.IsOpen()) return errno;
  return file.Finish();
}

int CreateDirectory(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno; }

int FileKindAt(const std::string& path, FileKind& kind, bool followLinks) {
  kind = FileKind::None;
  struct stat st {};
  const int done = followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (done != 0) return errno == ENOENT || errno == ENOTDIR ? 0 : errno;
  kind = KindOfMode(st.st_mode);
  return 0;
}

int RenameWithoutReplacing(const std::string& from, const std::string& to) {
  return RenameNoReplaceAt(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str());
}

int IdentityAt(const std::string& path, FileIdentity& id) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno;
  id = {st.st_dev, st.st_ino};
  return 0;
}

int RemoveFile(const std::string& path) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return 0;
  return errno;
}

int Directory::Open(const std::string& path) {
  FileHandle dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.IsOpen()) return errno;
  dir_ = std::move(dir);
  return 0;
}

int Directory::Names(std::vector<std::string>& names) {
  names.clear();
  // The listing reads through a descriptor of its own, so that ours stays open for the
  // removals after it.
  const int fd = ::dup(dir_.Descriptor());
  if (fd < 0) return errno;
  ::lseek(fd, 0, SEEK_SET);
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    const int err = errno;
    FileHandle owned(fd);
    return err;
  }
  while (const dirent* e = ::readdir(listing)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(listing);
  return 0;
}

FileKind Directory::KindOf(const std::string& name) {
  struct stat st {};
  if (::fstatat(dir_.Descriptor(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return FileKind::None;
  return KindOfMode(st.st_mode);
}

int Directory::Remove(const std::string& name) {
  return ::unlinkat(dir_.Descriptor(), name.c_str(), 0) == 0 ? 0 : errno;
}

int Directory::Rename(const std::string& from, const std::string& to) {
  return RenameNoReplaceAt(dir_.Descriptor(), from.c_str(), dir_.Descriptor(), to.c_str());
}

bool Directory::Identity(const std::string& name, FileIdentity& id) {
  struct stat st {};
  if (::fstatat(dir_.Descriptor(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  id = {st.st_dev, st.st_ino};
  return true;
}

bool Directory::Identity(FileIdentity& id) {
  struct stat st {};
  if (!dir_.IsOpen() || ::fstat(dir_.Descriptor(), &st) != 0) return false;
  id = {st.st_dev, st.st_ino};
  return true;
}

int Directory::Sync() { return ::fsync(dir_.Descriptor()) == 0 ? 0 : errno; }

}  // namespace slop

#include "platform/printers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/cp437.h"

extern char** environ;

namespace slop {

namespace pe = printerror;
using Ms = std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

int FileErrorNumber(int err, bool reading) {
  switch (err) {
    case 0: return 0;
    case ENOENT: return reading ? pe::kFileNotFound : pe::kPathNotFound;
    case ENOTDIR: return pe::kPathNotFound;
    case EIO: return pe::kDeviceIo;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return pe::kDiskFull;
    case ENAMETOOLONG:
    case EILSEQ:
    case EINVAL: return pe::kBadFileName;
    case EMFILE:
    case ENFILE: return pe::kTooManyFiles;
    case ENXIO:
    case ENODEV: return pe::kDeviceUnavailable;
    case EACCES:
    case EPERM:
    case EROFS: return pe::kPermissionDenied;
    case ENOMEDIUM: return pe::kDiskNotReady;
    case EMEDIUMTYPE:
    case EUCLEAN: return pe::kDiskMedia;
    default: return pe::kAccessError;
  }
}

namespace {

// Writing to a pipe whose reader has gone raises SIGPIPE, which would end the program.
// While a job is written the signal is held back; one raised by our own write is taken
// off again so that it is never delivered.
class HoldSigpipe {
 public:
  HoldSigpipe() {
    sigemptyset(&pipeOnly_);
    sigaddset(&pipeOnly_, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    sigprocmask(SIG_BLOCK, &pipeOnly_, &old_);
  }
  ~HoldSigpipe() {
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    if (!wasPending_ && sigismember(&pending, SIGPIPE) == 1) {
      const timespec zero{0, 0};
      sigtimedwait(&pipeOnly_, nullptr, &zero);
    }
    sigprocmask(SIG_SETMASK, &old_, nullptr);
  }
  HoldSigpipe(const HoldSigpipe&) = delete;
  HoldSigpipe& operator=(const HoldSigpipe&) = delete;

 private:
  sigset_t pipeOnly_{}, old_{};
  bool wasPending_ = false;
};

int DeviceErrorNumber(int err, bool device) {
  if (err == EPIPE || err == ENODEV || err == ENXIO) return pe::kDeviceUnavailable;
  if (device) {
    // The line printer drivers say "out of paper" with ENOSPC and report an offline
    // or failing printer as EIO.
    if (err == ENOSPC) return pe::kOutOfPaper;
    if (err == EIO) return pe::kPrinterFault;
    if (err == ETIMEDOUT) return pe::kDeviceTimeout;
  }
  return FileErrorNumber(err, false);
}

void SleepBriefly(Ms ms) {
  const timespec ts{static_cast<time_t>(ms.count() / 1000), static_cast<long>(ms.count() % 1000) * 1'000'000};
  nanosleep(&ts, nullptr);
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string ReadBack(int fd) {
  std::string text;
  if (::lseek(fd, 0, SEEK_SET) != 0) return text;
  char buf[1024];
  while (text.size() < 4096) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  return text;
}

}  // namespace

// --- a device or a file ---

DevicePrinter::DevicePrinter(std::string path, Ms timeout) : path_(std::move(path)), timeout_(timeout) {}

DevicePrinter::~DevicePrinter() {
  if (fd_ >= 0) ::close(fd_);
}

int DevicePrinter::Failed(int err, bool device) {
  reason_ = err;
  return Fail(DeviceErrorNumber(err, device));
}

std::string DevicePrinter::Reason() const { return reason_ != 0 ? std::strerror(reason_) : std::string(); }

int DevicePrinter::Fail(int number) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  return number;
}

int DevicePrinter::Open() {
  if (fd_ >= 0) Fail(0);  // a job that was never closed ends here
  reason_ = 0;
  // Under /dev a missing name means the printer is not there; creating a plain file
  // in its place would swallow every job without a word.
  const bool underDev = path_.rfind("/dev/", 0) == 0;
  const int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (underDev ? 0 : O_CREAT);
  fd_ = ::open(path_.c_str(), flags, 0666);
  if (fd_ < 0) {
    const int err = errno;
    reason_ = err;
    if (err == ENOENT && underDev) return pe::kDeviceUnavailable;
    if (err == EBUSY) return pe::kDeviceUnavailable;
    if (err == EISDIR) return pe::kAccessError;
    return DeviceErrorNumber(err, false);
  }
  struct stat st {};
  device_ = ::fstat(fd_, &st) == 0 && S_ISCHR(st.st_mode);
  return 0;
}

int DevicePrinter::Write(const std::string& bytes) {
  if (fd_ < 0) return pe::kDeviceUnavailable;
  HoldSigpipe hold;
  std::size_t done = 0;
  auto deadline = SteadyClock::now() + timeout_;
  bool saidReady = false;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      deadline = SteadyClock::now() + timeout_;
      saidReady = false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return Failed(errno, device_);
    // The printer is busy: wait until it takes data again, but not for ever. The
    // parallel port driver cannot be polled (it always says ready), so a busy answer
    // right after "ready" waits a little instead of spinning.
    if (saidReady) SleepBriefly(Ms(10));
    const auto left = std::chrono::duration_cast<Ms>(deadline - SteadyClock::now());
    if (left.count() <= 0) return Failed(ETIMEDOUT, true);
    pollfd p{fd_, POLLOUT, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left.count()) + 1);
    if (r < 0 && errno != EINTR) return Failed(errno, device_);
    if (r == 0 && SteadyClock::now() >= deadline) return Failed(ETIMEDOUT, true);
    saidReady = r > 0;
  }
  return 0;
}

int DevicePrinter::Close() {
  if (fd_ < 0) return 0;
  // A file's last blocks may only meet a full disk when they are flushed.
  if (!device_ && ::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) return Failed(errno, false);
  const int r = ::close(fd_);
  fd_ = -1;
  if (r != 0 && errno != EINTR) {
    reason_ = errno;
    return DeviceErrorNumber(reason_, device_);
  }
  return 0;
}

// --- the spooler ---

SpoolerPrinter::SpoolerPrinter(std::string queue, std::string program, Ms timeout)
    : queue_(std::move(queue)), program_(std::move(program)), timeout_(timeout) {}

int SpoolerPrinter::Open() {
  job_.clear();
  message_.clear();
  open_ = true;
  return 0;
}

int SpoolerPrinter::Write(const std::string& bytes) {
  if (!open_) return pe::kDeviceUnavailable;
  job_ += bytes;
  return 0;
}

int SpoolerPrinter::Close() {
  if (!open_) return 0;
  open_ = false;
  const int result = Submit();
  job_.clear();
  return result;
}

int SpoolerPrinter::Submit() {
  // The job goes to the spooler's standard input from a file in memory: the spooler
  // reads it at its own pace, and nothing can block or break half-way.
  const int in = ::memfd_create("slopster-job", MFD_CLOEXEC);
  if (in < 0) return FileErrorNumber(errno, false);
  if (!WriteAll(in, job_) || ::lseek(in, 0, SEEK_SET) != 0) {
    const int err = errno;
    ::close(in);
    return FileErrorNumber(err, false);
  }
  const int errors = ::memfd_create("slopster-lp-errors", MFD_CLOEXEC);
  if (errors < 0) {
    const int err = errno;
    ::close(in);
    return FileErrorNumber(err, false);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, errors, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The program itself ignores some signals (a full disk, a closed pipe); the spooler
  // must start with the ordinary handling of them.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGXFSZ, SIGINT, SIGQUIT, SIGTERM, SIGHUP}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // A process group of its own, so that a hung spooler client is ended together with
  // whatever it started.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  std::vector<std::string> args{program_};
  if (!queue_.empty()) {
    args.push_back("-d");
    args.push_back(queue_);
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, program_.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(in);
  if (spawned != 0) {
    ::close(errors);
    message_ = program_ + ": " + (spawned == ENOENT ? std::string("not found") : std::strerror(spawned));
    if (spawned == ENOENT || spawned == ENOEXEC || spawned == ENOTDIR) return pe::kDeviceUnavailable;
    return FileErrorNumber(spawned, false);
  }

  int status = 0;
  const auto deadline = SteadyClock::now() + timeout_;
  Ms nap(1);
  int result = 0;
  for (;;) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {  // the child was reaped elsewhere: its answer is unknown
      result = pe::kPrinterFault;
      break;
    }
    if (SteadyClock::now() >= deadline) {
      ::kill(-pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      result = pe::kDeviceTimeout;
      break;
    }
    SleepBriefly(nap);
    if (nap < Ms(20)) nap *= 2;
  }
  message_ = ReadBack(errors);
  ::close(errors);
  if (result != 0) return result;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return 0;
  return pe::kPrinterFault;
}

std::string SpoolerPrinter::Reason() const {
  return TrimRightBlanks(std::string_view(message_).substr(0, message_.find('\n')), " \r");
}

std::unique_ptr<Printer> MakePrinter(const std::string& dest) {
  if (dest.empty() || dest == "lp") return std::make_unique<SpoolerPrinter>("");
  if (dest.rfind("lp:", 0) == 0) return std::make_unique<SpoolerPrinter>(dest.substr(3));
  return std::make_unique<DevicePrinter>(dest);
}

}  // namespace slop

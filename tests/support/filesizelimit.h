#pragma once
#include <signal.h>
#include <sys/resource.h>

namespace slop::test {

// While imposed, writes beyond `bytes` fail with "File too large" (the signal the
// kernel sends for them is ignored for the object's life); the limit is lifted at the
// latest when the object goes.
class FileSizeLimit {
 public:
  FileSizeLimit() {
    old_ = ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &saved_);
  }
  ~FileSizeLimit() {
    Lift();
    ::signal(SIGXFSZ, old_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  void Impose(rlim_t bytes = 0) {
    rlimit lim = saved_;
    lim.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lim);
  }
  void Lift() { ::setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  rlimit saved_{};
  void (*old_)(int) = nullptr;
};

}  // namespace slop::test

#pragma once
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace slop::test {

// While it lives, file access is checked as for an ordinary user even when the tests
// run as root (whose access checks would pass everything), so a write-protected
// directory or an unreadable file is what it is on an operator's machine.
class OrdinaryUser {
 public:
  OrdinaryUser() {
    if (::geteuid() != 0) return;
    ::setfsuid(65534);
    active_ = ::setfsuid(static_cast<uid_t>(-1)) == 65534;
  }
  ~OrdinaryUser() {
    if (active_) ::setfsuid(0);
  }
  // Where the ordinary user must be able to write.
  static void OpenUp(const std::string& dir) { ::chmod(dir.c_str(), 0777); }
  // Does what the owner of the files does (break or mend them) in the middle of it.
  template <class F>
  void AsOwner(F f) {
    if (active_) ::setfsuid(0);
    f();
    if (active_) ::setfsuid(65534);
  }

 private:
  bool active_ = false;
};

}  // namespace slop::test

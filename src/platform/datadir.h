#pragma once
// The data directory as a whole: creating it, holding it for one program at a time,
// and clearing away what an interrupted save left in it.
#include <sys/types.h>

#include <string>

#include "platform/files.h"

namespace slop {

// CreateDataDirectory's answer for a symbolic link whose target does not exist. Not a
// system error number.
inline constexpr int kDanglingLink = -2;

// Creates the directory (its parent must exist) unless a directory is already there.
// Answers 0 or the error number (ENOENT, ENOTDIR for a file in its place, kDanglingLink
// for a link to nothing).
int CreateDataDirectory(const std::string& dir);

// True when files can be made in the directory (it is writable and searchable for
// this process, on a medium that is not read-only).
bool CanWriteIn(const std::string& dir);

// The lock file's name inside the data directory. It matches neither the heat record
// pattern (*.#*) nor the temporary files of a save (.slopster-*), so deleting saved
// heats and the clean-up at start never touch it; it is never removed, because a lock
// taken on a file someone has just unlinked would lock nothing.
inline constexpr const char* kLockFileName = "slopster.lock";

// An exclusive lock on a data directory, held until the object goes (or the process
// ends, however it ends: the kernel drops the lock with the last descriptor, so nothing
// stale is left behind). The file holds the holder's process id, for the message of a
// second start. Its descriptor is closed on exec, so a spooler child never holds it.
class DataLock {
 public:
  enum class State {
    Held,      // ours now
    InUse,     // another process holds it; Holder() says which, 0 when unknown
    Unlocked,  // the directory is read-only: nothing can be written there anyway
    Failed,    // Error() says why
  };

  DataLock() = default;
  ~DataLock() = default;
  DataLock(const DataLock&) = delete;
  DataLock& operator=(const DataLock&) = delete;

  State Take(const std::string& dir);
  pid_t Holder() const { return holder_; }
  // The error number of a failure (kNotOrdinaryFile: something other than an ordinary
  // file has the lock file's name).
  int Error() const { return error_; }

 private:
  FileHandle file_;
  pid_t holder_ = 0;
  int error_ = 0;
};

// Removes the temporary files of our own naming (.slopster- and six letters or digits)
// that a save cut off by a crash or kill -9 left in the directory. Only regular files
// directly inside it; links are not followed. Call it only with the lock held, so no
// save of another copy is under way. Answers how many were removed.
int RemoveStaleTemporaries(const std::string& dir);

}  // namespace slop

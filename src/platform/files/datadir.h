#pragma once
// The data directory as a whole: holding it for one program at a time,
// and clearing away what an interrupted save left in it.
#include <sys/types.h>

#include <string>

#include "platform/files/files.h"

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
// pattern (*.#*) nor the temporary files of a save, so deleting saved heats and the
// clean-up at start never touch it; it is never removed by us. It holds the holder's
// process id, for the message a second start gives.
inline constexpr const char* kLockFileName = "slopster.lock";

// An exclusive lock on a data directory, held until the object goes (or the process
// ends, however it ends: the kernel drops the lock with the last descriptor, so nothing
// stale is left behind). It is taken on the directory itself, opened read-only (which
// no removal of a file can undo, and which works on a read-only directory too), and on
// the lock file; a file system that cannot lock a directory (some network ones) is
// held through the lock file alone, and StillHeld then checks that the lock file is
// still the one locked. Its descriptors are closed on exec, so a spooler child never
// holds them.
class DataLock {
 public:
  enum class State {
    Held,      // ours now
    InUse,     // another process holds it; Holder() says which, 0 when unknown
    Unlocked,  // the directory is read-only and cannot be locked: nothing can be written
    Failed,    // Error() says why
    NoLock,    // the directory can be written but no lock can be taken: Error() says why
  };

  DataLock() = default;
  ~DataLock() = default;
  DataLock(const DataLock&) = delete;
  DataLock& operator=(const DataLock&) = delete;

  State Take(const std::string& dir);
  // Whether Take answered Held.
  bool Held() const { return dir_.IsOpen(); }
  // Another holder's process id, only when it names a running process; 0 otherwise.
  pid_t Holder() const { return holder_; }
  // The error number of a failure (kNotOrdinaryFile: something other than an ordinary
  // file has the lock file's name).
  int Error() const { return error_; }
  // Whether the lock still keeps every other copy out, and the data directory's path
  // still leads to the directory locked (one moved away and another made in its place
  // is no longer covered: a second copy could start there). A lock on the directory
  // then always does; one through the lock file alone only while that file is still
  // the one locked (not removed or replaced). `why` tells the operator what went wrong
  // when not.
  bool StillHeld(std::string& why) const;

 private:
  FileHandle dir_, file_;
  std::string dirPath_, path_;  // the data directory as named, and the lock file
  FileIdentity dirId_;
  bool dirLocked_ = false;
  FileIdentity fileId_;
  pid_t holder_ = 0;
  int error_ = 0;
};

// Removes the temporary files of our own naming (see ReplaceFile) that a save cut off
// by a crash or kill -9 left in the data directory. Only regular files directly inside
// it; links are not followed. Call it only with the lock held, so no save of another
// copy is under way. Answers how many were removed.
int RemoveStaleTemporaries(const std::string& dir);

// The same for the one file at `path` that lies outside the data directory but belongs
// to it (the results file): only temporaries named after that file are removed.
int RemoveStaleTemporariesOf(const std::string& path);

// The same for a file that no lock of ours covers (the configuration file in the
// current directory, shared by every copy started there): only a temporary that no
// process holds locked (a replacement locks its temporary until the rename) is removed,
// so another copy's save under way is left alone.
int RemoveUnusedTemporariesOf(const std::string& path);

}  // namespace slop

#pragma once
// Hearing of changes in one directory: the kernel's notifier (inotify) on the
// directory, and a wake-up that another thread can ring to end a wait early.
#include <cstdint>
#include <string>

#include "platform/files/files.h"

namespace slop {

class DirectoryWatch {
 public:
  enum class Heard { Nothing, Change };

  // Opens the notifier and the wake-up. Without a notifier (a system that has none)
  // the waits only time out or wake.
  void Open();
  // (Re)adds the watch on `dir`: false while the directory is missing (or there is no
  // notifier).
  bool Watch(const std::string& dir);
  bool Watching() const { return watch_ >= 0; }
  // Waits up to `ms` for a change in the directory or the wake-up; Change when the
  // notifier has something to say.
  Heard Wait(int ms);
  // Waits up to `ms` for the wake-up only (what the notifier hears meanwhile stays).
  void Pause(int ms);
  // Forgets what the notifier has heard so far.
  void Drain();
  // Ends a wait of the watching thread, now or at its next one.
  void Wake();
  void Close();

 private:
  FileHandle notifier_, wake_;
  int watch_ = -1;
};

// A text that changes when the file or directory at `path` does (device, inode, size,
// modification time); "-" when nothing is there.
std::string FileSignature(const std::string& path);

}  // namespace slop

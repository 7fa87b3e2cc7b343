#include "platform/filemoves.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>

namespace slop {

namespace {

bool Present(int dfd, const std::string& name) {
  struct stat st {};
  return ::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// A rename that never replaces: 0, or the errno (EEXIST when the name is taken).
int RenameNew(int dfd, const std::string& from, const std::string& to) {
  if (::renameat2(dfd, from.c_str(), dfd, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without no-replace renames: a hard link cannot replace either.
  if (::linkat(dfd, from.c_str(), dfd, to.c_str(), 0) != 0) return errno;
  ::unlinkat(dfd, from.c_str(), 0);
  return 0;
}

}  // namespace

MoveReport MoveFiles(const std::string& dir, const std::vector<FileMove>& moves) {
  MoveReport report;
  report.outcome.assign(moves.size(), MoveOutcome::Missing);
  if (moves.empty()) return report;
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) {
    report.error = errno;
    report.outcome.assign(moves.size(), MoveOutcome::Failed);
    return report;
  }
  auto fail = [&](std::size_t i, int err) {
    report.outcome[i] = MoveOutcome::Failed;
    if (report.error == 0) report.error = err;
  };

  // The names being left free by this set of moves may be taken by others of it.
  std::set<std::string> leaving;
  std::vector<bool> go(moves.size(), false);
  for (std::size_t i = 0; i < moves.size(); ++i)
    if (moves[i].from != moves[i].to && Present(dfd, moves[i].from)) {
      leaving.insert(moves[i].from);
      go[i] = true;
    }
  for (std::size_t i = 0; i < moves.size(); ++i)
    if (go[i] && Present(dfd, moves[i].to) && !leaving.count(moves[i].to)) {
      report.outcome[i] = MoveOutcome::Taken;
      go[i] = false;
    }

  // A new name that no other move is leaving is free now: the file goes straight there,
  // so it is never under a temporary name that a crash would leave it in. The others
  // (swaps and chains) go out of the way first, so that every new name is free when it
  // is taken; a temporary name left by an earlier crash is passed over.
  std::vector<std::string> parked(moves.size());
  for (std::size_t i = 0; i < moves.size(); ++i) {
    if (!go[i] || leaving.count(moves[i].to)) continue;
    go[i] = false;
    const int err = RenameNew(dfd, moves[i].from, moves[i].to);
    if (err == 0) report.outcome[i] = MoveOutcome::Moved;
    else if (err == EEXIST) report.outcome[i] = MoveOutcome::Taken;
    else fail(i, err);
  }
  for (std::size_t i = 0; i < moves.size(); ++i) {
    if (!go[i]) continue;
    int err = EEXIST;
    for (int n = 0; err == EEXIST && n < 1000; ++n) {
      parked[i] = ".slopster-move-" + std::to_string(i) + (n == 0 ? "" : "-" + std::to_string(n)) + ".#";
      err = RenameNew(dfd, moves[i].from, parked[i]);
    }
    if (err != 0) {
      fail(i, err);
      go[i] = false;
    }
  }
  for (std::size_t i = 0; i < moves.size(); ++i) {
    if (!go[i]) continue;
    const int err = RenameNew(dfd, parked[i], moves[i].to);
    if (err == 0) {
      report.outcome[i] = MoveOutcome::Moved;
      continue;
    }
    if (err == EEXIST) report.outcome[i] = MoveOutcome::Taken;
    else fail(i, err);
    RenameNew(dfd, parked[i], moves[i].from);
  }
  ::fsync(dfd);
  ::close(dfd);
  return report;
}

}  // namespace slop

// The name list file and the packing of the lists.
#include "entrants/namefile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/atomicfile.h"

namespace slop {

namespace {
// The widest title the menu dialog keeps on the screen.
constexpr std::size_t kWidestTitle = 76;

void Tell(Kit& k, std::string message) {
  if (message.size() > kWidestTitle) message.resize(kWidestTitle);
  MenuDialog(k, message, "OK");
}

// Moves whatever is at the list path to the first free name "slopster.lst.unread",
// "slopster.lst.unread2", ... beside it, never over an earlier one. Answers the reason
// of a failure; `keptAs` is the new name, or empty when nothing was there to keep.
std::string KeepAside(const std::string& path, std::string& keptAs) {
  keptAs.clear();
  for (int n = 1; n <= 99; ++n) {
    const std::string name = path + ".unread" + (n == 1 ? "" : std::to_string(n));
    int done = ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE);
    if (done != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // A file system without no-replace renames: look first.
      struct stat st {};
      if (::lstat(name.c_str(), &st) == 0) continue;
      done = ::rename(path.c_str(), name.c_str());
    }
    if (done == 0) {
      keptAs = name;
      return {};
    }
    const int err = errno;
    if (err == EEXIST) continue;
    struct stat st {};
    if (err == ENOENT && ::lstat(path.c_str(), &st) != 0) return {};  // nothing left to keep
    return std::strerror(err);
  }
  return std::strerror(EEXIST);
}

// Packs a copy of the lists and writes it; the tables take the packed form only once
// it is on the disk, so a failed write leaves the lists exactly as the operator sees
// them.
std::string Write(Kit& k, DerbyData& d, std::string& keptAs) {
  keptAs.clear();
  DerbyData packed = d;
  PackNames(k, packed);
  PackLists(k, packed);
  const std::string path = NameListPath(packed);
  if (d.NameListUnread) {
    const std::string why = KeepAside(path, keptAs);
    if (!why.empty()) return "unread list not kept aside: " + why;
    d.NameListUnread = packed.NameListUnread = false;
  }
  const std::string why = ReplaceFile(path, NameListContents(packed));
  if (why.empty()) d = packed;
  return why;
}

}  // namespace

bool LoadNameList(Kit& k, DerbyData& d) {
  const std::string why = ReadNameList(d, [&k](const std::string& text, int attr) { ShowStatus(k, text, attr); });
  if (!why.empty()) {
    d.NameListUnread = true;
    Tell(k, "Name list not read: " + why);
    return false;
  }
  if (d.NameListUnread) Tell(k, "The name list holds no group that can be read; it is kept aside when saved.");
  return true;
}

std::string WriteNameList(Kit& k, DerbyData& d) {
  std::string keptAs;
  return Write(k, d, keptAs);
}

bool SaveNameList(Kit& k, DerbyData& d) {
  std::string keptAs;
  const std::string why = Write(k, d, keptAs);
  if (!why.empty()) {
    Tell(k, "Name list not saved: " + why);
    return false;
  }
  if (!keptAs.empty())
    Tell(k, "The name list that could not be read is kept as " + keptAs.substr(keptAs.rfind('/') + 1));
  return true;
}

void PackNames(Kit& k, DerbyData& d) {
  PackNames(d, [&k](const std::string& text, int attr) { ShowStatus(k, text, attr); });
}

void PackLists(Kit& k, DerbyData& d) {
  PackLists(d, [&k](const std::string& text, int attr) { ShowStatus(k, text, attr); });
}

}  // namespace slop

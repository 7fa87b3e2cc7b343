#include "shell/utilities.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/cp437.h"
#include "race/race.h"
#include "tracktest/tracktest.h"

namespace slop {

bool IsHeatRecordName(const std::string& name) {
  const auto dot = name.rfind('.');
  return dot != std::string::npos && dot != 0 && dot + 1 < name.size() && name[dot + 1] == '#';
}

std::string DeleteHeatRecords(const std::string& dir) {
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) {
    // No data directory, or a file in its place: there is nothing to delete.
    if (errno == ENOENT || errno == ENOTDIR) return {};
    return std::string("Saved heats could not be deleted: ") + std::strerror(errno);
  }
  DIR* listing = ::fdopendir(dfd);
  if (listing == nullptr) {
    const int err = errno;
    ::close(dfd);
    return std::string("Saved heats could not be deleted: ") + std::strerror(err);
  }
  // The names are gathered first so that the listing does not change under the reader.
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(listing))
    if (IsHeatRecordName(e->d_name)) names.emplace_back(e->d_name);

  int failed = 0;
  int firstError = 0;
  for (const std::string& name : names) {
    // Working through the directory's descriptor keeps every removal inside it, and
    // looking at the name itself (not through a link) keeps links from being followed.
    struct stat st {};
    if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) continue;
    if (::unlinkat(dfd, name.c_str(), 0) != 0 && errno != ENOENT) {
      if (failed++ == 0) firstError = errno;
    }
  }
  ::closedir(listing);
  if (failed == 0) return {};
  return std::to_string(failed) + (failed == 1 ? " saved heat" : " saved heats") +
         " could not be deleted: " + std::strerror(firstError);
}

void DeleteSavedHeats(Derby& d) {
  const int answer = MenuDialog(
      d.kit, "Are you sure you want to delete all saved heats under " + Utf8ToCp437(d.data.DataDir) + "?", "No|Yes");
  if (answer != 2) return;
  const std::string problem = DeleteHeatRecords(d.data.DataDir);
  if (!problem.empty()) MenuDialog(d.kit, problem, "OK");
}

void UtilitiesMenu(Derby& d) {
  const int choice = MenuDialog(d.kit, "Slopster Derby Utilities",
                                "Manual Race|Track Test/Calibration|Delete Saved Heats");
  switch (choice) {
    case 1:
      // The heat runner asks the operator for each heat's winner in this mode.
      if (ReviewRaceSetup(d) == 1) {
        d.data.RaceMode = 2;
        RunRace(d);
      }
      break;
    case 2:
      TrackTest(d);
      break;
    case 3:
      DeleteSavedHeats(d);
      break;
    default:
      break;
  }
}

}  // namespace slop

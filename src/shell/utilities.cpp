#include "shell/utilities.h"
#include "race/bracket.h"
#include "race/review.h"

#include <cerrno>
#include <vector>

#include "platform/cp437.h"
#include "platform/files/files.h"
#include "tracktest/tracktest.h"

namespace slop {

bool IsHeatRecordName(const std::string& name) {
  const auto dot = name.rfind('.');
  return dot != std::string::npos && dot != 0 && dot + 1 < name.size() && name[dot + 1] == '#';
}

std::string DeleteHeatRecords(const std::string& dir) {
  Directory data;
  if (const int err = data.Open(dir); err != 0) {
    // No data directory, or a file in its place: there is nothing to delete.
    if (err == ENOENT || err == ENOTDIR) return {};
    return "Saved heats could not be deleted: " + FileErrorText(err);
  }
  // The names are gathered first so that the listing does not change under the reader.
  std::vector<std::string> names;
  if (const int err = data.Names(names); err != 0) return "Saved heats could not be deleted: " + FileErrorText(err);

  int failed = 0;
  int firstError = 0;
  for (const std::string& name : names) {
    if (!IsHeatRecordName(name)) continue;
    // Removing through the directory keeps every removal inside it, and looking at the
    // name itself (not through a link) keeps links from being followed.
    const FileKind kind = data.KindOf(name);
    if (kind != FileKind::Regular && kind != FileKind::Link) continue;
    if (const int err = data.Remove(name); err != 0 && err != ENOENT && failed++ == 0) firstError = err;
  }
  if (failed == 0) return {};
  return std::to_string(failed) + (failed == 1 ? " saved heat" : " saved heats") +
         " could not be deleted: " + FileErrorText(firstError);
}

std::string TitleWithDataDir(const std::string& head, const std::string& dir, const std::string& tail) {
  // The dialog centres the title with a column either side inside its frame.
  constexpr std::size_t kWidestTitle = 76;
  std::string shown = Utf8ToCp437(dir);
  const std::size_t room = kWidestTitle - head.size() - tail.size();
  if (shown.size() > room) shown = "..." + shown.substr(shown.size() - (room - 3));
  return head + shown + tail;
}

void DeleteSavedHeats(Derby& d) {
  const NoYes answer =
      AskMenu<NoYes>(d.kit,
                     TitleWithDataDir("Are you sure you want to delete all saved heats under ", d.data.DataDir, "?"),
                     kNoYes);
  if (answer != NoYes::Yes) return;
  const std::string problem = DeleteHeatRecords(d.data.DataDir);
  if (!problem.empty()) MenuDialog(d.kit, problem, "OK");
}

void UtilitiesMenu(Derby& d) {
  enum class Utility : int { Esc = 0, ManualRace = 1, TrackTest = 2, DeleteSavedHeats = 3 };
  const Utility choice =
      AskMenu<Utility>(d.kit, "Slopster Derby Utilities", "Manual Race|Track Test/Calibration|Delete Saved Heats");
  switch (choice) {
    case Utility::ManualRace:
      // The heat runner asks the operator for each heat's winner in this mode.
      if (ReviewRaceSetup(d) == kSetupAccepted) {
        d.data.RaceMode = kManualRace;
        RunRace(d);
      }
      break;
    case Utility::TrackTest: TrackTest(d); break;
    case Utility::DeleteSavedHeats: DeleteSavedHeats(d); break;
    default: break;
  }
}

}  // namespace slop

// The review of the entrant counts before a race.
#include "race/review.h"

#include <string>
#include <vector>

#include "model/sharedrecords.h"
#include "platform/files/filemoves.h"

namespace slop {

namespace {
// The bracket seeds at most this many entrants of a group.
constexpr int kMaxRaced = 16;

// Beside the total, to the frame's right edge: which groups would write each other's
// heat records, word-wrapped onto the rows down to the frame.
void TellSharedRecords(Kit& k, const std::string& text, int row) {
  constexpr int kLeft = 27, kWidth = 52, kLastRow = 23;
  std::string rest = text;
  while (!rest.empty() && row <= kLastRow) {
    std::size_t cut = rest.size();
    if (cut > kWidth) {
      cut = rest.rfind(' ', kWidth);
      if (cut == std::string::npos || cut == 0) cut = kWidth;
    }
    FastPrint(k, rest.substr(0, cut), row++, kLeft, attr::Marked);
    rest.erase(0, cut);
    if (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
  }
}
}  // namespace

int ReviewRaceSetup(Derby& d) {
  Kit& k = d.kit;
  DerbyData& data = d.data;
  int answer = kSetupAccepted;
  int total = 0;
  FillBox(k, 1, 1, 25, 80, attr::Heading);
  SingleFrame(k, 1, 1, 24, 80, attr::FrameLit, attr::FrameShade);
  CountGroups(data);
  if (data.GroupCount == 0) {
    MenuDialog(k, "ERROR: No race groups have been entered!", "OK");
    return kSetupRefused;
  }
  // A heat saved now could write over a record that an unfinished save of the lists
  // has still to move: no race until a start has finished that save.
  if (JournalStands(data.DataDir)) {
    MenuDialog(k, "ERROR: An earlier save is unfinished: start the program again to finish it.", "OK");
    return 0;
  }
  // Groups whose heats would land in the same record files cannot race together.
  const std::vector<std::vector<int>> sharing = RecordSharingGroups(data);
  std::vector<bool> shares(static_cast<std::size_t>(data.GroupCount) + 1, false);
  for (const auto& set : sharing)
    for (int g : set) shares[static_cast<std::size_t>(g)] = true;
  const int half = (data.GroupCount + 1) / 2;
  SingleFrame(k, 5, 3, half + 6, 78, attr::FrameShade, attr::FrameLit);
  SingleFrame(k, 2, 3, 4, 78, attr::FrameShade, attr::FrameLit);
  FastPrint(k, "Review entrant count before proceeding.", 3, 22, attr::Heading);
  for (int i = 1; i <= data.GroupCount; ++i) {
    const int n = CountEntrants(data, i);
    total += n;
    const std::string line = FieldText(data.GroupName(i)) + ": " + std::to_string(n) + " entrants";
    const int row = i <= half ? i + 5 : i - half + 5;
    const int col = i <= half ? 4 : 44;
    if (n > kMaxRaced || n == 0 || shares[static_cast<std::size_t>(i)]) {
      FastPrint(k, "ERROR [" + line + "] ERROR", row, col, attr::Marked);
      answer = kSetupRefused;
    } else {
      FastPrint(k, "       " + line + "       ", row, col, attr::Text);
    }
  }
  SingleFrame(k, half + 7, 3, half + 9, 24, attr::FrameShade, attr::FrameLit);
  FastPrint(k, " " + std::to_string(total) + " entrants total", half + 8, 4, attr::Text);
  if (!sharing.empty()) TellSharedRecords(k, SharedRecordsText(sharing), half + 8);
  if (answer == kSetupRefused)
    ShowStatus(k, "Errors detected in lists. Race aborted, press any key to continue.", attr::Error);
  else
    ShowStatus(k, "No errors detected. Press [Esc] to abort race, any other key to continue.", attr::Working);
  if (WaitKey(k) == key::Esc) answer = kSetupRefused;
  return answer;
}

}  // namespace slop

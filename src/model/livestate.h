#pragma once
// What the operator's screen shows during a race, published for the live board in one
// small file of the data directory, slopster.now. The race program replaces it as a
// whole (never inside the wait for the gate or the counting loop) each time the screen
// moves on: a heat at the gate with its lanes, a saved heat offered again, a result or
// a tie, a place page, the end of the race. The board believes it only while the
// program that wrote it runs, so a file left by a program that has ended is ignored.
//
// Text in UTF-8, one "key value" line each, ended by LF, in this order:
//
//   slopster-now 1                 the form and its version
//   writer PID STARTED             the writing process and its start (/proc/PID/stat field 22)
//   shows gate|record|result|tie|place|ended
//   group N NAME                   the group of that screen (not with "ended")
//   heat N LABEL                   its heat (gate, record, result, tie)
//   blue NAME / gold NAME          the lanes (gate, result, tie)
//   first NAME / second NAME       the pairing (record: the lanes are not run yet)
//   rerun                          a heat with a saved record being raced again
//   prior DEV INODE                the record file of the heat as it was when its result
//                                    came up (result): a later save replaces that file
//   place P NAME                   the place page shown (place): 1, 2 or 3
//   note TEXT                      a result whose time looks wrong (result): the note
//                                    the operator's screen shows with it
//   last G H LABEL                 the last result shown in this race, then its
//   last-lane B|G|T                  winner's lane (T: a tie), winner, loser, time, speed
//   last-winner NAME / last-loser NAME / last-time TEXT / last-speed TEXT
//   announced G P                  one line per place page shown in this race
//   end
//
// The name matches neither the heat records (*.#*) nor the temporary files of a save
// (.NAME.~slopster~XXXXXX), so deleting saved heats and the clean-up at start leave it alone.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/process.h"

namespace slop {

inline constexpr const char* kLiveStateFileName = "slopster.now";

enum class LiveShows { Gate, Record, Result, Tie, Place, Ended };

struct LiveResult {
  int group = 0, heat = 0;
  std::string label;
  char lane = 'B';  // 'B' or 'G' for the winner's lane, 'T' for a tie
  std::string winner, loser, time, speed;
  bool operator==(const LiveResult&) const = default;
};

struct LiveState {
  ProcessIdentity writer;
  LiveShows shows = LiveShows::Ended;
  int group = 0;
  std::string groupName;
  int heat = 0;
  std::string label;
  std::string blue, gold;     // gate, result, tie
  std::string first, second;  // record
  bool rerun = false;
  // The heat's record file when the result came up, if there was one: a re-run with the
  // same winner and time is saved into a new file, which alone tells the board that the
  // operator has taken the result.
  std::optional<FileIdentity> prior;
  int place = 0;  // place
  std::string placed;
  std::string note;  // result: "Unusual time: ..." when its time looks wrong, else empty
  std::optional<LiveResult> last;
  std::vector<std::pair<int, int>> announced;  // (group, place)
  bool operator==(const LiveState&) const = default;
};

std::string FormatLiveState(const LiveState& state);
// The state a file's bytes hold; none for anything that is not a whole file of this
// form (another program's file, a version we do not know, a value out of range).
std::optional<LiveState> ParseLiveState(const std::string& bytes);

std::string LiveStatePath(const std::string& dataDir);
// Replaces the file. Answers 0 or the error number; the race ignores a failure.
int WriteLiveState(const std::string& dataDir, const LiveState& state);
// The file's state while its writer still runs; none when it is missing, malformed,
// or left by a program that has ended.
std::optional<LiveState> ReadLiveState(const std::string& dataDir);
// The file's state whoever wrote it: what the last race program's screen showed, also
// after that program was killed.
std::optional<LiveState> ReadLastLiveState(const std::string& dataDir);

}  // namespace slop

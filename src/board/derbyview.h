#pragma once
// What the live board shows, gathered from a data directory: the name lists and the
// heat records replayed through the bracket model, as a resumed race would take them.
// Names are turned from the PC's code page into UTF-8 here, once.
#include <optional>
#include <string>
#include <vector>

#include "model/lanefairness.h"
#include "model/lanesummary.h"

namespace slop::board {

struct EntrantView {
  std::string name;
  int wins = 0, losses = 0;
  bool out = false;
  int place = 0;     // 1, 2 or 3 once decided
  std::string path;  // its own page: the group's page and its number, such as /group/CUBS/3
};

struct HeatView {
  int heat = 0;
  std::string label;  // the record's name: CUBS____.#09
  std::string blue, gold, winner, loser;
  char lane = '-';          // the winner's lane: 'B', 'G', or '-' when the record names neither
  std::string time, speed;  // the record's texts without their padding
};

// A heat whose two entrants are known; lanes are chosen at the gate.
struct PairingView {
  std::string group, label;
  int heat = 0;
  std::string first, second;
  int firstLosses = 0, secondLosses = 0;  // before this heat
  // Only for the heat now racing, and only while the race program says so:
  std::string blue, gold;  // the lanes once chosen at the gate, "" before
  std::string state;       // what the operator's screen shows of it, "" when unknown
  bool rerun = false;      // a saved heat being raced again
};

// The place page on the operator's screen.
struct PlacePageView {
  std::string group;
  int place = 0;  // 1, 2 or 3
  std::string name;
};

// The heat result the operator's screen shows (or last showed).
struct ResultView {
  std::string group, label;
  int heat = 0;
  std::string winner, loser;
  char lane = '-';  // 'B', 'G' or '-'
  std::string time, speed;
  bool tie = false;
};

// One heat of a group's bracket as the board draws it.
struct BracketHeatView {
  enum class State {
    Waiting,    // its entrants come from heats not yet run
    Paired,     // both entrants known, not yet raced
    Bye,        // one entrant only: it goes on without a race
    Raced,      // run, from its record
    NotNeeded,  // a rematch the heat before it made unnecessary
  };
  int heat = 0, stage = 0;
  State state = State::Waiting;
  // Its two entrants in the bracket's order, each once known ("" until then and for
  // nobody): a parent sees a heat's pairing as soon as the heats feeding it are run.
  std::string first, second;
  // The lanes: of a raced heat as it ran, of the heat at the gate as chosen there, ""
  // otherwise (lanes are chosen at the gate).
  std::string blue, gold;
  std::string winner;  // once raced, a bye's entrant, or a rematch's winner
  char lane = '-';     // the winner's lane of a raced heat
  std::string time, speed;
  // Where its entrants come from while it waits: h the winner of heat h, -h its loser,
  // 0 the seeding or (heats 49 and 50) the two of the heat before on exchanged lanes.
  int blueFrom = 0, goldFrom = 0;
  bool byeAhead = false;  // waiting, but one lane will hold nobody: a bye
};

struct GroupView {
  std::string name;
  std::string path;  // the address of its bracket page, such as /group/CUBS
  std::vector<EntrantView> entrants;
  std::vector<HeatView> heats;  // the heats run, newest first
  // Its bracket in running order: every heat with somebody in it (heats of nobody
  // against nobody are left out).
  std::vector<BracketHeatView> bracket;
  int heatsRun = 0;    // raced, byes not counted
  int mostToRace = 0;  // the most heats it may still race
  std::optional<std::string> first, second, third;
  bool finished = false;
};

// One saved record as the results file lists it.
struct RecordRow {
  std::string group;
  HeatView heat;
};

struct DerbyView {
  std::vector<GroupView> groups;
  // The heat on the operator's screen while the race program runs and shows one (at
  // the gate, a saved heat offered, a result not yet taken, a tie); none at a menu, on
  // a place page, after the race, or without a running race program.
  std::optional<PairingView> now;
  std::optional<PlacePageView> placePage;  // while the operator's screen shows one
  std::optional<ResultView> last;          // the result the race program last showed; without it, the newest heat raced
  std::optional<ResultView> newest;        // the last heat the records give, in running order
  bool live = false;                       // the race program's state file is in use
  // The heats on deck in running order: every heat still to race whose two entrants
  // are known, but the one now racing. While nothing races the first is the heat the
  // race takes next.
  std::vector<PairingView> next;
  // Groups with places shown (indexes into `groups`), the most recently announced first.
  std::vector<std::size_t> placed;
  std::vector<RecordRow> records;  // every heat record, group by group, heat by heat
  LaneSummary lanes;
  LaneFairness fairness;  // the heats of the brackets that the track decided, and their rematches
  bool finished = false;
  std::string problem;      // why the name list could not be read, or ""
  int skipped = 0;          // records that are not ordinary files (a link, say), left unread
  bool incomplete = false;  // a record could not be read (out of descriptors, say): read again soon
};

// Reads the data directory (read-only; no lock, nothing written).
DerbyView BuildView(const std::string& dataDir);

}  // namespace slop::board

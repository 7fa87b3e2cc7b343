#pragma once
// The rules of the triple-elimination bracket, apart from any screen or file: the
// seeding, the ten stages with the groups taking turns, the copy table, the rematches
// of heats 49 and 50, the byes, and what follows from the results so far (who is out,
// the places, which pairings are already known). The race (RunRace) moves it heat by
// heat as the heats are run; the live board moves it through the saved heat records,
// which lands it where a resumed race would be.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "model/heatrecord.h"
#include "model/racedata.h"

namespace slop {

struct HeatRef {
  int group = 0, heat = 0;
  bool operator==(const HeatRef&) const = default;
};

// The stage (1 to 10) that runs a heat.
int StageOfHeat(int heat);
// A group's heats in the order they are run: 1 to 43, 49, 44, 50.
const std::array<int, 46>& HeatsInRunningOrder();
// Where a heat's Blue and Gold entrants come from: h for the winner of heat h, -h for
// its loser, 0 for the seeding (heats 1 to 8). The rematches 49 and 50 take the two
// entrants of heats 43 and 44 on exchanged lanes.
std::pair<int, int> FeedOfHeat(int heat);

// The bye rule: a heat with an empty lane is not raced. An empty Blue lane gives the
// heat to Gold (even when Gold is empty too), else an empty Gold lane gives it to Blue.
// Answers true, with Winner and Loser set, when the heat is a bye.
bool SettleBye(HeatSlot& slot, bool bluePresent, bool goldPresent);

// A group's places once known; 0 is nobody (a group too small for third place).
struct Places {
  std::int16_t first = 0, second = 0, third = 0;
  bool thirdKnown = false, finalKnown = false;
};

class BracketModel {
 public:
  // Who sits in each slot of a group: slot 0 and blank slots are nobody.
  struct Entrants {
    int count = 0;  // CountEntrants: the last slot with a name
    std::array<bool, kSlots + 1> present{};
  };

  // Seeds heats 1 to 8 of every group; groups[0] is group 1.
  explicit BracketModel(const std::vector<Entrants>& groups);
  // The groups 1 to GroupCount of the tables, seeded.
  static BracketModel FromData(const DerbyData& d);

  int Groups() const { return static_cast<int>(groups_.size()); }

  // The heat the derby runs next, byes included; none once every group is finished.
  std::optional<HeatRef> Next() const;
  // Settles the next heat with its lanes as run and its Winner and Loser, and fills
  // the heats that follow from it.
  void Decide(const HeatSlot& run);
  // Settles the next heat by the bye rule; false (and nothing done) when it is raced.
  bool SettleNextBye();

  const HeatSlot& Slot(int group, int heat) const { return Group(group).slots[Index(heat)]; }
  bool Present(int group, int entrant) const;
  // The heat's lanes are known (seeded, or filled from earlier heats).
  bool Filled(int group, int heat) const {
    const State st = Group(group).state[Index(heat)];
    return st == kFilled || st == kBye || st == kRaced;
  }
  bool Decided(int group, int heat) const { return Group(group).state[Index(heat)] >= kBye; }
  // Decided by a race (neither a bye nor a rematch that was not needed).
  bool Raced(int group, int heat) const { return Group(group).state[Index(heat)] == kRaced; }
  bool IsBye(int group, int heat) const;

  // Up to `max` heats after Next, in running order, whose pairing is already known and
  // which will be raced, in any group; a heat whose pairing still depends on one not run
  // is passed over, and those after it are still listed. Byes are seen through: a
  // pairing that only byes stand before is known.
  std::vector<HeatRef> OnDeck(std::size_t max) const;
  // The same with each heat's pairing (Blue and Gold as seeded or filled), which for a
  // heat past a bye still to be settled is not yet in Slot.
  std::vector<std::pair<HeatRef, HeatSlot>> OnDeckPairings(std::size_t max) const;
  // The most heats a group may still race, counting a rematch as raced until it is
  // known not to be needed. Who is somebody follows from the seeding alone (a raced
  // heat's winner and loser are both somebody, a bye's loser nobody), so every heat
  // still to come is either sure to be a bye or raced unless it is a rematch.
  int MostStillToRace(int group) const;
  // Whether each heat's Blue and Gold lanes hold, or will hold, somebody.
  struct Somebody {
    std::array<bool, kHeats + 1> blue{}, gold{};
  };
  Somebody WhoIsSomebody(int group) const;

  Places PlacesOf(int group) const;
  int Wins(int group, int entrant) const;
  int Losses(int group, int entrant) const;
  bool Finished(int group) const { return PlacesOf(group).finalKnown; }

 private:
  enum State : std::uint8_t { kOpen, kFilled, kBye, kCopied, kRaced };
  struct GroupState {
    Entrants entrants;
    std::array<HeatSlot, kHeats + 1> slots{};
    std::array<State, kHeats + 1> state{};
  };
  // A place in the running order: stage, group, and the heat's index in the stage.
  struct Position {
    int stage = 1, group = 1, index = 0;
  };

  static std::size_t Index(int heat) { return static_cast<std::size_t>(heat); }
  const GroupState& Group(int g) const { return groups_[static_cast<std::size_t>(g - 1)]; }
  GroupState& Group(int g) { return groups_[static_cast<std::size_t>(g - 1)]; }
  // The heat at a position, or 0 past the end of its stage.
  static int HeatAt(const Position& p);
  bool Step(Position& p) const;  // to the following position; false past the last
  void SkipSettled();
  void SettleByeAt(int g, int heat);  // a bye of a group, before its turn
  void Fill(int g, int heat, std::int16_t blue, std::int16_t gold);
  std::int16_t Outcome(int g, int code) const;
  void After(int g, int heat);
  void Rematch(int g, int played, int favourite, int rematch);

  std::vector<GroupState> groups_;
  Position at_;
  bool done_ = false;
};

// Pairing rules of a saved record against a heat's two entrants (by full name): the
// record is offered when it names them as winner and loser, on either lanes.
bool RecordMatchesPairing(const HeatRecord& record, const std::string& blue, const std::string& gold);
// "Use existing heat": the Blue entrant won when the record's winner carries its name.
bool RecordGivesBlue(const HeatRecord& record, const std::string& blue);

// Moves the model through the saved heats as a resumed race takes them over: byes are
// settled, and every heat whose record (from `lookup`) matches its pairing is taken,
// on the lanes the record names, until the first heat without a matching record.
void ReplayRecords(BracketModel& model, const DerbyData& d,
                   const std::function<std::optional<HeatRecord>(int group, int heat)>& lookup);

}  // namespace slop

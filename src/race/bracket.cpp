// The triple-elimination bracket of every group: the seeding, the ten stages with the
// groups taking turns, the rematches of heats 49 and 50, and the place pages.
#include <array>
#include <string>

#include "race/heatrunner.h"
#include "race/race.h"
#include "ui/bigtext.h"

namespace slop {

namespace {

// Blue and Gold of heats 1 to 8 for the three seeding patterns. With eight entrants or
// fewer every first-stage heat is a bye, so the racing starts in heats 9 to 12.
constexpr std::array<std::array<std::int16_t, 2>, 8> kSeedThree{{{3, 0}, {2, 0}, {1, 0}, {0, 0},
                                                                 {0, 0}, {0, 0}, {0, 0}, {0, 0}}};
constexpr std::array<std::array<std::int16_t, 2>, 8> kSeedUpToEight{{{1, 0}, {2, 0}, {5, 0}, {6, 0},
                                                                     {3, 0}, {4, 0}, {7, 0}, {8, 0}}};
constexpr std::array<std::array<std::int16_t, 2>, 8> kSeedFull{{{1, 2}, {9, 10}, {3, 4}, {11, 12},
                                                                {5, 6}, {13, 14}, {7, 8}, {15, 16}}};

// Where the winners (positive) and losers (negative) of earlier heats go: Blue, Gold of
// heats 9 to 43.
struct Feed {
  std::int16_t heat, blue, gold;
};
constexpr Feed kCopy[] = {
    {9, 1, 2},     {10, 3, 4},    {11, 5, 6},    {12, 7, 8},    {13, -1, -2},  {14, -3, -4},
    {15, -5, -6},  {16, -7, -8},  {17, 9, 10},   {18, 11, 12},  {19, -9, -10}, {20, -11, -12},
    {21, 13, 14},  {22, 15, 16},  {23, -13, -14}, {24, -15, -16}, {25, 17, 18}, {26, -17, -18},
    {27, 19, 20},  {28, 21, 22},  {29, -19, -20}, {30, -21, -22}, {31, 23, 24}, {32, -25, 26},
    {33, 27, 28},  {34, -26, -27}, {35, -28, 29}, {36, 30, 31},  {37, 32, 33},  {38, -33, 34},
    {39, 35, 36},  {40, -37, -32}, {41, 38, 39},  {42, 40, 41},  {43, 37, 42},
};

// The heats each of stages 1 to 8 runs, and the last heat filled after the block (the
// filling starts right after the block).
struct Block {
  int first, last, fillTo;
};
constexpr Block kBlocks[8] = {{1, 8, 16},    {9, 16, 24},   {17, 24, 31}, {25, 31, 36},
                              {32, 36, 39},  {37, 39, 41},  {40, 41, 42}, {42, 42, 43}};

class Bracket {
 public:
  explicit Bracket(Derby& d) : d_(d), data_(d.data) {}

  void Seed(int g) {
    const int n = CountEntrants(data_, g);
    const auto& table = n == 3 ? kSeedThree : (n >= 2 && n <= 8) ? kSeedUpToEight : kSeedFull;
    for (int h = 1; h <= 8; ++h) {
      HeatSlot& s = Heat(h, g);
      s.Blue = table[static_cast<std::size_t>(h - 1)][0];
      s.Gold = table[static_cast<std::size_t>(h - 1)][1];
    }
  }

  // Runs stage s (1 to 10) of group g. False once the operator has ended the race.
  bool Stage(int s, int g) {
    if (s <= 8) return RunBlock(kBlocks[s - 1], g);
    if (s == 9) return ThirdPlace(g);
    return Final(g);
  }

 private:
  HeatSlot& Heat(int h, int g) { return d_.race.Heat(h, g); }
  bool Ended() const { return data_.RaceMode == 0; }

  bool RunOne(int h) {
    data_.CurrentHeat = static_cast<std::int16_t>(h);
    RunHeat(d_);
    return !Ended();
  }

  std::int16_t Outcome(int code, int g) {
    const HeatSlot& from = Heat(code > 0 ? code : -code, g);
    return code > 0 ? from.Winner : from.Loser;
  }

  bool RunBlock(const Block& b, int g) {
    for (int h = b.first; h <= b.last; ++h)
      if (!RunOne(h)) return false;
    for (const Feed& f : kCopy)
      if (f.heat > b.last && f.heat <= b.fillTo) {
        HeatSlot& s = Heat(f.heat, g);
        s.Blue = Outcome(f.blue, g);
        s.Gold = Outcome(f.gold, g);
      }
    return true;
  }

  // Heat 43 puts the entrant with one defeat against the one with two; when the latter
  // wins, both have two defeats and heat 49 settles it on exchanged lanes.
  bool ThirdPlace(int g) {
    if (!RunOne(43)) return false;
    if (!Rematch(43, 37, 49, g)) return false;
    Heat(44, g).Blue = Heat(25, g).Winner;
    Heat(44, g).Gold = Heat(49, g).Winner;
    Announce(Heat(49, g).Loser, "  THIRD PLACE", g, false);
    return true;
  }

  // The final: the unbeaten entrant against the survivor; when the survivor wins, heat
  // 50 is the deciding rematch.
  bool Final(int g) {
    if (!RunOne(44)) return false;
    if (!Rematch(44, 25, 50, g)) return false;
    Announce(Heat(50, g).Loser, "  SECOND PLACE", g, false);
    Announce(Heat(50, g).Winner, "  FIRST PLACE", g, true);
    return true;
  }

  // Copies heat `played` into `rematch` when the entrant with fewer defeats (the winner
  // of heat `favourite`) won it; otherwise runs `rematch` on exchanged lanes.
  bool Rematch(int played, int favourite, int rematch, int g) {
    const HeatSlot& p = Heat(played, g);
    HeatSlot& r = Heat(rematch, g);
    if (p.Winner == Heat(favourite, g).Winner) {
      r.Winner = p.Winner;
      r.Loser = p.Loser;
      return true;
    }
    r.Blue = p.Gold;
    r.Gold = p.Blue;
    return RunOne(rematch);
  }

  void Announce(std::int16_t entrant, const std::string& place, int g, bool always) {
    const std::string name = FullName(data_, g, entrant);
    if (name.empty() && !always) return;
    PlacePage(d_.kit, "", name, " WINS", place, "", 31);
  }

  Derby& d_;
  DerbyData& data_;
};

}  // namespace

void RunRace(Derby& d) {
  DerbyData& data = d.data;
  ClearScreen(d.kit);
  CountGroups(data);
  Bracket bracket(d);
  for (int g = 1; g <= data.GroupCount; ++g) {
    data.CurrentGroup = static_cast<std::int16_t>(g);
    bracket.Seed(g);
  }
  for (int s = 1; s <= 10; ++s)
    for (int g = 1; g <= data.GroupCount; ++g) {
      data.CurrentGroup = static_cast<std::int16_t>(g);
      if (!bracket.Stage(s, g)) return;
    }
}

}  // namespace slop

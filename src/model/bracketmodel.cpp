// The bracket's rules as a model of numbers: the seeding tables, the copy table, the
// blocks of the ten stages and the rematches.
#include "model/bracketmodel.h"

#include <utility>

namespace slop {

namespace {

// Blue and Gold of heats 1 to 8 for the three seeding patterns. With eight entrants or
// fewer every first-stage heat is a bye, so the racing starts in heats 9 to 12.
constexpr std::array<std::array<std::int16_t, 2>, 8> kSeedThree{
    {{3, 0}, {2, 0}, {1, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}};
constexpr std::array<std::array<std::int16_t, 2>, 8> kSeedUpToEight{
    {{1, 0}, {2, 0}, {5, 0}, {6, 0}, {3, 0}, {4, 0}, {7, 0}, {8, 0}}};
constexpr std::array<std::array<std::int16_t, 2>, 8> kSeedFull{
    {{1, 2}, {9, 10}, {3, 4}, {11, 12}, {5, 6}, {13, 14}, {7, 8}, {15, 16}}};

// Where the winners (positive) and losers (negative) of earlier heats go: Blue, Gold of
// heats 9 to 43.
struct Feed {
  std::int16_t heat, blue, gold;
};
constexpr Feed kCopy[] = {
    {9, 1, 2},      {10, 3, 4},     {11, 5, 6},    {12, 7, 8},     {13, -1, -2},   {14, -3, -4},  {15, -5, -6},
    {16, -7, -8},   {17, 9, 10},    {18, 11, 12},  {19, -9, -10},  {20, -11, -12}, {21, 13, 14},  {22, 15, 16},
    {23, -13, -14}, {24, -15, -16}, {25, 17, 18},  {26, -17, -18}, {27, 19, 20},   {28, 21, 22},  {29, -19, -20},
    {30, -21, -22}, {31, 23, 24},   {32, -25, 26}, {33, 27, 28},   {34, -26, -27}, {35, -28, 29}, {36, 30, 31},
    {37, 32, 33},   {38, -33, 34},  {39, 35, 36},  {40, -37, -32}, {41, 38, 39},   {42, 40, 41},  {43, 37, 42},
};

// The heats each of stages 1 to 8 runs, and the last heat filled after the block (the
// filling starts right after the block).
struct Block {
  int first, last, fillTo;
};
constexpr Block kBlocks[8] = {{1, 8, 16},   {9, 16, 24},  {17, 24, 31}, {25, 31, 36},
                              {32, 36, 39}, {37, 39, 41}, {40, 41, 42}, {42, 42, 43}};

// Stage 9 runs heat 43 and, when needed, its rematch 49; stage 10 the final 44 and 50.
constexpr int kLateStages[2][2] = {{43, 49}, {44, 50}};

}  // namespace

const std::array<int, 46>& HeatsInRunningOrder() {
  static const std::array<int, 46> order = [] {
    std::array<int, 46> o{};
    for (int h = 1; h <= 43; ++h) o[static_cast<std::size_t>(h - 1)] = h;
    o[43] = 49;
    o[44] = 44;
    o[45] = 50;
    return o;
  }();
  return order;
}

std::pair<int, int> FeedOfHeat(int heat) {
  for (const Feed& f : kCopy)
    if (f.heat == heat) return {f.blue, f.gold};
  if (heat == 44) return {25, 49};
  return {0, 0};
}

int StageOfHeat(int heat) {
  for (int s = 0; s < 8; ++s)
    if (heat <= kBlocks[s].last) return s + 1;
  return heat == 43 || heat == 49 ? 9 : 10;
}

bool SettleBye(HeatSlot& s, bool bluePresent, bool goldPresent) {
  if (!bluePresent) {
    s.Winner = s.Gold;
    s.Loser = s.Blue;
    return true;
  }
  if (!goldPresent) {
    s.Winner = s.Blue;
    s.Loser = s.Gold;
    return true;
  }
  return false;
}

BracketModel::BracketModel(const std::vector<Entrants>& groups) {
  for (const Entrants& e : groups) {
    GroupState g;
    g.entrants = e;
    g.entrants.present[0] = false;
    const int n = e.count;
    const auto& table = n == 3 ? kSeedThree : (n >= 2 && n <= 8) ? kSeedUpToEight : kSeedFull;
    for (int h = 1; h <= 8; ++h) {
      g.slots[Index(h)].Blue = table[static_cast<std::size_t>(h - 1)][0];
      g.slots[Index(h)].Gold = table[static_cast<std::size_t>(h - 1)][1];
      g.state[Index(h)] = kFilled;
    }
    groups_.push_back(g);
  }
  done_ = groups_.empty();
}

BracketModel BracketModel::FromData(const DerbyData& d) {
  std::vector<Entrants> groups;
  for (int g = 1; g <= d.GroupCount; ++g) {
    Entrants e;
    e.count = CountEntrants(d, g);
    for (int c = 1; c <= kSlots; ++c) e.present[static_cast<std::size_t>(c)] = !FullName(d, g, c).empty();
    groups.push_back(e);
  }
  return BracketModel(groups);
}

bool BracketModel::Present(int group, int entrant) const {
  return entrant >= 1 && entrant <= kSlots && Group(group).entrants.present[static_cast<std::size_t>(entrant)];
}

bool BracketModel::IsBye(int group, int heat) const {
  const State st = Group(group).state[Index(heat)];
  if (st == kBye) return true;
  if (st != kFilled) return false;
  const HeatSlot& s = Slot(group, heat);
  return !Present(group, s.Blue) || !Present(group, s.Gold);
}

int BracketModel::HeatAt(const Position& p) {
  if (p.stage <= 8) {
    const Block& b = kBlocks[p.stage - 1];
    const int h = b.first + p.index;
    return h <= b.last ? h : 0;
  }
  return p.index < 2 ? kLateStages[p.stage - 9][p.index] : 0;
}

bool BracketModel::Step(Position& p) const {
  ++p.index;
  if (HeatAt(p) != 0) return true;
  p.index = 0;
  if (++p.group <= Groups()) return true;
  p.group = 1;
  return ++p.stage <= 10;
}

// A rematch that was not needed is settled before its turn comes: the running order
// passes over it.
void BracketModel::SkipSettled() {
  while (!done_ && Decided(at_.group, HeatAt(at_)))
    if (!Step(at_)) done_ = true;
}

std::optional<HeatRef> BracketModel::Next() const {
  if (done_) return std::nullopt;
  return HeatRef{at_.group, HeatAt(at_)};
}

void BracketModel::Decide(const HeatSlot& run) {
  const auto next = Next();
  if (!next) return;
  const int g = next->group, h = next->heat;
  GroupState& gs = Group(g);
  const bool bye = IsBye(g, h);
  gs.slots[Index(h)] = run;
  gs.state[Index(h)] = bye ? kBye : kRaced;
  After(g, h);
  if (!Step(at_)) done_ = true;
  SkipSettled();
}

bool BracketModel::SettleNextBye() {
  const auto next = Next();
  if (!next || !IsBye(next->group, next->heat)) return false;
  HeatSlot s = Slot(next->group, next->heat);
  SettleBye(s, Present(next->group, s.Blue), Present(next->group, s.Gold));
  Decide(s);
  return true;
}

void BracketModel::Fill(int g, int heat, std::int16_t blue, std::int16_t gold) {
  HeatSlot& s = Group(g).slots[Index(heat)];
  s.Blue = blue;
  s.Gold = gold;
  Group(g).state[Index(heat)] = kFilled;
}

std::int16_t BracketModel::Outcome(int g, int code) const {
  const HeatSlot& from = Slot(g, code > 0 ? code : -code);
  return code > 0 ? from.Winner : from.Loser;
}

void BracketModel::After(int g, int heat) {
  if (heat <= 42) {
    const Block& b = kBlocks[StageOfHeat(heat) - 1];
    if (heat != b.last) return;
    for (const Feed& f : kCopy)
      if (f.heat > b.last && f.heat <= b.fillTo) Fill(g, f.heat, Outcome(g, f.blue), Outcome(g, f.gold));
    return;
  }
  // Heat 43 puts the entrant with one defeat against the one with two; when the latter
  // wins, both have two defeats and heat 49 settles it on exchanged lanes. Then the
  // final: the unbeaten entrant of heat 25 against the survivor.
  if (heat == 43) Rematch(g, 43, 37, 49);
  if ((heat == 43 && Decided(g, 49)) || heat == 49) Fill(g, 44, Slot(g, 25).Winner, Slot(g, 49).Winner);
  if (heat == 44) Rematch(g, 44, 25, 50);
}

// Copies heat `played` into `rematch` when the entrant with fewer defeats (the winner
// of heat `favourite`) won it; otherwise `rematch` is to run on exchanged lanes.
void BracketModel::Rematch(int g, int played, int favourite, int rematch) {
  const HeatSlot& p = Slot(g, played);
  if (p.Winner == Slot(g, favourite).Winner) {
    HeatSlot& r = Group(g).slots[Index(rematch)];
    r.Winner = p.Winner;
    r.Loser = p.Loser;
    Group(g).state[Index(rematch)] = kCopied;
    return;
  }
  Fill(g, rematch, p.Gold, p.Blue);
}

std::vector<HeatRef> BracketModel::OnDeck(std::size_t max) const {
  std::vector<HeatRef> out;
  for (const auto& [ref, slot] : OnDeckPairings(max)) out.push_back(ref);
  return out;
}

std::vector<std::pair<HeatRef, HeatSlot>> BracketModel::OnDeckPairings(std::size_t max) const {
  std::vector<std::pair<HeatRef, HeatSlot>> out;
  if (done_) return out;
  // A copy in which the byes ahead are settled before their turn, so that a pairing
  // they decide (a small group's final, say) is known now. A bye is settled only while
  // nothing before it in its group is still to be raced: a block is filled from the
  // results of all its heats.
  BracketModel ahead = *this;
  std::vector<bool> waiting(groups_.size(), false);
  Position p = at_;
  for (bool next = true; out.size() < max; next = false) {
    const int g = p.group, h = HeatAt(p);
    const auto gi = static_cast<std::size_t>(g - 1);
    if (ahead.Decided(g, h)) {
    } else if (!ahead.Filled(g, h)) {
      waiting[gi] = true;
    } else if (ahead.IsBye(g, h)) {
      if (!waiting[gi]) ahead.SettleByeAt(g, h);
    } else {
      waiting[gi] = true;
      if (!next) out.push_back({HeatRef{g, h}, ahead.Slot(g, h)});
    }
    if (!Step(p)) break;
  }
  return out;
}

void BracketModel::SettleByeAt(int g, int h) {
  HeatSlot& s = Group(g).slots[Index(h)];
  SettleBye(s, Present(g, s.Blue), Present(g, s.Gold));
  Group(g).state[Index(h)] = kBye;
  After(g, h);
}

BracketModel::Somebody BracketModel::WhoIsSomebody(int g) const {
  Somebody in;
  std::array<bool, kHeats + 1> winner{}, loser{};
  auto settle = [&](int h, bool blue, bool gold) {
    in.blue[Index(h)] = blue;
    in.gold[Index(h)] = gold;
    winner[Index(h)] = blue || gold;
    loser[Index(h)] = blue && gold;
  };
  auto from = [&](std::int16_t code) { return code > 0 ? winner[Index(code)] : loser[Index(-code)]; };
  for (int h = 1; h <= 8; ++h) settle(h, Present(g, Slot(g, h).Blue), Present(g, Slot(g, h).Gold));
  for (const Feed& f : kCopy) settle(f.heat, from(f.blue), from(f.gold));
  // A rematch has the two entrants of the heat before it, on exchanged lanes.
  settle(49, in.gold[43], in.blue[43]);
  settle(44, winner[25], winner[49]);
  settle(50, in.gold[44], in.blue[44]);
  return in;
}

int BracketModel::MostStillToRace(int g) const {
  const Somebody in = WhoIsSomebody(g);
  int n = 0;
  for (int h = 1; h <= kHeats; ++h) n += in.blue[Index(h)] && in.gold[Index(h)] && !Decided(g, h);
  return n;
}

Places BracketModel::PlacesOf(int group) const {
  Places p;
  if (Decided(group, 49)) {
    p.thirdKnown = true;
    p.third = Slot(group, 49).Loser;
  }
  if (Decided(group, 50)) {
    p.finalKnown = true;
    p.first = Slot(group, 50).Winner;
    p.second = Slot(group, 50).Loser;
  }
  return p;
}

int BracketModel::Wins(int group, int entrant) const {
  int n = 0;
  for (int h = 1; h <= kHeats; ++h) n += Raced(group, h) && Slot(group, h).Winner == entrant;
  return Present(group, entrant) ? n : 0;
}

int BracketModel::Losses(int group, int entrant) const {
  int n = 0;
  for (int h = 1; h <= kHeats; ++h) n += Raced(group, h) && Slot(group, h).Loser == entrant;
  return Present(group, entrant) ? n : 0;
}

bool RecordMatchesPairing(const HeatRecord& r, const std::string& blue, const std::string& gold) {
  return (r.Winner() == blue && r.Loser() == gold) || (r.Winner() == gold && r.Loser() == blue);
}

bool RecordGivesBlue(const HeatRecord& r, const std::string& blue) { return r.Winner() == blue; }

void ReplayRecords(BracketModel& model, const DerbyData& d,
                   const std::function<std::optional<HeatRecord>(int, int)>& lookup) {
  while (const auto next = model.Next()) {
    if (model.SettleNextBye()) continue;
    const int g = next->group;
    const auto record = lookup(g, next->heat);
    if (!record) return;
    HeatSlot s = model.Slot(g, next->heat);
    std::string blue = FullName(d, g, s.Blue), gold = FullName(d, g, s.Gold);
    if (!RecordMatchesPairing(*record, blue, gold)) return;
    // The lanes as the record has them, when it names them the other way round.
    if (record->Blue() == gold && record->Gold() == blue && blue != gold) {
      std::swap(s.Blue, s.Gold);
      std::swap(blue, gold);
    }
    const bool blueWon = RecordGivesBlue(*record, blue);
    s.Winner = blueWon ? s.Blue : s.Gold;
    s.Loser = blueWon ? s.Gold : s.Blue;
    model.Decide(s);
  }
}

}  // namespace slop

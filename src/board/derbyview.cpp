// Gathering the board's view: the name list, then every saved record, replayed through
// the bracket model.
#include "board/derbyview.h"

#include <algorithm>
#include <array>
#include <map>
#include <tuple>
#include <utility>

#include "model/bracketmodel.h"
#include "model/heatrecord.h"
#include "model/livestate.h"
#include "model/namelist.h"
#include "platform/cp437.h"
#include "platform/files/files.h"

namespace slop::board {

namespace {

// Each entrant's name in UTF-8, made once per build: the bracket, the pairings and the
// entrant tables ask for the same names again and again.
class Names {
 public:
  explicit Names(const DerbyData& d) : d_(d) {}
  const std::string& Of(int group, int slot) {
    std::optional<std::string>& n = names_[static_cast<std::size_t>(group)][static_cast<std::size_t>(slot)];
    if (!n) n = Cp437ToUtf8(FullName(d_, group, slot));
    return *n;
  }

 private:
  const DerbyData& d_;
  std::array<std::array<std::optional<std::string>, kSlots + 1>, kGroups + 1> names_{};
};

// Every saved record once, and how the board shows it.
struct Saved {
  HeatRecord record;
  HeatView view;
};
using SavedHeats = std::map<std::pair<int, int>, Saved>;

HeatView HeatOf(const DerbyData& d, int g, int h, const HeatRecord& r) {
  HeatView v;
  v.heat = h;
  v.label = Cp437ToUtf8(HeatLabel(d.GroupName(g), h));
  v.blue = Cp437ToUtf8(r.Blue());
  v.gold = Cp437ToUtf8(r.Gold());
  v.winner = Cp437ToUtf8(r.Winner());
  v.loser = Cp437ToUtf8(r.Loser());
  v.lane = WinningLane(r);
  v.time = TrimBlanks(r.Time());
  v.speed = TrimBlanks(r.Speed());
  return v;
}

// What the board says of the heat the operator's screen shows.
std::string StateText(LiveShows shows) {
  switch (shows) {
    case LiveShows::Gate: return "at the gate";
    case LiveShows::Record: return "saved heat offered";
    case LiveShows::Result: return "finished";
    case LiveShows::Tie: return "tie, to be run again";
    default: return "";
  }
}

// A result the race program showed whose record has since been saved: the operator
// has taken it, and the records say what comes next.
bool ResultSaved(const LiveState& live, const SavedHeats& saved, const DerbyData& d) {
  if (live.shows != LiveShows::Result || !live.last) return false;
  const auto it = saved.find({live.group, live.heat});
  if (it == saved.end() || it->second.view.winner != live.last->winner || it->second.view.time != live.last->time)
    return false;
  // A heat raced again may end as its old record did (a manual heat always has the
  // same time): only a new file says the operator has taken the result.
  FileIdentity id;
  return !live.prior || (IdentityAt(HeatRecordPath(d, live.group, live.heat), id) == 0 && !(id == *live.prior));
}

ResultView ResultOf(const LiveResult& r, const DerbyData& d) {
  ResultView v;
  if (r.group <= d.GroupCount) v.group = Cp437ToUtf8(FieldTrimRight(d.GroupName(r.group)));
  v.label = r.label;
  v.heat = r.heat;
  v.winner = r.winner;
  v.loser = r.loser;
  v.tie = r.lane == 'T';
  v.lane = v.tie ? '-' : r.lane;
  v.time = r.time;
  v.speed = r.speed;
  return v;
}

// A group's bracket page: its name with every byte but letters, digits, '-', '.' and
// '_' written as %XX, which is the form a browser sends it in.
std::string GroupPath(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "/group/";
  for (unsigned char c : name) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Each heat's two entrants in the bracket's order, as far as they are known: from the
// model where it has filled or settled the heat, else from the heats that feed it once
// those are settled or sure to be byes. The model fills a stage only after its whole
// block is run, but a pairing is known, and on deck, as soon as both its feeding heats
// are run.
struct Seats {
  std::array<std::optional<std::int16_t>, kHeats + 1> blue{}, gold{};
  // A rematch that the heat before it, settled here, makes needless: its winner and
  // loser, as the model will copy them.
  std::array<std::optional<std::pair<std::int16_t, std::int16_t>>, kHeats + 1> needless{};
};

Seats SeatsOf(const BracketModel& m, int g) {
  Seats s;
  auto result = [&](int h, bool winner) -> std::optional<std::int16_t> {
    const auto i = static_cast<std::size_t>(h);
    if (m.Decided(g, h)) return winner ? m.Slot(g, h).Winner : m.Slot(g, h).Loser;
    if (s.needless[i]) return winner ? s.needless[i]->first : s.needless[i]->second;
    if (!s.blue[i] || !s.gold[i]) return std::nullopt;
    HeatSlot slot;
    slot.Blue = *s.blue[i];
    slot.Gold = *s.gold[i];
    // Only a heat with nobody on a lane is settled before its turn.
    if (!SettleBye(slot, m.Present(g, slot.Blue), m.Present(g, slot.Gold))) return std::nullopt;
    return winner ? slot.Winner : slot.Loser;
  };
  for (const int h : HeatsInRunningOrder()) {
    const auto i = static_cast<std::size_t>(h);
    if (m.Filled(g, h)) {
      s.blue[i] = m.Slot(g, h).Blue;
      s.gold[i] = m.Slot(g, h).Gold;
      continue;
    }
    if (m.Decided(g, h)) continue;
    if (h == 49 || h == 50) {
      // The model fills or copies a rematch as soon as the heat before it is run; a
      // heat before it that is sure to be a bye settles it here. It is needed only
      // when the entrant with more defeats won that heat, and is run on exchanged lanes.
      const int played = h - 6, favourite = h == 49 ? 37 : 25;
      const auto w = result(played, true), l = result(played, false), fav = result(favourite, true);
      if (!w || !l || !fav) continue;
      const auto p = static_cast<std::size_t>(played);
      if (*w == *fav)
        s.needless[i] = std::pair{*w, *l};
      else
        std::tie(s.blue[i], s.gold[i]) = std::pair{s.gold[p], s.blue[p]};
      continue;
    }
    const auto [b, o] = FeedOfHeat(h);
    s.blue[i] = result(b > 0 ? b : -b, b > 0);
    s.gold[i] = result(o > 0 ? o : -o, o > 0);
  }
  return s;
}

// Both entrants known and both somebody: a heat that will be raced.
bool Paired(const BracketModel& m, const Seats& s, int g, int h) {
  const auto i = static_cast<std::size_t>(h);
  return !m.Decided(g, h) && s.blue[i] && s.gold[i] && m.Present(g, *s.blue[i]) && m.Present(g, *s.gold[i]);
}

std::vector<BracketHeatView> BracketOf(Names& names, const BracketModel& model, int g, const Seats& seats,
                                       const SavedHeats& saved) {
  using State = BracketHeatView::State;
  std::vector<BracketHeatView> out;
  const BracketModel::Somebody in = model.WhoIsSomebody(g);
  auto name = [&](std::int16_t e) { return model.Present(g, e) ? names.Of(g, e) : std::string(); };
  auto seat = [&](const std::optional<std::int16_t>& e) { return e ? name(*e) : std::string(); };
  for (const int h : HeatsInRunningOrder()) {
    const auto i = static_cast<std::size_t>(h);
    if (!in.blue[i] && !in.gold[i]) continue;
    BracketHeatView b;
    b.heat = h;
    b.stage = StageOfHeat(h);
    const HeatSlot& s = model.Slot(g, h);
    if (model.Raced(g, h)) {
      b.state = State::Raced;
      b.first = b.blue = name(s.Blue);
      b.second = b.gold = name(s.Gold);
      b.winner = name(s.Winner);
      const auto it = saved.find({g, h});
      if (it != saved.end()) {
        const HeatView& v = it->second.view;
        b.lane = v.lane;
        b.time = v.time;
        b.speed = v.speed;
      }
    } else if (model.Decided(g, h) && !model.IsBye(g, h)) {
      b.state = State::NotNeeded;
      b.winner = name(s.Winner);
    } else if (seats.needless[i]) {
      b.state = State::NotNeeded;
      b.winner = name(seats.needless[i]->first);
    } else {
      b.first = seat(seats.blue[i]);
      b.second = seat(seats.gold[i]);
      if (model.Decided(g, h) || (seats.blue[i] && seats.gold[i])) {
        b.state = Paired(model, seats, g, h) ? State::Paired : State::Bye;
        if (b.state == State::Bye) b.winner = b.first.empty() ? b.second : b.first;
      } else {
        std::tie(b.blueFrom, b.goldFrom) = FeedOfHeat(h);
        b.byeAhead = !in.blue[i] || !in.gold[i];
      }
    }
    out.push_back(std::move(b));
  }
  return out;
}

// The places a state file has announced.
bool Announced(const std::optional<LiveState>& s, int g, int place) {
  return s && std::find(s->announced.begin(), s->announced.end(), std::make_pair(g, place)) != s->announced.end();
}

}  // namespace

DerbyView BuildView(const std::string& dataDir) {
  DerbyView view;
  DerbyData d;
  d.DataDir = dataDir;
  if (NameListPresent(d))
    if (const int err = ReadNameList(d); err != 0) view.problem = FileErrorText(err);
  if (!view.problem.empty()) d = DerbyData{};
  d.DataDir = dataDir;

  // Every record once, as the results file reads them.
  SavedHeats saved;
  Names names(d);
  for (int g = 1; g <= d.GroupCount; ++g)
    for (int h = 1; h <= kHeats; ++h) {
      HeatRecord r;
      int why = 0;
      const RecordState state = ReadHeatRecord(HeatRecordPath(d, g, h), r, why);
      view.incomplete |= state == RecordState::Unreadable;
      view.skipped += state == RecordState::Missing && why == kNotOrdinaryFile;
      if (state != RecordState::Found) continue;
      const Saved& one = saved.emplace(std::make_pair(g, h), Saved{r, HeatOf(d, g, h, r)}).first->second;
      view.records.push_back({Cp437ToUtf8(FieldTrimRight(d.GroupName(g))), one.view});
      view.lanes.Add(r);
    }

  BracketModel model = BracketModel::FromData(d);
  std::vector<HeatRef> order;  // the heats taken over from the records, as run
  ReplayRecords(model, d, [&](int g, int h) -> std::optional<HeatRecord> {
    const auto it = saved.find({g, h});
    if (it == saved.end()) return std::nullopt;
    order.push_back({g, h});
    return it->second.record;
  });

  // Fairness counts each heat the brackets took once, as saved, and each rematch
  // beside the heat it repeats on exchanged lanes.
  for (const HeatRef& r : order)
    if (model.Raced(r.group, r.heat)) view.fairness.Add(saved.at({r.group, r.heat}).record);
  for (int g = 1; g <= d.GroupCount; ++g)
    for (const auto& [heat, again] : {std::pair{43, 49}, std::pair{44, 50}})
      if (model.Raced(g, heat) && model.Raced(g, again) && saved.count({g, heat}) && saved.count({g, again}))
        view.fairness.AddRematch(saved.at({g, heat}).record, saved.at({g, again}).record);

  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    if (!model.Raced(it->group, it->heat)) continue;
    const HeatView& h = saved.at({it->group, it->heat}).view;
    ResultView r;
    r.group = Cp437ToUtf8(FieldTrimRight(d.GroupName(it->group)));
    r.label = h.label;
    r.heat = h.heat;
    r.winner = h.winner;
    r.loser = h.loser;
    r.lane = h.lane;
    r.time = h.time;
    r.speed = h.speed;
    view.newest = r;
    break;
  }

  // The race program's state file says what its screen shows while it runs: the heat
  // at the gate (with its lanes, or a saved heat raced again, which the records have
  // long passed), the result on the screen, a place page, and which places it has
  // announced. The last file stays of use after its writer is gone: a race killed
  // during its place pages has not announced the rest.
  const std::optional<LiveState> lastFile = ReadLastLiveState(dataDir);
  const std::optional<LiveState> live = lastFile && ProcessRuns(lastFile->writer) ? lastFile : std::nullopt;
  view.live = live.has_value();
  const bool racing = live && live->shows != LiveShows::Ended;
  const bool showsHeat = racing && live->shows != LiveShows::Place && live->group <= d.GroupCount &&
                         live->label == Cp437ToUtf8(HeatLabel(d.GroupName(live->group), live->heat)) &&
                         !ResultSaved(*live, saved, d);

  // A saved heat raced again puts the race behind its records: from there on every heat
  // may be raced anew, so what is still to race and the losses at stake count from the
  // heat on the screen.
  std::optional<BracketModel> fromScreen;
  if (showsHeat && model.Decided(live->group, live->heat)) {
    fromScreen = BracketModel::FromData(d);
    ReplayRecords(*fromScreen, d, [&](int g, int h) -> std::optional<HeatRecord> {
      const auto it = saved.find({g, h});
      if ((g == live->group && h == live->heat) || it == saved.end()) return std::nullopt;
      return it->second.record;
    });
  }
  const BracketModel& ahead = fromScreen ? *fromScreen : model;

  auto pairing = [&](const BracketModel& m, int g, int h, std::int16_t a, std::int16_t b) {
    PairingView p;
    p.group = Cp437ToUtf8(FieldTrimRight(d.GroupName(g)));
    p.label = Cp437ToUtf8(HeatLabel(d.GroupName(g), h));
    p.heat = h;
    p.first = names.Of(g, a);
    p.second = names.Of(g, b);
    p.firstLosses = m.Losses(g, a);
    p.secondLosses = m.Losses(g, b);
    return p;
  };

  std::vector<Seats> seats;
  for (int g = 1; g <= d.GroupCount; ++g) seats.push_back(SeatsOf(model, g));
  // On deck in running order: stage by stage, each stage group by group.
  for (int stage = 1; stage <= 10; ++stage)
    for (int g = 1; g <= d.GroupCount; ++g)
      for (const int h : HeatsInRunningOrder()) {
        const Seats& s = seats[static_cast<std::size_t>(g - 1)];
        const auto i = static_cast<std::size_t>(h);
        if (StageOfHeat(h) == stage && Paired(model, s, g, h))
          view.next.push_back(pairing(model, g, h, *s.blue[i], *s.gold[i]));
      }
  view.finished = d.GroupCount > 0 && !model.Next();

  if (showsHeat) {
    const HeatSlot& s = ahead.Slot(live->group, live->heat);
    PairingView p = pairing(ahead, live->group, live->heat, s.Blue, s.Gold);
    const bool lanes = live->shows != LiveShows::Record;
    const std::string& first = lanes ? live->blue : live->first;
    if (first != p.first) {
      std::swap(p.firstLosses, p.secondLosses);
      std::swap(p.first, p.second);
    }
    p.first = first;
    p.second = lanes ? live->gold : live->second;
    if (lanes) {
      p.blue = live->blue;
      p.gold = live->gold;
    }
    p.state = StateText(live->shows);
    p.rerun = live->rerun;
    std::erase_if(view.next, [&](const PairingView& n) { return n.label == p.label; });
    view.now = p;
  }
  if (racing && live->shows == LiveShows::Place && live->group <= d.GroupCount)
    view.placePage = PlacePageView{Cp437ToUtf8(FieldTrimRight(d.GroupName(live->group))), live->place, live->placed};
  if (live && live->last) {
    view.last = ResultOf(*live->last, d);
  } else if (!live) {
    view.last = view.newest;  // the records alone: the newest heat raced
  }
  // A place the records know waits, while a race program is in its heats or place
  // pages, until its page is shown. A race program killed during its place pages
  // leaves the rest unannounced: they wait for the next one to show them. A group of
  // one entrant races no heat at all, so nothing but its place page gives its place.
  const bool underway = racing || (!live && lastFile && lastFile->shows == LiveShows::Place);
  auto held = [&](int g, int place) {
    if (underway) return !Announced(lastFile, g, place);
    bool raced = false;
    for (int h = 1; h <= kHeats && !raced; ++h) raced = model.Raced(g, h);
    return !raced && !Announced(lastFile, g, place);
  };

  for (int g = 1; g <= d.GroupCount; ++g) {
    GroupView gv;
    gv.name = Cp437ToUtf8(FieldTrimRight(d.GroupName(g)));
    gv.path = GroupPath(gv.name);
    // Names are unique in a list the editor wrote; a list written by hand may repeat one.
    for (const GroupView& other : view.groups)
      if (other.path == gv.path) gv.path += "~" + std::to_string(g);
    gv.bracket = BracketOf(names, model, g, seats[static_cast<std::size_t>(g - 1)], saved);
    for (int h = 1; h <= kHeats; ++h) gv.heatsRun += model.Raced(g, h);
    gv.mostToRace = ahead.MostStillToRace(g);
    const Places places = model.PlacesOf(g);
    auto named = [&](bool known, std::int16_t e) -> std::optional<std::string> {
      if (!known || !model.Present(g, e)) return std::nullopt;
      return names.Of(g, e);
    };
    const bool firstShown = places.finalKnown && !held(g, 1);
    const bool secondShown = places.finalKnown && !held(g, 2);
    const bool thirdShown = places.thirdKnown && !held(g, 3);
    gv.first = named(firstShown, places.first);
    gv.second = named(secondShown, places.second);
    gv.third = named(thirdShown, places.third);
    gv.finished = firstShown;
    if (places.finalKnown && !firstShown) view.finished = false;
    const int entrants = CountEntrants(d, g);
    for (int c = 1; c <= entrants; ++c) {
      EntrantView e;
      e.name = names.Of(g, c);
      e.wins = model.Wins(g, c);
      e.losses = model.Losses(g, c);
      e.out = e.losses >= 3;
      if (firstShown && c == places.first) e.place = 1;
      if (secondShown && c == places.second) e.place = 2;
      if (thirdShown && c == places.third) e.place = 3;
      e.path = gv.path + "/" + std::to_string(c);
      gv.entrants.push_back(e);
    }
    // Newest first: the replay took them in the order they were raced.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
      if (it->group == g && model.Raced(g, it->heat)) gv.heats.push_back(saved.at({g, it->heat}).view);
    view.groups.push_back(std::move(gv));
  }

  // The heat at the gate shows its lanes in its group's bracket too.
  if (view.now && !view.now->blue.empty())
    for (BracketHeatView& b : view.groups[static_cast<std::size_t>(live->group - 1)].bracket)
      if (b.heat == live->heat && b.state == BracketHeatView::State::Paired) {
        b.blue = view.now->blue;
        b.gold = view.now->gold;
      }

  // The places as they were announced, the latest first; then the groups placed by the
  // records alone, the latest raced first.
  auto hasPlaces = [&](std::size_t i) {
    const GroupView& g = view.groups[i];
    return g.first || g.second || g.third;
  };
  auto add = [&](int g) {
    const auto i = static_cast<std::size_t>(g - 1);
    if (g >= 1 && g <= d.GroupCount && hasPlaces(i) &&
        std::find(view.placed.begin(), view.placed.end(), i) == view.placed.end())
      view.placed.push_back(i);
  };
  if (lastFile)
    for (auto it = lastFile->announced.rbegin(); it != lastFile->announced.rend(); ++it) add(it->first);
  for (auto it = order.rbegin(); it != order.rend(); ++it) add(it->group);
  return view;
}

}  // namespace slop::board

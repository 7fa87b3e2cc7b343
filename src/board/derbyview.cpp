// Gathering the board's view: the name list, then every saved record, replayed through
// the bracket model.
#include "board/derbyview.h"

#include <algorithm>
#include <array>
#include <map>
#include <tuple>

#include "model/bracketmodel.h"
#include "model/heatrecord.h"
#include "model/livestate.h"
#include "model/namelist.h"
#include "platform/cp437.h"
#include "platform/files/files.h"

namespace slop::board {

namespace {

// Every decided pairing is on deck; a derby has at most 25 groups of 46 heats.
constexpr auto kOnDeck = static_cast<std::size_t>(kGroups * kHeats);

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
bool ResultSaved(const LiveState& live, const SavedHeats& saved) {
  if (live.shows != LiveShows::Result || !live.last) return false;
  const auto it = saved.find({live.group, live.heat});
  return it != saved.end() && it->second.view.winner == live.last->winner && it->second.view.time == live.last->time;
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

std::vector<BracketHeatView> BracketOf(Names& names, const BracketModel& model, int g, const SavedHeats& saved) {
  using State = BracketHeatView::State;
  std::vector<BracketHeatView> out;
  const BracketModel::Somebody in = model.WhoIsSomebody(g);
  auto name = [&](std::int16_t e) { return model.Present(g, e) ? names.Of(g, e) : std::string(); };
  for (const int h : HeatsInRunningOrder()) {
    const auto i = static_cast<std::size_t>(h);
    if (!in.blue[i] && !in.gold[i]) continue;
    BracketHeatView b;
    b.heat = h;
    b.stage = StageOfHeat(h);
    const HeatSlot& s = model.Slot(g, h);
    if (model.Raced(g, h)) {
      b.state = State::Raced;
      const auto it = saved.find({g, h});
      if (it != saved.end()) {
        const HeatView& v = it->second.view;
        b.lane = v.lane;
        b.time = v.time;
        b.speed = v.speed;
      }
    } else if (model.Decided(g, h)) {
      b.state = model.IsBye(g, h) ? State::Bye : State::NotNeeded;
    } else if (model.Filled(g, h)) {
      b.state = model.IsBye(g, h) ? State::Bye : State::Paired;
    }
    if (b.state != State::Waiting && b.state != State::NotNeeded) {
      b.blue = name(s.Blue);
      b.gold = name(s.Gold);
    }
    if (b.state == State::Raced || b.state == State::NotNeeded) b.winner = name(s.Winner);
    if (b.state == State::Bye) b.winner = b.blue.empty() ? b.gold : b.blue;
    if (b.state == State::Waiting) {
      std::tie(b.blueFrom, b.goldFrom) = FeedOfHeat(h);
      b.byeAhead = !in.blue[i] || !in.gold[i];
    }
    out.push_back(std::move(b));
  }
  return out;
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

  auto pairing = [&](const HeatRef& r, const HeatSlot& s) {
    PairingView p;
    p.group = Cp437ToUtf8(FieldTrimRight(d.GroupName(r.group)));
    p.label = Cp437ToUtf8(HeatLabel(d.GroupName(r.group), r.heat));
    p.heat = r.heat;
    p.first = names.Of(r.group, s.Blue);
    p.second = names.Of(r.group, s.Gold);
    return p;
  };
  if (const auto next = model.Next()) {
    view.now = pairing(*next, model.Slot(next->group, next->heat));
    for (const auto& [r, s] : model.OnDeckPairings(kOnDeck)) view.next.push_back(pairing(r, s));
  }
  view.finished = d.GroupCount > 0 && !model.Next();

  // While the race program runs, its state file says what its screen shows: the heat
  // at the gate (with its lanes, or a saved heat raced again, which the records have
  // long passed), the result on the screen, and which places it has announced.
  const std::optional<LiveState> live = ReadLiveState(dataDir);
  view.live = live.has_value();
  const bool racing = live && live->shows != LiveShows::Ended;
  if (racing && live->shows != LiveShows::Place && live->group <= d.GroupCount && !ResultSaved(*live, saved) &&
      live->label == Cp437ToUtf8(HeatLabel(d.GroupName(live->group), live->heat))) {
    PairingView p = pairing({live->group, live->heat}, model.Slot(live->group, live->heat));
    const bool lanes = live->shows != LiveShows::Record;
    p.first = lanes ? live->blue : live->first;
    p.second = lanes ? live->gold : live->second;
    if (lanes) {
      p.blue = live->blue;
      p.gold = live->gold;
    }
    p.state = StateText(live->shows);
    p.rerun = live->rerun;
    // The heat the records would race next is still to come.
    if (view.now && view.now->label != p.label &&
        std::none_of(view.next.begin(), view.next.end(),
                     [&](const PairingView& n) { return n.label == view.now->label; }))
      view.next.insert(view.next.begin(), *view.now);
    std::erase_if(view.next, [&](const PairingView& n) { return n.label == p.label; });
    view.now = p;
  }
  if (live && live->last) {
    view.last = ResultOf(*live->last, d);
  } else if (!live) {
    view.last = view.newest;  // the records alone: the newest heat raced
  }
  // A place the records know waits, while the program races, until its page is shown.
  auto held = [&](int g, int place) {
    return racing &&
           std::find(live->announced.begin(), live->announced.end(), std::make_pair(g, place)) == live->announced.end();
  };

  for (int g = 1; g <= d.GroupCount; ++g) {
    GroupView gv;
    gv.name = Cp437ToUtf8(FieldTrimRight(d.GroupName(g)));
    gv.path = GroupPath(gv.name);
    // Names are unique in a list the editor wrote; a list written by hand may repeat one.
    for (const GroupView& other : view.groups)
      if (other.path == gv.path) gv.path += "~" + std::to_string(g);
    gv.bracket = BracketOf(names, model, g, saved);
    for (int h = 1; h <= kHeats; ++h) gv.heatsRun += model.Raced(g, h);
    gv.mostToRace = model.MostStillToRace(g);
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
  return view;
}

}  // namespace slop::board

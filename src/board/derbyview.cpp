// Gathering the board's view: the name list, then every saved record, replayed through
// the bracket model.
#include "board/derbyview.h"

#include <map>

#include "model/bracketmodel.h"
#include "model/heatrecord.h"
#include "model/namelist.h"
#include "platform/cp437.h"
#include "platform/files.h"

namespace slop::board {

namespace {

constexpr std::size_t kOnDeck = 8;

std::string Trimmed(const std::string& s) {
  const auto a = s.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  const auto b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

HeatView HeatOf(const DerbyData& d, int g, int h, const HeatRecord& r) {
  HeatView v;
  v.heat = h;
  v.label = Utf8(HeatLabel(d.GroupName(g), h));
  v.blue = Utf8(r.Blue());
  v.gold = Utf8(r.Gold());
  v.winner = Utf8(r.Winner());
  v.loser = Utf8(r.Loser());
  v.lane = WinningLane(r);
  v.time = Trimmed(r.Time());
  v.speed = Trimmed(r.Speed());
  return v;
}

}  // namespace

std::string Utf8(const std::string& cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) AppendUtf8(out, Cp437ToUnicode(static_cast<std::uint8_t>(c)));
  return out;
}

DerbyView BuildView(const std::string& dataDir) {
  DerbyView view;
  DerbyData d;
  d.DataDir = dataDir;
  if (NameListPresent(d))
    if (const int err = ReadNameList(d); err != 0) view.problem = FileErrorText(err);
  if (!view.problem.empty()) d = DerbyData{};
  d.DataDir = dataDir;

  // Every record once, as the results file reads them.
  std::map<std::pair<int, int>, HeatRecord> saved;
  for (int g = 1; g <= d.GroupCount; ++g)
    for (int h = 1; h <= kHeats; ++h) {
      HeatRecord r;
      int why = 0;
      const RecordState state = ReadHeatRecord(HeatRecordPath(d, g, h), r, why);
      view.incomplete |= state == RecordState::Unreadable;
      if (state != RecordState::Found) continue;
      saved.emplace(std::make_pair(g, h), r);
      view.records.push_back({Utf8(FieldTrimRight(d.GroupName(g))), HeatOf(d, g, h, r)});
      view.lanes.Add(r);
    }

  BracketModel model = BracketModel::FromData(d);
  std::vector<HeatRef> order;  // the heats taken over from the records, as run
  ReplayRecords(model, d, [&](int g, int h) -> std::optional<HeatRecord> {
    const auto it = saved.find({g, h});
    if (it == saved.end()) return std::nullopt;
    order.push_back({g, h});
    return it->second;
  });

  auto pairing = [&](const HeatRef& r) {
    const HeatSlot& s = model.Slot(r.group, r.heat);
    PairingView p;
    p.group = Utf8(FieldTrimRight(d.GroupName(r.group)));
    p.label = Utf8(HeatLabel(d.GroupName(r.group), r.heat));
    p.heat = r.heat;
    p.first = Utf8(FullName(d, r.group, s.Blue));
    p.second = Utf8(FullName(d, r.group, s.Gold));
    return p;
  };
  if (const auto next = model.Next()) {
    view.now = pairing(*next);
    for (const HeatRef& r : model.OnDeck(kOnDeck)) view.next.push_back(pairing(r));
  }
  view.finished = d.GroupCount > 0 && !model.Next();

  for (int g = 1; g <= d.GroupCount; ++g) {
    GroupView gv;
    gv.name = Utf8(FieldTrimRight(d.GroupName(g)));
    const Places places = model.PlacesOf(g);
    auto named = [&](bool known, std::int16_t e) -> std::optional<std::string> {
      if (!known || !model.Present(g, e)) return std::nullopt;
      return Utf8(FullName(d, g, e));
    };
    gv.first = named(places.finalKnown, places.first);
    gv.second = named(places.finalKnown, places.second);
    gv.third = named(places.thirdKnown, places.third);
    gv.finished = places.finalKnown;
    for (int c = 1; c <= CountEntrants(d, g); ++c) {
      EntrantView e;
      e.name = Utf8(FullName(d, g, c));
      e.wins = model.Wins(g, c);
      e.losses = model.Losses(g, c);
      e.out = e.losses >= 3;
      if (places.finalKnown && c == places.first) e.place = 1;
      if (places.finalKnown && c == places.second) e.place = 2;
      if (places.thirdKnown && c == places.third) e.place = 3;
      gv.entrants.push_back(e);
    }
    // Newest first: the replay took them in the order they were raced.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
      if (it->group == g && model.Raced(g, it->heat)) gv.heats.push_back(HeatOf(d, g, it->heat, saved.at({g, it->heat})));
    view.groups.push_back(std::move(gv));
  }
  return view;
}

}  // namespace slop::board

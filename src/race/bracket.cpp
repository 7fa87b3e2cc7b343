// The race driver: the bracket model says which heat comes next, RunHeat runs it, and
// the place pages are shown as the model settles them.
#include "race/bracket.h"

#include <string>

#include "model/bracketmodel.h"
#include "race/heatrunner.h"
#include "race/livereport.h"
#include "ui/panels.h"

namespace slop {

namespace {

// The heat table holds what the model knows of a group: the lanes of every heat that
// is paired and the result of every heat that is settled. Other heats keep what they
// had, as the table always did between races.
void Mirror(Derby& d, const BracketModel& model, int g) {
  for (int h = 1; h <= kHeats; ++h) {
    HeatSlot& slot = d.race.Heat(h, g);
    const HeatSlot& known = model.Slot(g, h);
    if (model.Filled(g, h)) {
      slot.Blue = known.Blue;
      slot.Gold = known.Gold;
    }
    if (model.Decided(g, h)) {
      slot.Winner = known.Winner;
      slot.Loser = known.Loser;
    }
  }
}

void Announce(Derby& d, LiveReport& live, int g, std::int16_t entrant, int place, bool always) {
  const std::string name = FullName(d.data, g, entrant);
  if (name.empty() && !always) return;
  live.Place(g, place, entrant);
  static const char* const kPlaces[] = {"", "  FIRST PLACE", "  SECOND PLACE", "  THIRD PLACE"};
  PlacePage(d.kit, "", name, " WINS", kPlaces[place], "", 31);
}

// The stages up to the place pages, or until the operator ends the race.
void RaceTheBrackets(Derby& d, LiveReport& live) {
  DerbyData& data = d.data;
  ClearScreen(d.kit);
  CountGroups(data);
  BracketModel model = BracketModel::FromData(data);
  for (int g = 1; g <= model.Groups(); ++g) {
    data.CurrentGroup = static_cast<std::int16_t>(g);
    Mirror(d, model, g);
  }
  while (const auto next = model.Next()) {
    const int g = next->group, h = next->heat;
    data.CurrentGroup = static_cast<std::int16_t>(g);
    data.CurrentHeat = static_cast<std::int16_t>(h);
    RunHeat(d);
    if (data.RaceMode == kNoRace) return;
    const Places before = model.PlacesOf(g);
    model.Decide(d.race.Heat(h, g));
    Mirror(d, model, g);
    // A rematch that turns out not to be needed leaves no record behind, as a bye does:
    // one saved before a re-run changed the heat that called for it would still name
    // its winner in the results file.
    if (const int rematch = h == 43 ? 49 : h == 44 ? 50 : 0; rematch != 0 && model.Decided(g, rematch)) {
      data.CurrentHeat = static_cast<std::int16_t>(rematch);
      RemoveHeatRecord(d);
      data.CurrentHeat = static_cast<std::int16_t>(h);
      if (data.RaceMode == kNoRace) return;
    }
    const Places after = model.PlacesOf(g);
    if (after.thirdKnown && !before.thirdKnown) Announce(d, live, g, after.third, 3, false);
    if (after.finalKnown && !before.finalKnown) {
      Announce(d, live, g, after.second, 2, false);
      Announce(d, live, g, after.first, 1, true);
    }
  }
}

}  // namespace

void RunRace(Derby& d) {
  LiveReport live(d.data, d.race.Live);
  live.RaceStart();
  d.race.WinningTimesMs.clear();
  RaceTheBrackets(d, live);
  live.RaceEnded();
}

}  // namespace slop

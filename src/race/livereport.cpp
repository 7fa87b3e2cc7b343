#include "race/livereport.h"

#include "model/heatrecord.h"
#include "platform/cp437.h"

namespace slop {

namespace {

std::string NameOf(const Derby& d, int g, std::int16_t entrant) { return Cp437ToUtf8(FullName(d.data, g, entrant)); }

// The current heat as the file names it.
void TakeHeat(Derby& d, LiveShows shows) {
  LiveState& s = d.race.Live;
  const int g = d.data.CurrentGroup, h = d.data.CurrentHeat;
  s.shows = shows;
  s.group = g;
  s.groupName = Cp437ToUtf8(FieldTrimRight(d.data.GroupName(g)));
  s.heat = h;
  s.label = Cp437ToUtf8(HeatLabel(d.data.GroupName(g), h));
  s.blue.clear();
  s.gold.clear();
  s.first.clear();
  s.second.clear();
  s.rerun = false;
  s.prior.reset();
  s.place = 0;
  s.placed.clear();
  s.note.clear();
}

void Publish(Derby& d) {
  // A failed write only leaves the board a step behind, on the records alone once the
  // file is stale: nothing for the race to act on.
  (void)WriteLiveState(d.data.DataDir, d.race.Live);
}

}  // namespace

void ReportRaceStart(Derby& d) {
  d.race.Live = LiveState{};
  d.race.Live.writer = SelfProcess();
  d.race.Live.shows = LiveShows::Ended;
}

void ReportAtGate(Derby& d, const HeatSlot& slot, bool rerun) {
  TakeHeat(d, LiveShows::Gate);
  LiveState& s = d.race.Live;
  s.blue = NameOf(d, s.group, slot.Blue);
  s.gold = NameOf(d, s.group, slot.Gold);
  s.rerun = rerun;
  Publish(d);
}

void ReportSavedRecord(Derby& d, const HeatSlot& slot) {
  TakeHeat(d, LiveShows::Record);
  LiveState& s = d.race.Live;
  s.first = NameOf(d, s.group, slot.Blue);
  s.second = NameOf(d, s.group, slot.Gold);
  Publish(d);
}

void ReportResult(Derby& d, const HeatSlot& slot, std::int16_t result, const std::string& time,
                  const std::string& speed, bool rerun, const std::string& note) {
  TakeHeat(d, result == kTie ? LiveShows::Tie : LiveShows::Result);
  LiveState& s = d.race.Live;
  s.blue = NameOf(d, s.group, slot.Blue);
  s.gold = NameOf(d, s.group, slot.Gold);
  s.rerun = rerun;
  LiveResult r;
  r.group = s.group;
  r.heat = s.heat;
  r.label = s.label;
  r.lane = result == kBlueWon ? 'B' : result == kGoldWon ? 'G' : 'T';
  if (result == kBlueWon) {
    r.winner = s.blue;
    r.loser = s.gold;
  } else if (result == kGoldWon) {
    r.winner = s.gold;
    r.loser = s.blue;
  }
  r.time = TrimBlanks(time);
  r.speed = TrimBlanks(speed);
  s.last = r;
  // The record as it stands before the operator takes this result: saving it replaces
  // the file, so the board tells a new save from an old record that reads the same.
  if (FileIdentity id; result != kTie && IdentityAt(HeatRecordPath(d.data, s.group, s.heat), id) == 0) s.prior = id;
  s.note = result == kTie ? std::string() : note;
  Publish(d);
}

void ReportPlace(Derby& d, int g, int place, std::int16_t entrant) {
  LiveState& s = d.race.Live;
  s.shows = LiveShows::Place;
  s.group = g;
  s.groupName = Cp437ToUtf8(FieldTrimRight(d.data.GroupName(g)));
  s.heat = 0;
  s.label.clear();
  s.blue.clear();
  s.gold.clear();
  s.first.clear();
  s.second.clear();
  s.rerun = false;
  s.prior.reset();
  s.place = place;
  s.placed = NameOf(d, g, entrant);
  s.note.clear();
  s.announced.emplace_back(g, place);
  Publish(d);
}

void ReportRaceEnded(Derby& d) {
  d.race.Live.shows = LiveShows::Ended;
  Publish(d);
}

}  // namespace slop

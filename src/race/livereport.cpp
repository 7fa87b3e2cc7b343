#include "race/livereport.h"

#include "model/heatrecord.h"
#include "platform/cp437.h"
#include "platform/files/files.h"

namespace slop {

std::string LiveReport::NameOf(int g, std::int16_t entrant) const { return Cp437ToUtf8(FullName(data_, g, entrant)); }

// The current heat as the file names it.
void LiveReport::TakeHeat(LiveShows shows) {
  LiveState& s = state_;
  const int g = data_.CurrentGroup, h = data_.CurrentHeat;
  s.shows = shows;
  s.group = g;
  s.groupName = Cp437ToUtf8(FieldTrimRight(data_.GroupName(g)));
  s.heat = h;
  s.label = Cp437ToUtf8(HeatLabel(data_.GroupName(g), h));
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

void LiveReport::Publish() {
  // A failed write only leaves the board a step behind, on the records alone once the
  // file is stale: nothing for the race to act on.
  (void)WriteLiveState(data_.DataDir, state_);
}

void LiveReport::RaceStart() {
  state_ = LiveState{};
  state_.writer = SelfProcess();
  state_.shows = LiveShows::Ended;
}

void LiveReport::AtGate(const HeatSlot& slot, bool rerun) {
  TakeHeat(LiveShows::Gate);
  LiveState& s = state_;
  s.blue = NameOf(s.group, slot.Blue);
  s.gold = NameOf(s.group, slot.Gold);
  s.rerun = rerun;
  Publish();
}

void LiveReport::SavedRecord(const HeatSlot& slot) {
  TakeHeat(LiveShows::Record);
  LiveState& s = state_;
  s.first = NameOf(s.group, slot.Blue);
  s.second = NameOf(s.group, slot.Gold);
  Publish();
}

void LiveReport::Result(const HeatSlot& slot, std::int16_t result, const HeatTexts& texts, bool rerun) {
  TakeHeat(result == kTie ? LiveShows::Tie : LiveShows::Result);
  LiveState& s = state_;
  s.blue = NameOf(s.group, slot.Blue);
  s.gold = NameOf(s.group, slot.Gold);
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
  r.time = TrimBlanks(texts.time);
  r.speed = TrimBlanks(texts.speed);
  s.last = r;
  // The record as it stands before the operator takes this result: saving it replaces
  // the file, so the board tells a new save from an old record that reads the same.
  if (FileIdentity id; result != kTie && IdentityAt(HeatRecordPath(data_, s.group, s.heat), id) == 0) s.prior = id;
  s.note = result == kTie ? std::string() : texts.unusual;
  Publish();
}

void LiveReport::Place(int g, int place, std::int16_t entrant) {
  LiveState& s = state_;
  s.shows = LiveShows::Place;
  s.group = g;
  s.groupName = Cp437ToUtf8(FieldTrimRight(data_.GroupName(g)));
  s.heat = 0;
  s.label.clear();
  s.blue.clear();
  s.gold.clear();
  s.first.clear();
  s.second.clear();
  s.rerun = false;
  s.prior.reset();
  s.place = place;
  s.placed = NameOf(g, entrant);
  s.note.clear();
  s.announced.emplace_back(g, place);
  Publish();
}

void LiveReport::RaceEnded() {
  state_.shows = LiveShows::Ended;
  Publish();
}

}  // namespace slop

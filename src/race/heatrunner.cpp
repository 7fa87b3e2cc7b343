// One heat of the bracket, from the lane choice to the saved heat record.
#include "race/heatrunner.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "model/bracketmodel.h"
#include "model/heatrecord.h"
#include "model/timetext.h"
#include "platform/cp437.h"
#include "platform/files/datadir.h"
#include "platform/files/files.h"
#include "race/heatscreen.h"
#include "race/livereport.h"
#include "race/racemenus.h"
#include "race/racestatus.h"
#include "race/waitloop.h"
#include "timing/sensors.h"
#include "ui/bigtext.h"
#include "ui/panels.h"
#include "ui/tunes.h"

namespace slop {

namespace {

// A dialog title must leave the box its frame: the dialog centres title + 2 columns.
constexpr std::size_t kMaxTitle = 76;

// The bottom row's notes: half the row each, or this far apart when they share it.
constexpr std::size_t kNoteHalf = 40, kNoteGap = 2;

std::string Fit(const std::string& title) { return title.size() <= kMaxTitle ? title : title.substr(0, kMaxTitle); }

// The manual race's title names the record file; a long data directory is cut at the
// front so that the file name stays readable.
std::string SelectWinnerTitle(const std::string& path) {
  const std::string head = "~Select the winner (", tail = ")";
  std::string shown = Utf8ToCp437(path);
  const std::size_t room = kMaxTitle - head.size() - tail.size();
  if (shown.size() > room) shown = "..." + shown.substr(shown.size() - (room - 3));
  return head + shown + tail;
}

class HeatRunner {
 public:
  explicit HeatRunner(Derby& d)
      : d_(d),
        k_(d.kit),
        data_(d.data),
        group_(d.data.CurrentGroup),
        heat_(d.data.CurrentHeat),
        slot_(d.race.Heat(d.data.CurrentHeat, d.data.CurrentGroup)),
        balance_(d.race.LaneBalance[static_cast<std::size_t>(d.data.CurrentGroup)]),
        path_(HeatRecordPath(d.data, d.data.CurrentGroup, d.data.CurrentHeat)),
        live_(d.data, d.race.Live) {}

  // What a bye clears away: a record file, readable or not.
  void RemoveRecord() {
    int error = 0;
    if (ReadHeatRecord(path_, saved_, error) != RecordState::Missing) RemoveStaleRecord();
  }

  void Run() {
    TakeNames();
    int error = 0;
    const RecordState state = ReadHeatRecord(path_, saved_, error);
    // An unreadable file is not offered, but it is still a stale record to clear away.
    const bool existed = state != RecordState::Missing;
    if (SettleBye(slot_, !blue_.empty(), !gold_.empty())) {
      if (existed) RemoveStaleRecord();
      return;
    }
    ChooseLanes();
    if (state == RecordState::Found && OffersSavedRecord()) {
      if (!AskAboutSavedRecord()) return;
    }
    RunUntilDecided();
  }

 private:
  void TakeNames() {
    blue_ = FullName(data_, group_, slot_.Blue);
    gold_ = FullName(data_, group_, slot_.Gold);
  }
  void ExchangeLanes() {
    std::swap(slot_.Blue, slot_.Gold);
    TakeNames();
  }
  std::int16_t& Balance(std::int16_t entrant) { return balance_[static_cast<std::size_t>(entrant)]; }

  // The lanes even out the entrants' lane history; otherwise a coin decides, except for
  // the rematches of heats 49 and 50, which keep the lanes the bracket gave them.
  void ChooseLanes() {
    if (Balance(slot_.Gold) < Balance(slot_.Blue)) {
      ExchangeLanes();
    } else if (heat_ <= 48) {
      const double coin = std::nearbyint(d_.rng.Next() * 1000.0);
      if (coin < 500) ExchangeLanes();
    }
  }

  bool OffersSavedRecord() const { return RecordMatchesPairing(saved_, blue_, gold_); }

  // The saved record's winner wins again, and the lanes count as they did.
  void TakeSavedRecord() {
    const bool blueWon = RecordGivesBlue(saved_, blue_);
    slot_.Winner = blueWon ? slot_.Blue : slot_.Gold;
    slot_.Loser = blueWon ? slot_.Gold : slot_.Blue;
    ++Balance(slot_.Winner);
    --Balance(slot_.Loser);
    NoteWinningTime(saved_.Time());
  }

  // Answers false when the heat is settled (the record taken over, or the race ended).
  bool AskAboutSavedRecord() {
    if (d_.useSavedHeats) {
      // Taken as "Use existing heat" takes it: a resume of hundreds of saved heats
      // without a question each.
      TakeSavedRecord();
      RaceStatus(k_, data_, "Saved heat taken: " + saved_.Winner() + " defeated " + saved_.Loser(), attr::Good);
      return false;
    }
    const std::string title = Fit("Previous run: " + saved_.Winner() + " defeated " + saved_.Loser());
    live_.SavedRecord(slot_);
    for (;;) {
      RaceStatus(k_, data_, "An existing heat record was found for this heat!", attr::Error);
      enum class Saved : int { Esc = 0, UseExisting = 1, Rerun = 2, EndRace = 3 };
      switch (AskMenu<Saved>(k_, title, "Use existing heat|Rerun this heat|End Race")) {
        case Saved::UseExisting: TakeSavedRecord(); return false;
        case Saved::Rerun: rerun_ = true; return true;
        case Saved::EndRace: data_.RaceMode = kNoRace; return false;
        default: break;  // cancelled: ask again
      }
    }
  }

  // Asks the operator for the winner of a manual race heat; 0 when the race was left.
  // Nothing is timed: the heat carries no time.
  std::int16_t AskWinner() {
    for (;;) {
      // The buttons in the order of the outcomes: Blue won, Gold won, tie.
      static_assert(kBlueWon == 1 && kGoldWon == 2 && kTie == 3);
      const int answer = MenuDialog(k_, SelectWinnerTitle(path_), AsChoice(blue_) + "|" + AsChoice(gold_) + "|Tie");
      if (answer >= kBlueWon && answer <= kTie) return static_cast<std::int16_t>(answer);
      if (AskMenu<NoYes>(k_, "Do you want to exit this race?", kNoYes) == NoYes::Yes) {
        data_.RaceMode = kNoRace;
        return 0;
      }
      DrawHeatScreen(d_);
    }
  }

  void RunUntilDecided() {
    for (;;) {
      DrawHeatScreen(d_);
      // Written before the wait for the track begins, never inside it.
      live_.AtGate(slot_, rerun_);
      std::int16_t result = 0;
      HeatCount heat;
      while (result == 0) {
        if (data_.RaceMode == kManualRace) {
          heat = {};
          result = AskWinner();
          if (result == 0) return;
        } else {
          heat = TimeRaceHeat(d_, result);
        }
      }
      if (result == kStopped) {
        data_.RaceMode = kNoRace;
        return;
      }
      if (result == kUnread) {
        // The status line says why; the heat is run again once the operator has seen it.
        WaitKey(k_);
        continue;
      }
      // Everything said of the heat, from here to its record; an unusual time is
      // judged against the heats before this one only.
      const HeatTexts texts = MakeHeatTexts(heat, d_.race.WinningTimesMs);
      if (result == kTie) {
        ShowTie(texts);
        ExchangeLanes();
        continue;
      }
      switch (ShowAndConfirm(result, texts)) {
        case Alteration::Rerun: continue;
        case Alteration::EndRace: data_.RaceMode = kNoRace; return;
        case Alteration::ShowResult: SaveResult(texts); return;
      }
    }
  }

  void ShowTie(const HeatTexts& texts) {
    TieBanner(k_);
    // A tie inside the heat's bound may not be one: say so under the banner.
    const std::string& note = texts.uncertain;
    if (!note.empty()) FastPrint(k_, note, 8, 1 + (80 - static_cast<int>(note.size())) / 2, attr::Error);
    live_.Result(slot_, kTie, texts, rerun_);
    RaceStatus(k_, data_, "Tie declared: drivers will re-run on opposite tracks. " + texts.time + " " + texts.speed,
               attr::Working);
    PlayTune(k_, 6);
    WaitKey(k_);
  }

  void ShowWinner(std::int16_t result, const HeatTexts& texts) {
    const std::string half(40, ' ');
    const std::string& speed = texts.speed;
    if (result == kBlueWon) {
      for (int row = 8; row <= 24; ++row) FastPrint(k_, half, row, 41, attr::BlueLane);
      BlueWinsBanner(k_);
      BlueLabel(k_, attr::BlueWinnerLabel);
      CheckeredFlag(k_, 55);
      BigDigits(k_, speed, 15, 44, attr::BlueWinnerSpeed);
      MphLabel(k_, 21, 51, attr::BlueWinnerSpeed);
      NotesOnTheBottomRow(texts, 41, 1, attr::BlueLaneText);
      slot_.Winner = slot_.Blue;
      slot_.Loser = slot_.Gold;
    } else {
      for (int row = 8; row <= 24; ++row) FastPrint(k_, half, row, 1, attr::GoldLane);
      GoldWinsBanner(k_);
      GoldLabel(k_, attr::GoldWinnerLabel);
      CheckeredFlag(k_, 15);
      BigDigits(k_, speed, 15, 4, attr::GoldWinnerSpeed);
      MphLabel(k_, 21, 11, attr::GoldWinnerSpeed);
      NotesOnTheBottomRow(texts, 1, 41, attr::GoldLaneText);
      slot_.Winner = slot_.Gold;
      slot_.Loser = slot_.Blue;
    }
  }

  // The status line is full, so what the operator should know of a heat before it
  // counts goes on the free bottom row: timed less exactly than the screens' precision,
  // a track unwatched long enough to miss a finish, a timer's report that could not be
  // read, a time unusual for the track. One or two short notes take the winner's half
  // (from `winnerCol`) and then the loser's; more, or a longer one, share the row
  // centred, and what does not fit there goes on row 8, the blank row under the WINNER
  // banner.
  void NotesOnTheBottomRow(const HeatTexts& texts, int winnerCol, int loserCol, int attr) {
    std::vector<std::string> notes;
    for (const std::string* note : {&texts.uncertain, &texts.unwatched, &texts.unread, &texts.unusual})
      if (!note->empty()) notes.push_back(*note);
    if (notes.size() <= 2 &&
        std::all_of(notes.begin(), notes.end(), [](const auto& n) { return n.size() <= kNoteHalf; })) {
      int col = winnerCol;
      for (const std::string& note : notes) {
        FastPrint(k_, note, 24, col + (40 - static_cast<int>(note.size())) / 2, attr);
        col = loserCol;
      }
      return;
    }
    // Shared, the warning that asks for a re-run leads.
    notes.clear();
    for (const std::string* note : {&texts.unusual, &texts.unread, &texts.uncertain, &texts.unwatched})
      if (!note->empty()) notes.push_back(*note);
    std::string rows[2];
    for (const std::string& note : notes) {
      std::string& row = rows[0].empty() || rows[0].size() + kNoteGap + note.size() <= kCols ? rows[0] : rows[1];
      if (!row.empty()) row += std::string(kNoteGap, ' ');
      row += note;
    }
    for (int i = 0; i < 2; ++i) {
      if (rows[i].empty()) continue;
      if (rows[i].size() > kCols) rows[i].resize(kCols);
      FastPrint(k_, rows[i], i == 0 ? 24 : 8, 1 + (kCols - static_cast<int>(rows[i].size())) / 2, attr);
    }
  }

  // The winning time of a heat that counts, for telling an unusual one later; a heat
  // with no time (a manual race) adds nothing.
  void NoteWinningTime(const std::string& time) {
    if (const std::int64_t ms = TimeMs(time); ms > 0) d_.race.WinningTimesMs.push_back(ms);
  }

  // Shows the result until the operator accepts it (ShowResult), or asks for a re-run
  // or the end of the race from the alteration menu.
  Alteration ShowAndConfirm(std::int16_t result, const HeatTexts& texts) {
    for (;;) {
      ShowWinner(result, texts);
      live_.Result(slot_, result, texts, rerun_);
      PlayTune(k_, 5);
      RaceStatus(k_, data_, "Press ESC to alter results, any other key to continue.  " + texts.time, attr::Good);
      if (WaitKey(k_) != key::Esc) return Alteration::ShowResult;
      const Alteration a = ResultsAlterationMenu(d_, result);
      if (a != Alteration::ShowResult) return a;
    }
  }

  // Writes the record; when the disk refuses, the operator retries or ends the race,
  // and the lane counters move only once the record is on the disk.
  void SaveResult(const HeatTexts& texts) {
    const std::string &time = texts.time, &speed = texts.speed;
    const HeatRecord record{{FullName(data_, group_, slot_.Blue), FullName(data_, group_, slot_.Gold),
                             FullName(data_, group_, slot_.Winner), FullName(data_, group_, slot_.Loser), time, speed}};
    for (;;) {
      RaceStatus(k_, data_, "Saving heat results. " + time + " " + speed, attr::Loading);
      // Not while another copy may be writing here (the lock was sidestepped).
      if (std::string lost; data_.Lock != nullptr && !data_.Lock->StillHeld(lost)) {
        if (!RetryAfter("Heat results NOT saved: " + lost, "Retry Save")) return;
        continue;
      }
      const int error = SaveHeatRecord(path_, record);
      if (error == 0) break;
      if (!RetryAfter("Heat results NOT saved: " + FileErrorText(error), "Retry Save")) return;
    }
    ++Balance(slot_.Blue);
    --Balance(slot_.Gold);
    NoteWinningTime(time);
  }

  // A bye leaves no record behind: one left from an earlier race would tell a heat that
  // was never run.
  void RemoveStaleRecord() {
    for (;;) {
      const int error = DeleteHeatRecord(path_);
      if (error == 0) return;
      if (!RetryAfter("Old heat record NOT deleted: " + FileErrorText(error), "Retry Delete")) return;
    }
  }

  // Tells the operator what failed and asks to retry or end the race. Answers true for
  // a retry; false once RaceMode is 0.
  bool RetryAfter(const std::string& message, const std::string& retry) {
    for (;;) {
      RaceStatus(k_, data_, message, attr::Error);
      enum class Retry : int { Esc = 0, Retry = 1, EndRace = 2 };
      const Retry answer = AskMenu<Retry>(k_, Fit(message), retry + "|End Race");
      if (answer == Retry::Retry) return true;
      if (answer == Retry::EndRace && ConfirmEndRace(k_)) {
        data_.RaceMode = kNoRace;
        return false;
      }
    }
  }

  Derby& d_;
  Kit& k_;
  DerbyData& data_;
  const int group_, heat_;
  HeatSlot& slot_;
  std::array<std::int16_t, kSlots + 1>& balance_;
  const std::string path_;
  LiveReport live_;
  std::string blue_, gold_;
  HeatRecord saved_;
  bool rerun_ = false;  // the operator chose to race a heat with a saved record again
};

}  // namespace

void RunHeat(Derby& d) { HeatRunner(d).Run(); }

void RemoveHeatRecord(Derby& d) { HeatRunner(d).RemoveRecord(); }

}  // namespace slop

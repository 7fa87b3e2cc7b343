// One heat from the lane choice to the saved record: byes, lanes, reused records, the
// manual winner choice, ties, the alteration menu and a disk that refuses the record.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "model/timetext.h"
#include "race/heatrunner.h"
#include "racekit.h"
#include "ui/bigtext.h"
#include "ui/panels.h"
#include "ui/tunes.h"

namespace slop {
namespace {

// A seed whose first coin flip exchanges the lanes, or keeps them.
std::uint64_t SeedFor(bool exchange) {
  for (std::uint64_t s = 1;; ++s) {
    Random r;
    r.Seed(s);
    if ((std::nearbyint(r.Next() * 1000.0) < 500) == exchange) return s;
  }
}

// Group CUBS: 1 JOE, 2 ANN, 3 BOB, 4 JOE again; slot 5 and up are empty.
struct HeatKit : test::RaceKit {
  explicit HeatKit(int mode = 2) {
    Group(1, "CUBS", {"JOE", "ANN", "BOB", "JOE"});
    d.data.RaceMode = static_cast<std::int16_t>(mode);
    Lanes(9, 1, 2);
    Coin(false);
  }
  void Lanes(int heat, int blue, int gold) {
    d.data.CurrentGroup = 1;
    d.data.CurrentHeat = static_cast<std::int16_t>(heat);
    d.race.Heat(heat, 1) = HeatSlot{static_cast<std::int16_t>(blue), static_cast<std::int16_t>(gold), 0, 0};
  }
  void Coin(bool exchange) { rng.Seed(SeedFor(exchange)); }
  HeatSlot& Slot() { return d.race.Heat(d.data.CurrentHeat, 1); }
  int Balance(int c) const { return d.race.LaneBalance[1][static_cast<std::size_t>(c)]; }
  void SetBalance(int c, int v) { d.race.LaneBalance[1][static_cast<std::size_t>(c)] = static_cast<std::int16_t>(v); }
  std::string Path() const { return RecordPath(1, d.data.CurrentHeat); }
  void SaveOld(const HeatRecord& r) { ASSERT_EQ(SaveHeatRecord(Path(), r), 0); }
};

// Heat 49 of a timed race of group CUBS, 1 JOE and 2 ANN; no coin, so JOE stays on Blue.
struct TimedHeatKit : test::RaceKit {
  TimedHeatKit() {
    Group(1, "CUBS", {"JOE", "ANN"});
    d.data.RaceMode = 1;
    d.data.CurrentGroup = 1;
    d.data.CurrentHeat = 49;
    d.race.Heat(49, 1) = HeatSlot{1, 2, 0, 0};
  }
};

// Manual race answers: the winner dialog's buttons are Blue, Gold, Tie.
void PickBlue(HeatKit& h) { h.Type(key::Enter); }
void PickGold(HeatKit& h) { h.Type({key::Right, key::Enter}); }
void PickTie(HeatKit& h) { h.Type({key::Right, key::Right, key::Enter}); }
void Accept(HeatKit& h) { h.Type('c'); }

const HeatRecord kOtherPairing{{"BOB", "ANN", "BOB", "ANN", " 3.000", "227.2"}};

TEST(RunHeat, ByesAreSettledWithoutRacingAndClearOldRecords) {
  struct Case {
    int blue, gold, winner, loser;
  } cases[] = {{0, 2, 2, 0}, {1, 0, 1, 0}, {0, 0, 0, 0}, {5, 1, 1, 5}, {3, 7, 3, 7}};
  for (const auto& c : cases) {
    HeatKit h;
    h.Lanes(13, c.blue, c.gold);
    h.SaveOld(kOtherPairing);
    RunHeat(h.d);
    EXPECT_EQ(h.Slot().Winner, c.winner) << c.blue << " v " << c.gold;
    EXPECT_EQ(h.Slot().Loser, c.loser);
    EXPECT_FALSE(std::filesystem::exists(h.Path()));
    EXPECT_EQ(h.keys.reads, 0);
    EXPECT_EQ(h.Balance(c.winner), 0);
    EXPECT_EQ(h.d.data.RaceMode, 2);
  }
}

TEST(RunHeat, LanesFollowTheBalanceThenTheCoinButNeverTheCoinInRematches) {
  struct Case {
    int heat, blueBalance, goldBalance;
    bool coin, exchanged;
  } cases[] = {
      {9, 0, 0, true, true},   {9, 0, 0, false, false},  {48, 0, 0, true, true},
      {49, 0, 0, true, false}, {50, 0, 0, true, false},  {9, 0, 1, true, true},
      {9, 0, 1, false, false}, {49, 1, -1, false, true}, {50, 2, 1, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("heat " + std::to_string(c.heat) + " balances " + std::to_string(c.blueBalance) + "/" +
                 std::to_string(c.goldBalance) + (c.coin ? " coin exchanges" : " coin keeps"));
    HeatKit h;
    h.Lanes(c.heat, 1, 2);
    h.SetBalance(1, c.blueBalance);
    h.SetBalance(2, c.goldBalance);
    h.Coin(c.coin);
    PickBlue(h);
    Accept(h);
    RunHeat(h.d);
    const std::string blue = c.exchanged ? "ANN" : "JOE", gold = c.exchanged ? "JOE" : "ANN";
    EXPECT_EQ(ParseHeatRecord(h.Record(1, c.heat)), (HeatRecord{{blue, gold, blue, gold, " .000", "     "}}));
    EXPECT_EQ(h.Slot().Blue, c.exchanged ? 2 : 1);
    // Saving moves the counters of the lanes as raced.
    EXPECT_EQ(h.Balance(c.exchanged ? 2 : 1), (c.exchanged ? c.goldBalance : c.blueBalance) + 1);
    EXPECT_EQ(h.Balance(c.exchanged ? 1 : 2), (c.exchanged ? c.blueBalance : c.goldBalance) - 1);
  }
}

TEST(RunHeat, SavedRecordOfThePairingIsTakenOverWhicheverLanesItWasSavedOn) {
  struct Case {
    HeatRecord saved;
    int winner;
  } cases[] = {
      {{{"JOE", "ANN", "JOE", "ANN", " 2.000", "340.9"}}, 1},
      {{{"ANN", "JOE", "JOE", "ANN", " 2.000", "340.9"}}, 1},
      {{{"JOE", "ANN", "ANN", "JOE", " 2.000", "340.9"}}, 2},
      {{{"ANN", "JOE", "ANN", "JOE", " 2.000", "340.9"}}, 2},
  };
  for (const auto& c : cases) {
    // Asked, or with --use-saved-heats taken without a question (no key to answer).
    for (const bool useSaved : {false, true}) {
      HeatKit h;
      h.d.useSavedHeats = useSaved;
      h.SaveOld(c.saved);
      const std::string before = test::ReadFile(h.Path());
      if (useSaved) {
        RunHeat(h.d);
        EXPECT_EQ(test::StatusText(h.kit.screen),
                  " CUBS____.#09  Saved heat taken: " + c.saved.Winner() + " defeated " + c.saved.Loser());
      } else {
        h.Type(key::Enter);  // "Use existing heat"
        RunHeat(h.d);
        const ScreenModel& asked = h.SeenAt(0);
        EXPECT_EQ(test::StatusText(asked), " CUBS____.#09  An existing heat record was found for this heat!");
        EXPECT_EQ(asked.at(25, 1).attr, 79);
        EXPECT_NE(test::RowText(asked, 10).find("Previous run: " + c.saved.Winner() + " defeated " + c.saved.Loser()),
                  std::string::npos);
      }
      EXPECT_EQ(h.Slot().Winner, c.winner);
      EXPECT_EQ(h.Slot().Loser, 3 - c.winner);
      EXPECT_EQ(h.Balance(c.winner), 1);
      EXPECT_EQ(h.Balance(3 - c.winner), -1);
      EXPECT_EQ(test::ReadFile(h.Path()), before);
      EXPECT_EQ(h.kit.screen.at(5, 5).attr, 7);  // no heat screen was drawn
      EXPECT_EQ(h.KeysLeft(), 0u);
    }
  }
}

TEST(RunHeat, TwinNamesTakeTheSavedWinForTheBlueLane) {
  HeatKit h;
  h.Lanes(9, 1, 4);
  h.SaveOld({{"JOE", "JOE", "JOE", "JOE", " 2.000", "340.9"}});
  h.Type(key::Enter);
  RunHeat(h.d);
  EXPECT_EQ(h.Slot().Winner, h.Slot().Blue);
  EXPECT_EQ(h.Slot().Loser, h.Slot().Gold);
}

TEST(RunHeat, SavedRecordDialogRerunsOrEndsTheRace) {
  const HeatRecord saved{{"JOE", "ANN", "ANN", "JOE", " 2.000", "340.9"}};
  {
    HeatKit h;  // cancelled: asked again; then "Rerun this heat"
    h.SaveOld(saved);
    h.Type({key::Esc, key::Right, key::Enter});
    PickBlue(h);
    Accept(h);
    RunHeat(h.d);
    EXPECT_EQ(test::StatusText(h.SeenAt(1)), " CUBS____.#09  An existing heat record was found for this heat!");
    EXPECT_EQ(ParseHeatRecord(h.Record(1, 9)), (HeatRecord{{"JOE", "ANN", "JOE", "ANN", " .000", "     "}}));
    EXPECT_EQ(h.Balance(1), 1);
    EXPECT_EQ(h.Balance(2), -1);
  }
  {
    HeatKit h;  // "End Race"
    h.SaveOld(saved);
    h.Type({key::Right, key::Right, key::Enter});
    RunHeat(h.d);
    EXPECT_EQ(h.d.data.RaceMode, 0);
    EXPECT_EQ(ParseHeatRecord(h.Record(1, 9)), saved);
    EXPECT_EQ(h.Balance(1), 0);
  }
}

TEST(RunHeat, RecordOfAnotherPairingIsNotOfferedAndIsReplaced) {
  HeatKit h;
  h.SaveOld(kOtherPairing);
  PickGold(h);
  Accept(h);
  RunHeat(h.d);
  EXPECT_EQ(h.Record(1, 9), "JOE\r\nANN\r\nANN\r\nJOE\r\n .000\r\n     \r\n");
  EXPECT_EQ(h.keys.reads, 3);  // the winner's three keys and the acceptance: nothing was offered
}

TEST(RunHeat, ManualRaceAsksTheWinnerAndMayBeLeft) {
  {
    HeatKit h;
    h.Type(key::Esc);    // leave the winner choice...
    h.Type(key::Enter);  // ..."No", do not exit: asked again
    PickGold(h);
    Accept(h);
    RunHeat(h.d);
    const ScreenModel& asked = h.SeenAt(0);
    EXPECT_NE(test::RowText(asked, 25).find("Select the winner (" + h.Path() + ")"), std::string::npos);
    EXPECT_NE(test::RowText(asked, 22).find(" JOE "), std::string::npos);
    EXPECT_NE(test::RowText(asked, 22).find(" ANN "), std::string::npos);
    EXPECT_NE(test::RowText(asked, 22).find(" Tie "), std::string::npos);
    EXPECT_NE(test::RowText(h.SeenAt(1), 10).find("Do you want to exit this race?"), std::string::npos);
    EXPECT_EQ(h.Slot().Winner, 2);
    EXPECT_EQ(ParseHeatRecord(h.Record(1, 9)), (HeatRecord{{"JOE", "ANN", "ANN", "JOE", " .000", "     "}}));
    // The accepted result's prompt.
    const ScreenModel& prompt = h.SeenAt(h.keys.seen.size() - 1);
    EXPECT_EQ(test::StatusText(prompt), " CUBS____.#09  Press ESC to alter results, any other key to continue.   .000");
    EXPECT_EQ(prompt.at(25, 1).attr, 113);
  }
  {
    HeatKit h;
    h.SaveOld(kOtherPairing);
    h.Type({key::Esc, key::Right, key::Enter});  // exit: "Yes"
    RunHeat(h.d);
    EXPECT_EQ(h.d.data.RaceMode, 0);
    EXPECT_EQ(ParseHeatRecord(h.Record(1, 9)), kOtherPairing);
  }
}

TEST(RunHeat, BarInANameDoesNotSplitTheWinnerButtons) {
  HeatKit h;
  h.d.data.NameLine(1, 1, 1) = MakeField("JO|E");
  PickTie(h);  // the third button is still "Tie"
  Accept(h);
  PickBlue(h);
  Accept(h);
  RunHeat(h.d);
  EXPECT_NE(test::RowText(h.SeenAt(0), 22)
                .find(" JO\xB3"
                      "E "),
            std::string::npos);
  EXPECT_EQ(test::StatusText(h.SeenAt(3)).find(" CUBS____.#09  Tie declared"), 0u);
  EXPECT_EQ(ParseHeatRecord(h.Record(1, 9)).Winner(), "ANN");  // the re-run put ANN on Blue
}

TEST(RunHeat, GroupNameCannotPlaceTheRecordOutsideTheDataDirectory) {
  HeatKit h;
  h.d.data.GroupName(1) = MakeField("../../x");
  PickBlue(h);
  Accept(h);
  RunHeat(h.d);
  EXPECT_EQ(h.Path(), h.d.data.DataDir + "/..%2F..%2Fx_.#09");
  EXPECT_EQ(ParseHeatRecord(test::ReadFile(h.Path())).Winner(), "JOE");
  std::vector<std::string> outside;
  for (const auto& e : std::filesystem::recursive_directory_iterator(h.dir.path()))
    if (e.is_regular_file() && e.path().parent_path() != h.d.data.DataDir) outside.push_back(e.path());
  EXPECT_TRUE(outside.empty()) << outside.front();
}

TEST(RunHeat, TieIsRerunOnExchangedLanesAndOnlyTheRerunCounts) {
  HeatKit h;
  PickTie(h);
  Accept(h);    // the tie's key
  PickBlue(h);  // the re-run: ANN is on Blue now
  Accept(h);
  RunHeat(h.d);
  const ScreenModel& tie = h.SeenAt(3);
  EXPECT_EQ(test::StatusText(tie), " CUBS____.#09  Tie declared: drivers will re-run on opposite tracks.  .000");
  EXPECT_EQ(tie.at(25, 1).attr, 116);
  EXPECT_EQ(h.Slot().Blue, 2);
  EXPECT_EQ(h.Slot().Winner, 2);
  EXPECT_EQ(ParseHeatRecord(h.Record(1, 9)), (HeatRecord{{"ANN", "JOE", "ANN", "JOE", " .000", "     "}}));
  EXPECT_EQ(h.Balance(2), 1);
  EXPECT_EQ(h.Balance(1), -1);
  // The tie sounds tune 6, the accepted result tune 5.
  test::TestKit ref;
  PlayTune(ref.kit, 6);
  PlayTune(ref.kit, 5);
  EXPECT_EQ(h.speaker.tunes, 2);
  ASSERT_EQ(h.speaker.played.size(), ref.speaker.played.size());
  for (std::size_t i = 0; i < ref.speaker.played.size(); ++i) {
    EXPECT_EQ(h.speaker.played[i].hz, ref.speaker.played[i].hz);
    EXPECT_EQ(h.speaker.played[i].ms, ref.speaker.played[i].ms);
  }
}

// The alteration menu's buttons: Continue, Re-run heat, Switch results, End Race.
void Alter(HeatKit& h, int button) {
  h.Type(key::Esc);
  for (int i = 1; i < button; ++i) h.Type(key::Right);
  h.Type(key::Enter);
}

TEST(RunHeat, SwitchResultsTwiceGivesTheFirstWinnerBack) {
  HeatKit h;
  PickBlue(h);
  Alter(h, 3);
  Alter(h, 3);
  Accept(h);
  RunHeat(h.d);
  // Prompts at the waits 1 (Blue won), 5 (Gold won) and 9 (Blue again).
  const ScreenModel& first = h.SeenAt(1);
  const ScreenModel& switched = h.SeenAt(5);
  const ScreenModel& back = h.SeenAt(9);
  EXPECT_EQ(first.at(24, 80).attr, 16);
  EXPECT_EQ(first.at(24, 1).attr, 16);
  EXPECT_EQ(switched.at(24, 80).attr, 96);
  EXPECT_EQ(switched.at(24, 1).attr, 96);
  EXPECT_EQ(back.cells, first.cells);
  EXPECT_EQ(h.Slot().Winner, 1);
  EXPECT_EQ(ParseHeatRecord(h.Record(1, 9)), (HeatRecord{{"JOE", "ANN", "JOE", "ANN", " .000", "     "}}));
  EXPECT_EQ(h.Balance(1), 1);
  EXPECT_EQ(h.KeysLeft(), 0u);
}

TEST(RunHeat, AlterationMenuContinuesRerunsOrEndsTheRace) {
  {
    HeatKit h;  // "Continue", then Esc in the menu, then "End Race" answered "No"
    PickGold(h);
    Alter(h, 1);
    h.Type(key::Esc);
    h.Type(key::Esc);
    Alter(h, 4);
    h.Type(key::Enter);  // "No"
    Accept(h);
    RunHeat(h.d);
    const ScreenModel& shown = h.SeenAt(2);
    for (std::size_t wait : {4u, 6u, 12u}) EXPECT_EQ(h.SeenAt(wait).cells, shown.cells) << wait;
    EXPECT_EQ(h.Slot().Winner, 2);
    EXPECT_EQ(ParseHeatRecord(h.Record(1, 9)).Winner(), "ANN");
  }
  {
    HeatKit h;  // "Re-run heat": asked again, same lanes, nothing saved in between
    PickBlue(h);
    Alter(h, 2);
    PickGold(h);
    Accept(h);
    RunHeat(h.d);
    EXPECT_EQ(ParseHeatRecord(h.Record(1, 9)), (HeatRecord{{"JOE", "ANN", "ANN", "JOE", " .000", "     "}}));
    EXPECT_EQ(h.Balance(1), 1);
    EXPECT_EQ(h.Balance(2), -1);
  }
  {
    HeatKit h;  // "End Race", "Yes": the old record stays as it was
    h.SaveOld(kOtherPairing);
    PickBlue(h);
    Alter(h, 4);
    h.Type({key::Right, key::Enter});
    RunHeat(h.d);
    EXPECT_EQ(h.d.data.RaceMode, 0);
    EXPECT_EQ(ParseHeatRecord(h.Record(1, 9)), kOtherPairing);
    EXPECT_EQ(h.Balance(1), 0);
    EXPECT_EQ(h.Balance(2), 0);
  }
}

TEST(RunHeat, RefusedRecordIsReportedAndCanBeRetried) {
  {
    HeatKit h;
    std::filesystem::create_directory(h.Path());  // the disk will not take the record
    PickBlue(h);
    Accept(h);
    h.keys.beforeRead = [&](int n) {
      if (n == 3) std::filesystem::remove(h.Path());  // the operator makes room
    };
    h.Type(key::Enter);  // "Retry Save"
    RunHeat(h.d);
    const ScreenModel& told = h.SeenAt(2);
    EXPECT_EQ(test::StatusText(told), " CUBS____.#09  Heat results NOT saved: Is a directory");
    EXPECT_EQ(told.at(25, 1).attr, 79);
    EXPECT_NE(test::RowText(told, 10).find("Heat results NOT saved: Is a directory"), std::string::npos);
    EXPECT_EQ(ParseHeatRecord(h.Record(1, 9)), (HeatRecord{{"JOE", "ANN", "JOE", "ANN", " .000", "     "}}));
    EXPECT_EQ(h.Balance(1), 1);
    EXPECT_EQ(h.Balance(2), -1);
    EXPECT_EQ(h.d.data.RaceMode, 2);
  }
  {
    HeatKit h;  // still refused: the operator ends the race, after a "No" and a retry
    std::filesystem::create_directory(h.Path());
    PickBlue(h);
    Accept(h);
    h.Type({key::Right, key::Enter, key::Enter});              // "End Race", "No"
    h.Type(key::Enter);                                        // "Retry Save"
    h.Type({key::Right, key::Enter, key::Right, key::Enter});  // "End Race", "Yes"
    RunHeat(h.d);
    EXPECT_EQ(h.d.data.RaceMode, 0);
    EXPECT_TRUE(std::filesystem::is_directory(h.Path()));
    EXPECT_EQ(h.Balance(1), 0);
    EXPECT_EQ(h.Balance(2), 0);
    EXPECT_EQ(h.KeysLeft(), 0u);
  }
}

TEST(RunHeat, WinnerDisplaysOfATimedHeat) {
  struct Case {
    int outcome;
    std::function<void(Kit&)> panels;
    int otherRow, otherCol, otherAttr;  // a cell of the loser's half, recoloured
  } cases[] = {
      {1,
       [](Kit& k) {
         BlockText(k, "WINNER", 2, 45, 31);
         BlueLabel(k, 159);
         CheckeredFlag(k, 55);
         BigDigits(k, "290.7", 15, 44, 26);
         MphLabel(k, 21, 51, 26);
       },
       24, 80, 16},
      {2,
       [](Kit& k) {
         BlockText(k, "WINNER", 2, 5, 111);
         GoldLabel(k, 239);
         CheckeredFlag(k, 15);
         BigDigits(k, "290.7", 15, 4, 106);
         MphLabel(k, 21, 11, 106);
       },
       24, 1, 96},
  };
  for (const auto& c : cases) {
    TimedHeatKit r;
    r.track.decide = [&c] { return c.outcome; };
    r.Type('c');
    RunHeat(r.d);
    const ScreenModel& shown = r.SeenAt(0);
    EXPECT_TRUE(test::Shows(shown, c.panels)) << c.outcome;
    EXPECT_EQ(shown.at(c.otherRow, c.otherCol).attr, c.otherAttr);
    EXPECT_EQ(test::StatusText(shown), " CUBS____.#49  Press ESC to alter results, any other key to continue.   2.345");
    const std::string winner = c.outcome == 1 ? "JOE" : "ANN", loser = c.outcome == 1 ? "ANN" : "JOE";
    EXPECT_EQ(ParseHeatRecord(r.Record(1, 49)), (HeatRecord{{"JOE", "ANN", winner, loser, " 2.345", "290.7"}}));
    EXPECT_EQ(test::StatusText(r.kit.screen), " CUBS____.#49  Saving heat results.  2.345 290.7");
    EXPECT_EQ(r.kit.screen.at(25, 1).attr, 120);
  }
}

}  // namespace
}  // namespace slop

namespace slop {
namespace {

// A heat the track timed within +-3.2 ms: the note on row 24 of the winner's panel, or
// under the TIE! banner; an exact heat shows neither. The status lines stay as they are.
TEST(RunHeat, AHeatTimedLessExactlyThanHalfAMillisecondSaysSo) {
  const struct {
    int outcome;
    std::int64_t bound;
    int row, col, attr;
    const char* note;
  } cases[] = {
      {1, 3'200'000, 24, 48, 31,
       "Timing uncertain: \xF1"
       "3.2 ms"},
      {2, 3'200'000, 24, 8, 111,
       "Timing uncertain: \xF1"
       "3.2 ms"},
      {3, 3'200'000, 8, 21, 79,
       "Too close to call within \xF1"
       "3.2 ms: re-run"},
      {1, 500'000, 0, 0, 0, ""},
      {3, 500'000, 0, 0, 0, ""},
  };
  for (const auto& c : cases) {
    TimedHeatKit r;
    r.track.boundNs = c.bound;
    int heats = 0;
    r.track.decide = [&] { return ++heats == 1 ? c.outcome : 1; };
    r.Type('c');                      // the first result's key
    if (c.outcome == 3) r.Type('c');  // and the re-run's
    RunHeat(r.d);
    const ScreenModel& shown = r.SeenAt(0);
    for (int row : {8, 24}) {
      const std::string text = test::RowText(shown, row);
      const bool here = *c.note && row == c.row;
      EXPECT_EQ(text.find(here ? c.note : "\xF1") != std::string::npos, here) << c.outcome << " row " << row;
    }
    if (*c.note) {
      EXPECT_EQ(test::RowText(shown, c.row).find(c.note), static_cast<std::size_t>(c.col - 1));
      EXPECT_EQ(shown.at(c.row, c.col).attr, c.attr);
    }
    const std::string status = test::StatusText(shown);
    EXPECT_EQ(status.find("\xF1"), std::string::npos) << status;
  }
}

// A polled heat whose reads were 2.345 s apart (the whole heat in one read) may have
// missed a finish: the note stands in the winner's half of row 24, or in the loser's
// when the uncertainty note is there already; a track that holds its finishes has none.
TEST(RunHeat, AHeatWhoseTrackWentUnwatchedTooLongSaysSo) {
  const std::string unwatched = "Unwatched 2345.0 ms: re-run";
  const std::string uncertain =
      "Timing uncertain: \xF1"
      "3.2 ms";
  const struct {
    int outcome;
    bool polled;
    std::int64_t bound;
    int unwatchedCol, uncertainCol, attr;  // 0: not shown
  } cases[] = {
      {1, true, 0, 47, 0, 31},          {2, true, 0, 7, 0, 111}, {1, true, 3'200'000, 7, 48, 31},
      {2, true, 3'200'000, 47, 8, 111}, {1, false, 0, 0, 0, 31},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.outcome) + (c.polled ? " polled" : " held") + " " + std::to_string(c.bound));
    TimedHeatKit r;
    r.track.polled = c.polled;
    r.track.boundNs = c.bound;
    r.track.decide = [&c] { return c.outcome; };
    r.Type('c');
    RunHeat(r.d);
    const ScreenModel& shown = r.SeenAt(0);
    const std::string row = test::RowText(shown, 24);
    const std::size_t at = row.find(unwatched);
    EXPECT_EQ(at == std::string::npos ? 0 : static_cast<int>(at) + 1, c.unwatchedCol) << row;
    const std::size_t u = row.find(uncertain);
    EXPECT_EQ(u == std::string::npos ? 0 : static_cast<int>(u) + 1, c.uncertainCol) << row;
    if (c.unwatchedCol > 0) {
      EXPECT_EQ(shown.at(24, c.unwatchedCol).attr, c.attr);
    }
    // The status line and the record stay as they are.
    EXPECT_EQ(test::StatusText(shown), " CUBS____.#49  Press ESC to alter results, any other key to continue.   2.345");
  }
}

// What a timer could not read, and a time unusual for the track, stand on the bottom
// row: a short note in the winner's half, the long unusual-time note centred, and a
// note that no longer fits beside it on row 8 under the WINNER banner.
TEST(RunHeat, UnreadLanesAndUnusualTimesAreNotedOnTheBottomRow) {
  auto trimmed = [](std::string t) {
    t.erase(0, t.find_first_not_of(' '));
    t.erase(t.find_last_not_of(' ') + 1);
    return t;
  };
  const std::string unusual = "Unusual time: check the track, Esc to re-run";
  const struct {
    int outcome;
    bool blueUnread, goldUnread;
    std::int64_t ns;
    std::vector<std::int64_t> earlierMs;
    std::string row24, row8;  // "": blank
    int col24, attr;
  } cases[] = {
      {1, false, true, 2'345'000'000, {}, "Gold time could not be read: re-run", "", 43, 31},
      {2, true, false, 2'345'000'000, {}, "Blue time could not be read: re-run", "", 3, 111},
      {1, false, false, 299'000'000, {}, unusual, "", 19, 31},
      {2, false, false, 300'000'000, {}, "", "", 0, 0},
      {1, false, true, 100'000'000, {}, unusual, "Gold time could not be read: re-run", 19, 31},
      // Against the median of ten or more earlier heats (2.000 s here).
      {2, false, false, 4'001'000'000, std::vector<std::int64_t>(10, 2000), unusual, "", 19, 111},
      {2, false, false, 4'000'000'000, std::vector<std::int64_t>(10, 2000), "", "", 0, 0},
      {1, false, false, 999'000'000, {1000, 2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000, 9000}, unusual, "", 19, 31},
      {1, false, false, 1'000'000'000, {1000, 1000, 1000, 1000, 1000, 3000, 3000, 3000, 3000, 3000}, "", "", 0, 0},
      {1, false, false, 999'000'000, {1000, 1000, 1000, 1000, 1000, 3000, 3000, 3000, 3000, 3000}, unusual, "", 19, 31},
      {1, false, false, 9'000'000'000, std::vector<std::int64_t>(9, 2000), "", "", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.outcome) + " " + std::to_string(c.ns) + " after " +
                 std::to_string(c.earlierMs.size()) + " heats");
    TimedHeatKit r;
    r.track.heatNs = c.ns;
    r.track.blueUnread = c.blueUnread;
    r.track.goldUnread = c.goldUnread;
    r.track.decide = [&c] { return c.outcome; };
    r.d.race.WinningTimesMs = c.earlierMs;
    r.Type('c');
    RunHeat(r.d);
    const ScreenModel& shown = r.SeenAt(0);
    EXPECT_EQ(trimmed(test::RowText(shown, 24)), c.row24);
    EXPECT_EQ(trimmed(test::RowText(shown, 8)), c.row8);
    if (!c.row24.empty()) {
      EXPECT_EQ(test::RowText(shown, 24).find(c.row24), static_cast<std::size_t>(c.col24 - 1));
      EXPECT_EQ(shown.at(24, c.col24).attr, c.attr);
    }
    // The record keeps the time as timed, and the heat counts among the usual ones.
    const std::string time = MakeHeatTexts({1, 1, c.ns, 0}).time;
    EXPECT_EQ(ParseHeatRecord(r.Record(1, 49)).Time(), time);
    ASSERT_EQ(r.d.race.WinningTimesMs.size(), c.earlierMs.size() + 1);
    EXPECT_EQ(r.d.race.WinningTimesMs.back(), TimeMs(time));
  }
}

// A timer's heat with no time that could be read has no result: the status line says
// so, and after a key the heat is run again.
TEST(RunHeat, AHeatWithNoReadableTimeIsRunAgainAfterItsMessage) {
  TimedHeatKit r;
  r.track.pending = {sensor::Ready, sensor::Started};
  r.track.pending.insert(r.track.pending.end(), 5000, sensor::Started);
  r.track.unreadHeats = 1;
  r.track.decide = [] { return kGoldWon; };
  r.Type({' ', 'c'});
  RunHeat(r.d);
  EXPECT_EQ(test::StatusText(r.SeenAt(0)),
            " CUBS____.#49  No time from the timer could be read: the heat is run again.");
  EXPECT_EQ(r.track.heats, 1);
  EXPECT_EQ(r.track.stopped, 0);
  EXPECT_EQ(ParseHeatRecord(r.Record(1, 49)), (HeatRecord{{"JOE", "ANN", "ANN", "JOE", " 2.345", "290.7"}}));
  EXPECT_EQ(r.KeysLeft(), 0u);
}

// A heat stopped while it runs leaves nothing saved; continuing runs it again and
// only that run is saved.
TEST(RunHeat, AHeatStoppedWhileRunningIsRunAgainAndOnlyTheRerunIsSaved) {
  TimedHeatKit r;
  r.track.pending = {sensor::Ready, sensor::Started};
  r.track.pending.insert(r.track.pending.end(), 5000, sensor::Started);
  r.keys.onPoll = [&r](int p) {
    if (p == 3) r.keys.ahead.push_back(key::Esc);  // inside the first heat's count
  };
  bool recordDuringMenu = true;
  r.keys.beforeRead = [&](int n) {
    if (n == 1) recordDuringMenu = std::filesystem::exists(r.RecordPath(1, 49));
  };
  r.track.decide = [] { return 2; };
  r.Type(key::Enter);  // "Continue Race"
  r.Type('c');         // the re-run's result stands
  RunHeat(r.d);
  EXPECT_FALSE(recordDuringMenu);
  EXPECT_EQ(r.track.stopped, 1);
  EXPECT_EQ(r.track.heats, 1);
  EXPECT_EQ(ParseHeatRecord(r.Record(1, 49)), (HeatRecord{{"JOE", "ANN", "ANN", "JOE", " 2.345", "290.7"}}));
  EXPECT_EQ(r.d.data.RaceMode, 1);
}

}  // namespace
}  // namespace slop

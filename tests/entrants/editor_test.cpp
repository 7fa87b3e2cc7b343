// The name list editor driven by scripted keys: screens, tables and the file it leaves.
#include "entrants/editor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>

#include "entrants/listfile.h"
#include "entrants/namefile.h"
#include "support/fakes.h"
#include "support/filesizelimit.h"

namespace slop {
namespace {

using test::NameLineNo;
using test::RowText;

// Scripted keys with a look at the program before each key is read.
class HookedKeys final : public KeyInput {
 public:
  test::ScriptedKeys script;
  std::function<void(int)> before;  // gets the 0-based number of the read
  bool KeyReady() override { return script.KeyReady(); }
  KeyCode ReadKey() override {
    if (before) before(n_);
    ++n_;
    return script.ReadKey();
  }
  void Flush() override { script.Flush(); }

 private:
  int n_ = 0;
};

bool Shows(const ScreenModel& s, const std::string& text) {
  for (int r = 1; r <= kRows; ++r)
    if (RowText(s, r).find(text) != std::string::npos) return true;
  return false;
}

// The cell painted as the blinking cursor, or {0, 0}.
std::pair<int, int> CursorCell(const ScreenModel& s) {
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c)
      if (s.at(r, c).attr == 207) return {r, c};
  return {0, 0};
}

bool IsPrompt(const ScreenModel& s) {
  return RowText(s, 8, 10, 44) == "Enter a unique name for this group:" &&
         RowText(s, 25, 1, 36) == " Enter a unique name for this group.";
}

std::string Line(const DerbyData& d, int g, int c, int l) { return FieldText(d.NameLine(g, c, l)); }

// One editor on doubles, over a fresh data directory.
struct EditorRig {
  test::TempDir dir;
  HookedKeys keys;
  doubles::NullDisplay display;
  doubles::HandClock clock;
  doubles::RecordingSpeaker speaker;
  Kit kit{display, keys, clock, speaker};
  DerbyData d;

  EditorRig() {
    keys.script.watch = &kit.screen;
    d.DataDir = dir.path();
  }
  void Type(std::initializer_list<KeyCode> codes) { keys.script.Type(codes); }
  void Type(const std::string& text) { keys.script.TypeText(text); }
  const ScreenModel& Seen(std::size_t n) const { return keys.script.seen.at(n); }
  std::size_t Reads() const { return keys.script.seen.size(); }
  void Name(int g, const std::string& name) { d.GroupName(g) = MakeField(name); }
  std::vector<std::string> FileLines() const { return test::SplitCrLf(test::ReadFile(NameListPath(d))); }
};

struct EditorTest : ::testing::Test, EditorRig {};

TEST_F(EditorTest, EmptyListsOpenOnThePromptAndLeavingWritesTheFile) {
  Type("cubs");  // lower case, stored upper case
  Type({key::Enter});
  Type("ann");
  Type({key::Tab});
  Type("smith");
  Type({key::Enter});
  Type("bo");
  Type({key::Enter});
  Type("lee");
  Type({key::Esc});
  EditNameLists(kit, d);

  const ScreenModel& prompt = Seen(0);
  EXPECT_TRUE(IsPrompt(prompt)) << RowText(prompt, 8);
  EXPECT_EQ(prompt.at(25, 2).attr, 112);
  EXPECT_EQ(RowText(prompt, 11, 10, 17), "        ");  // group 1's slot, being edited
  EXPECT_EQ(prompt.at(11, 10).attr, 79);
  EXPECT_EQ(prompt.at(7, 7).ch, 0xDA);
  EXPECT_EQ(prompt.at(6, 5).attr, 127);
  EXPECT_EQ(prompt.at(17, 74).attr, 112);
  EXPECT_EQ(RowText(prompt, 1, 44, 60), std::string(17, ' '));  // no header without groups

  const ScreenModel& grid = Seen(5);
  EXPECT_EQ(RowText(grid, 1, 44, 56), "Group: 1 of 1");
  EXPECT_EQ(RowText(grid, 3, 44, 79), "Ctrl-N=Next group    Ctrl-D=Delete  ");
  EXPECT_EQ(RowText(grid, 4, 44, 79), "Ctrl-P=Prev group    Tab=Next line  ");
  EXPECT_EQ(RowText(grid, 5, 44, 79), "Ctrl-G=Group name    Enter=Next name");
  EXPECT_EQ(grid.at(5, 44).attr, 112);
  EXPECT_EQ(grid.at(1, 3).ch, 220);  // C in block letters
  EXPECT_EQ(grid.at(1, 3).attr, 113);
  EXPECT_EQ(RowText(grid, 25), " Enter names as they should appear on the screen. Press Esc when finished.      ");
  EXPECT_EQ(CursorCell(grid), std::make_pair(7, 2));

  EXPECT_EQ(FieldText(d.GroupName(1)), "CUBS    ");
  const auto lines = FileLines();
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(test::kListFileLines));
  EXPECT_EQ(lines[4], "CUBS");
  EXPECT_EQ(lines[NameLineNo(1, 1, 1) - 1], "  ANN");
  EXPECT_EQ(lines[NameLineNo(1, 1, 2) - 1], " SMITH");
  EXPECT_EQ(lines[NameLineNo(1, 2, 1) - 1], "   BO");
  EXPECT_EQ(lines[NameLineNo(1, 3, 1) - 1], "  LEE");
  int nonEmpty = 0;
  for (std::size_t i = 4; i < lines.size(); ++i) nonEmpty += !lines[i].empty();
  EXPECT_EQ(nonEmpty, 5);
  EXPECT_FALSE(kit.onTerminate);
}

TEST_F(EditorTest, GridCellsLabelsAndNames) {
  Name(1, "WOLF");
  d.NameLine(1, 10, 2) = MakeField("  MID   ");
  Type({key::Esc});
  EditNameLists(kit, d);
  const ScreenModel& s = Seen(0);
  // Entry 1: frame rows 6..10, columns 1..10; label over the top edge.
  EXPECT_EQ(RowText(s, 6, 1, 10), "\xDA 1 \xC4\xC4\xC4\xC4\xC4\xBF");
  EXPECT_EQ(s.at(6, 1).attr, 112);
  EXPECT_EQ(s.at(6, 10).attr, 127);
  EXPECT_EQ(s.at(6, 2).attr, 113);
  EXPECT_EQ(RowText(s, 10, 1, 10), "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9");
  EXPECT_EQ(s.at(10, 2).attr, 127);
  EXPECT_EQ(s.at(8, 1).attr, 112);
  EXPECT_EQ(s.at(8, 10).attr, 127);
  // Entry 10: second cell row, second cell column; a two-digit label covers four columns.
  EXPECT_EQ(RowText(s, 11, 11, 20), "\xDA 10 \xC4\xC4\xC4\xC4\xBF");
  EXPECT_EQ(s.at(11, 15).attr, 113);
  EXPECT_EQ(s.at(11, 16).attr, 112);
  EXPECT_EQ(RowText(s, 13, 12, 19), "  MID   ");
  EXPECT_EQ(s.at(13, 12).attr, 116);
  // Entry 32: the last cell, its top edge on row 21.
  EXPECT_EQ(RowText(s, 21, 71, 80), "\xDA 32 \xC4\xC4\xC4\xC4\xBF");
  EXPECT_EQ(RowText(s, 24, 71, 80), "\xB3        \xB3");
}

TEST_F(EditorTest, DuplicateAndBlankNamesBringThePromptBack) {
  Name(1, "A");
  Name(2, "B");
  d.EditGroup = 2;
  Type({key::Ctrl('G')});
  Type({'a', key::Enter, key::Enter});  // A is group 1's name: told so, then OK
  Type({key::AltC, key::Enter});        // only blanks
  Type({' ', ' ', 'c', key::Esc});      // leading blanks are dropped; any ending key accepts
  Type({key::Esc});
  EditNameLists(kit, d);
  // Reads: Ctrl-G in the grid, 'a' Enter, OK, Alt+C Enter, blank blank 'c' Esc, Esc.
  ASSERT_EQ(Reads(), 11u);
  EXPECT_TRUE(Shows(Seen(3), "Group 1 (A) has heat files of the same name. Choose another."));
  // The list on the prompt shows every group's name as stored.
  EXPECT_TRUE(IsPrompt(Seen(1)));
  EXPECT_EQ(RowText(Seen(1), 11, 10, 17), "A       ");
  EXPECT_EQ(RowText(Seen(1), 12, 10, 17), "B       ");
  // The duplicate came back, then the blank name.
  for (std::size_t i : {4u, 6u}) {
    EXPECT_TRUE(IsPrompt(Seen(i))) << i;
    EXPECT_EQ(Seen(i).cursorCol, 10) << i;  // a fresh field
    EXPECT_EQ(Seen(i).at(12, 10).attr, 79) << i;
  }
  EXPECT_EQ(RowText(Seen(4), 12, 10, 17), "A       ");
  EXPECT_EQ(RowText(Seen(6), 12, 10, 17), "        ");
  EXPECT_EQ(FieldText(d.GroupName(2)), "C       ");
  EXPECT_EQ(RowText(Seen(10), 1, 44, 56), "Group: 2 of 2");
}

// A hand-edited "A_B" and a typed "A B" would save their heats in the same files: the
// name is refused with the other group named, for a renamed group and a new one alike.
TEST_F(EditorTest, ANameWhoseHeatFilesAnotherGroupHasIsRefused) {
  struct Case {
    const char* how;
    std::initializer_list<KeyCode> toThePrompt;
  } cases[] = {{"Ctrl-G on group 2", {key::Ctrl('G')}}, {"a new group 3", {key::Ctrl('N')}}};
  // As a hand-edited list brings them: a blank shown as "_", and lower case, which a
  // stick that ignores case files under the same name as the upper case typed here.
  struct Clash {
    const char* existing;
    std::initializer_list<KeyCode> typed;
  } clashes[] = {{"A_B", {'a', ' ', 'b'}}, {"Cubs", {'c', 'u', 'b', 's'}}};
  for (const Clash& clash : clashes)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.how) + ", " + clash.existing);
      EditorRig r;
      r.Name(1, clash.existing);
      r.Name(2, "TWO");
      r.d.EditGroup = 2;
      r.Type(c.toThePrompt);
      r.Type(clash.typed);
      r.Type({key::Enter});
      r.Type({key::Enter});  // OK
      r.Type({'a', '-', 'b', 'c', key::Enter});
      r.Type({key::Esc});
      EditNameLists(r.kit, r.d);
      const std::size_t reads = c.toThePrompt.size() + clash.typed.size() + 8;
      ASSERT_EQ(r.Reads(), reads);
      EXPECT_TRUE(Shows(r.Seen(reads - 7), "Group 1 (" + std::string(clash.existing) +
                                               ") has heat files of the same name. Choose another."));
      EXPECT_TRUE(IsPrompt(r.Seen(reads - 6)));  // and the prompt comes back
      EXPECT_FALSE(IsPrompt(r.Seen(reads - 1)));
      const int g = c.toThePrompt.begin()[0] == key::Ctrl('G') ? 2 : 3;
      EXPECT_EQ(FieldTrimRight(r.d.GroupName(g)), "A-BC");
      EXPECT_EQ(FieldTrimRight(r.d.GroupName(1)), clash.existing);
    }
}

TEST_F(EditorTest, BadCharactersInAGroupNameGiveOneMessageEach) {
  struct Case {
    const char* typed;
    std::vector<std::string> messages;
    const char* stored;  // "" when the prompt has to come back
  };
  const std::vector<Case> cases = {
      {"a.b", {"(.) is not allowed as a character in a group name."}, "A B"},
      {"x/y!",
       {"(/) is not allowed as a character in a group name.", "(!) is not allowed as a character in a group name."},
       "X Y"},
      {"..",
       {"(.) is not allowed as a character in a group name.", "(.) is not allowed as a character in a group name."},
       ""},
      {"#k-9", {"(#) is not allowed as a character in a group name."}, "K-9"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.typed);
    EditorRig t;  // a fresh editor for each case
    t.Type(tc.typed);
    t.Type({key::Enter});
    for (std::size_t i = 0; i < tc.messages.size(); ++i) t.Type({key::Enter});
    if (*tc.stored == '\0') t.Type({'z', key::Enter});
    t.Type({key::Esc});
    EditNameLists(t.kit, t.d);
    const std::size_t first = std::string(tc.typed).size() + 1;
    for (std::size_t i = 0; i < tc.messages.size(); ++i) {
      EXPECT_TRUE(Shows(t.Seen(first + i), tc.messages[i])) << i;
      EXPECT_TRUE(Shows(t.Seen(first + i), "\xBA OK \xBA")) << i;
    }
    const std::size_t after = first + tc.messages.size();
    if (*tc.stored == '\0') {
      EXPECT_TRUE(IsPrompt(t.Seen(after)));
    }
    EXPECT_EQ(t.Reads(), after + (*tc.stored ? 1 : 3));
    EXPECT_EQ(FieldTrimRight(t.d.GroupName(1)), *tc.stored ? tc.stored : "Z");
  }
}

TEST_F(EditorTest, TypingWrapsInsideTheCellAndDigitsAreRefused) {
  Name(1, "G");
  Type("abcdefghi");  // the ninth goes to line 2
  Type({key::Tab});
  Type(std::string(8, 'x'));  // all of line 3, then back to line 1
  Type({'z', '7'});
  Type({key::Enter});  // "Key Code:" answered
  Type({key::Esc});
  EditNameLists(kit, d);
  const ScreenModel& atDigit = Seen(19);
  EXPECT_EQ(RowText(atDigit, 7, 2, 9), "ZBCDEFGH");
  EXPECT_EQ(RowText(atDigit, 8, 2, 9), "I       ");
  EXPECT_EQ(RowText(atDigit, 9, 2, 9), "XXXXXXXX");
  EXPECT_EQ(atDigit.at(7, 2).attr, 116);
  EXPECT_EQ(CursorCell(atDigit), std::make_pair(7, 3));
  const ScreenModel& dialog = Seen(20);
  EXPECT_TRUE(Shows(dialog, "Key Code:"));
  EXPECT_EQ(RowText(dialog, 13, 38, 43), "\xBA 55 \xBA");  // a blank and the code
  // The digit stored nothing and the cursor stayed.
  EXPECT_EQ(CursorCell(Seen(21)), std::make_pair(7, 3));
  EXPECT_EQ(RowText(Seen(21), 7, 2, 9), "ZBCDEFGH");
}

// Keys that wait before the grid reads them (a paste, a burst over SSH, keys typed
// while a redraw runs) all reach the grid; a dialog it opens still drops its own.
TEST_F(EditorTest, TypeAheadGoesIntoTheGridButNotIntoItsDialogs) {
  Name(1, "G");
  auto ahead = [this](std::initializer_list<KeyCode> codes) {
    for (KeyCode c : codes) keys.script.TypeAhead(c);
  };
  ahead({'J', 'O', 'H', 'N', 'S', 'O', 'N', key::Enter, 'a', 'l'});
  ahead({key::Ctrl('N'), 'B', 'O', 'B', key::Enter});  // a redraw, a prompt for group 2
  ahead({'E', 'V', 'E', key::Ctrl('D')});
  ahead({key::Tab, key::Tab});  // pressed before the deletion dialog: dropped
  Type({key::Esc});             // the dialog's own answer: cancel
  Type({key::Esc});             // save and leave
  EditNameLists(kit, d);
  EXPECT_EQ(Line(d, 1, 1, 1), "JOHNSON ");
  EXPECT_EQ(Line(d, 1, 2, 1), "   AL   ");  // centred when the lists are saved
  EXPECT_EQ(FieldText(d.GroupName(2)), "BOB     ");
  EXPECT_EQ(Line(d, 2, 1, 1), "  EVE   ");
  EXPECT_EQ(keys.script.Left(), 0u);
  const auto lines = FileLines();
  EXPECT_EQ(lines[NameLineNo(1, 1, 1) - 1], "JOHNSON");
  EXPECT_EQ(lines[NameLineNo(2, 1, 1) - 1], "  EVE");
}

TEST_F(EditorTest, KeyCodeDialogShowsTheCode) {
  const std::vector<std::pair<KeyCode, std::string>> cases = {{'0', " 48 "},       {'9', " 57 "},
                                                              {key::Del, " -83 "}, {key::Backspace, " 8 "},
                                                              {key::F1, " -59 "},  {key::Ctrl('A'), " 1 "}};
  for (const auto& [code, face] : cases) {
    SCOPED_TRACE(face);
    EditorRig t;
    t.Name(1, "G");
    t.Type({code, key::Enter, key::Esc});
    EditNameLists(t.kit, t.d);
    EXPECT_TRUE(Shows(t.Seen(1), "Key Code:"));
    EXPECT_TRUE(Shows(t.Seen(1), "\xBA" + face + "\xBA")) << RowText(t.Seen(1), 13);
  }
}

TEST_F(EditorTest, MovementKeysStayInTheCell) {
  struct Case {
    std::vector<KeyCode> keys;
    int row, col;
  };
  const std::vector<Case> cases = {
      {{key::Left}, 9, 9},                           // before position 1: position 8, line up
      {{key::Up}, 9, 2},                             // above line 1: line 3
      {{key::Down, key::Down, key::Down}, 7, 2},     // past line 3: line 1
      {{key::Right, key::Right, key::Tab}, 8, 2},    // Tab: position 1, next line
      {{key::Up, key::Tab}, 7, 2},                   // Tab on line 3 goes to line 1
      {{key::Left, key::Right}, 7, 2},               // past position 8 on line 3: line 1
      {{key::Enter, key::Right}, 7, 13},             // Enter: next entry
      {{key::Down, key::Right, key::Enter}, 7, 12},  // Enter always starts at line 1, position 1
  };
  for (const auto& tc : cases) {
    EditorRig t;
    t.Name(1, "G");
    for (KeyCode k : tc.keys) t.Type({k});
    t.Type({key::Esc});
    EditNameLists(t.kit, t.d);
    EXPECT_EQ(CursorCell(t.Seen(tc.keys.size())), std::make_pair(tc.row, tc.col)) << tc.keys.size();
  }
}

TEST_F(EditorTest, EnterOnEntry32GoesBackToEntry1) {
  Name(1, "G");
  for (int i = 0; i < 31; ++i) Type({key::Enter});
  Type({'x', key::Enter, 'y', key::Esc});
  EditNameLists(kit, d);
  const ScreenModel& s = Seen(34);
  EXPECT_EQ(s.at(22, 72).ch, 'X');
  EXPECT_EQ(s.at(7, 2).ch, 'Y');
  // Saved packed: entry 32 moved up to slot 2.
  EXPECT_EQ(Line(d, 1, 1, 1), "   Y    ");
  EXPECT_EQ(Line(d, 1, 2, 1), "   X    ");
}

TEST_F(EditorTest, GroupKeysRedrawAndCtrlNPastTheLastGroupAsksForAName) {
  Name(1, "ONE");
  Name(2, "TWO");
  Type({key::Ctrl('P')});              // on group 1: only a redraw
  Type({key::Right, key::Ctrl('L')});  // beep and redraw: the cursor goes home
  Type({key::Ctrl('N')});              // group 2
  Type({key::Ctrl('N')});              // group 3 has no name: the prompt
  Type({key::Enter});                  // a blank name: the prompt again
  Type({'t', 'r', 'e', key::Enter});
  Type({key::Esc});
  EditNameLists(kit, d);
  EXPECT_EQ(RowText(Seen(1), 1, 44, 56), "Group: 1 of 2");
  EXPECT_EQ(CursorCell(Seen(3)), std::make_pair(7, 2));
  EXPECT_EQ(display.bells, 1);
  EXPECT_EQ(RowText(Seen(4), 1, 44, 56), "Group: 2 of 2");
  EXPECT_TRUE(IsPrompt(Seen(5)));
  EXPECT_EQ(Seen(5).at(13, 10).attr, 79);  // group 3's slot
  EXPECT_TRUE(IsPrompt(Seen(6)));          // the blank name brought it back
  ASSERT_EQ(Reads(), 11u);
  EXPECT_EQ(RowText(Seen(10), 1, 44, 56), "Group: 3 of 3");
  EXPECT_EQ(FieldTrimRight(d.GroupName(3)), "TRE");
}

TEST_F(EditorTest, CtrlNOnGroup25OnlyRedraws) {
  for (int g = 1; g <= 25; ++g) Name(g, "G" + std::to_string(g));
  d.EditGroup = 25;
  Type({key::Ctrl('N'), key::Esc});
  EditNameLists(kit, d);
  EXPECT_EQ(RowText(Seen(1), 1, 44, 58), "Group: 25 of 25");
  EXPECT_FALSE(IsPrompt(Seen(1)));
}

TEST_F(EditorTest, DeletionDialogNameOnlyBeeps) {
  Name(1, "CUBS");
  d.NameLine(1, 1, 1) = MakeField("  ANN   ");
  d.NameLine(1, 1, 3) = MakeField("  LEE   ");
  Type({key::Ctrl('D'), key::Right, key::Enter, key::Esc});
  EditNameLists(kit, d);
  const ScreenModel& dialog = Seen(1);
  EXPECT_TRUE(Shows(dialog, "Delete Commands:"));
  EXPECT_TRUE(Shows(dialog, "\xBA Cancel \xBA  \xB3 Name: ANN LEE \xB3  \xB3 Group: CUBS \xB3")) << RowText(dialog, 13);
  EXPECT_EQ(display.bells, 1);
  EXPECT_EQ(FieldTrimRight(d.GroupName(1)), "CUBS");
  EXPECT_EQ(FullName(d, 1, 1), "ANN LEE");
}

// A "|" in a name (from a file edited by hand) must not split the dialog: still exactly
// Cancel, the name and the group, and the name's button beeps as always.
TEST_F(EditorTest, ABarInANameGivesTheDeletionDialogThreeChoices) {
  Name(1, "CUBS");
  d.NameLine(1, 1, 1) = MakeField("  A|B   ");
  Type({key::Ctrl('D'), key::Right, key::Enter, key::Esc});
  EditNameLists(kit, d);
  const ScreenModel& dialog = Seen(1);
  EXPECT_TRUE(Shows(dialog,
                    "\xBA Cancel \xBA  \xB3 Name: A\xB3"
                    "B \xB3  \xB3 Group: CUBS \xB3"))
      << RowText(dialog, 13);
  EXPECT_EQ(display.bells, 1);
  EXPECT_EQ(FieldTrimRight(d.GroupName(1)), "CUBS");
  EXPECT_EQ(FullName(d, 1, 1), "A|B");
}

TEST_F(EditorTest, DeletingTheOnlyGroupNeedsYesAndLeadsToThePrompt) {
  Name(1, "CUBS");
  d.NameLine(1, 1, 1) = MakeField("ANN");
  Type({key::Ctrl('D'), key::Left, key::Enter});                          // the group entry
  Type({key::Enter});                                                     // "No": nothing happens
  Type({key::Ctrl('D'), key::Left, key::Enter, key::Right, key::Enter});  // "Yes"
  Type({'n', 'e', 'w', key::Enter, key::Esc});
  EditNameLists(kit, d);
  const ScreenModel& confirm = Seen(3);
  EXPECT_TRUE(Shows(confirm, "Are you sure you want to delete this list?"));
  EXPECT_EQ(RowText(confirm, 25), " WARNING: This action cannot be reversed! Selecting Yes wil delete this group!  ");
  EXPECT_EQ(confirm.at(25, 1).attr, 79);
  EXPECT_FALSE(IsPrompt(Seen(4)));  // "No" kept the group
  EXPECT_EQ(RowText(Seen(4), 1, 44, 56), "Group: 1 of 1");
  EXPECT_TRUE(IsPrompt(Seen(9)));
  EXPECT_EQ(RowText(Seen(9), 11, 10, 17), "        ");
  EXPECT_EQ(FieldTrimRight(d.GroupName(1)), "NEW");
  EXPECT_EQ(CountEntrants(d, 1), 0);
  const auto lines = FileLines();
  EXPECT_EQ(lines[4], "NEW");
  EXPECT_EQ(lines[NameLineNo(1, 1, 1) - 1], "");
}

TEST_F(EditorTest, DeletingAMiddleGroupMovesTheRestDown) {
  Name(1, "A");
  Name(2, "B");
  Name(3, "C");
  d.EditGroup = 2;
  Type({key::Ctrl('D'), key::Left, key::Enter, key::Right, key::Enter, key::Esc});
  EditNameLists(kit, d);
  EXPECT_EQ(RowText(Seen(5), 1, 44, 56), "Group: 2 of 2");
  EXPECT_EQ(FieldTrimRight(d.GroupName(2)), "C");
}

TEST_F(EditorTest, FailedSaveKeepsTheWorkAndTheGridForAnotherTry) {
  Name(1, "OLD");
  test::TestKit quiet;
  ASSERT_TRUE(SaveNameList(quiet.kit, d));
  const std::string oldFile = test::ReadFile(NameListPath(d));

  test::FileSizeLimit limit;
  limit.Impose(200);
  bool told = false;
  keys.before = [&](int) {
    if (!told && Shows(kit.screen, "Name list not saved: File too large")) {
      told = true;
      EXPECT_EQ(test::ReadFile(NameListPath(d)), oldFile);
      limit.Lift();  // space freed
    }
  };
  Type({key::Ctrl('N'), 'n', 'e', 'w', key::Enter});  // a second group
  Type({key::Right, 'a', 'b', key::Esc});             // unsaved work, then leave
  Type({key::Enter});                                 // the failure message
  Type({key::Esc});                                   // the second try
  EditNameLists(kit, d);
  ASSERT_TRUE(told);
  const ScreenModel& back = Seen(Reads() - 1);  // the grid after the message
  EXPECT_EQ(RowText(back, 1, 44, 56), "Group: 2 of 2");
  EXPECT_EQ(RowText(back, 7, 2, 9), " AB     ");  // not packed: exactly as typed
  EXPECT_EQ(CursorCell(back), std::make_pair(7, 2));
  const auto lines = FileLines();
  EXPECT_EQ(lines[5], "NEW");
  EXPECT_EQ(lines[NameLineNo(2, 1, 1) - 1], "   AB");
}

// A save that keeps failing (a full disk, a read-only medium) must not lock the
// operator in: "Leave without saving", confirmed, leaves with the lists as last saved
// and the old file exactly as it was; "No" at the confirmation goes back to the grid.
TEST_F(EditorTest, AFailedSaveCanBeLeftWithoutSavingAfterAConfirmation) {
  Name(1, "OLD");
  d.NameLine(1, 1, 1) = MakeField("  ANN   ");
  test::TestKit quiet;
  ASSERT_TRUE(SaveNameList(quiet.kit, d));
  const std::string oldFile = test::ReadFile(NameListPath(d));
  const DerbyData before = d;

  test::FileSizeLimit limit;
  limit.Impose(200);
  Type({key::Ctrl('N'), 'n', 'e', 'w', key::Enter});  // a second group
  Type({'a', 'b', key::Esc});                         // unsaved work, then leave
  Type({key::Right, key::Enter});                     // "Leave without saving"
  Type({key::Enter});                                 // "No": back to the grid
  Type({key::Esc, key::Right, key::Enter});           // again, "Leave without saving"
  Type({key::Right, key::Enter});                     // "Yes"
  EditNameLists(kit, d);
  limit.Lift();

  bool offered = false, asked = false;
  for (std::size_t n = 0; n < Reads(); ++n) {
    offered = offered || (Shows(Seen(n), "Name list not saved: File too large") &&
                          Shows(Seen(n), "Back to the lists") && Shows(Seen(n), "Leave without saving"));
    asked = asked || Shows(Seen(n), "The changes will be lost. Leave anyway?");
  }
  EXPECT_TRUE(offered);
  EXPECT_TRUE(asked);
  EXPECT_EQ(Reads(), 16u);  // every key was taken, none left over
  EXPECT_EQ(test::ReadFile(NameListPath(d)), oldFile);
  EXPECT_EQ(d.GroupTable, before.GroupTable);
  EXPECT_EQ(d.EntrantTable, before.EntrantTable);
  EXPECT_EQ(d.GroupCount, 1);
}

// The rename step says how many saved heats go with the group's name.
TEST_F(EditorTest, TheRenamePromptSaysHowManySavedHeatsMove) {
  Name(1, "CUBS");
  test::TestKit quiet;
  ASSERT_TRUE(SaveNameList(quiet.kit, d));
  for (const char* record : {"/CUBS____.#01", "/CUBS____.#02", "/CUBS____.#17"})
    test::WriteFile(d.DataDir + record, "A\r\n");
  // A directory under a record's name is no saved heat.
  std::filesystem::create_directory(d.DataDir + "/CUBS____.#03");
  Type({key::Ctrl('G'), key::Enter, key::Esc});
  EditNameLists(kit, d);
  EXPECT_EQ(RowText(Seen(1), 16, 10, 68), "3 saved heats are filed under this name; they move with it.");
}

TEST_F(EditorTest, TerminationSavesWhatWasTypedAndTheHookGoesAway) {
  Name(1, "G");
  bool called = false;
  keys.before = [&](int n) {
    if (n == 3) {
      ASSERT_TRUE(kit.onTerminate);
      kit.onTerminate();  // as the terminal does on SIGTERM or SIGHUP in a key wait
      called = true;
      throw std::runtime_error("ended");
    }
  };
  Type({'k', 'i', 'm'});
  EXPECT_THROW(EditNameLists(kit, d), std::runtime_error);
  ASSERT_TRUE(called);
  EXPECT_FALSE(kit.onTerminate);
  const auto lines = FileLines();
  EXPECT_EQ(lines[4], "G");
  EXPECT_EQ(lines[NameLineNo(1, 1, 1) - 1], "  KIM");
}

TEST_F(EditorTest, LeavingRestoresTheScreen) {
  FillBox(kit, 1, 1, 25, 80, 31);
  FastPrint(kit, "title", 3, 3, 31);
  const ScreenModel before = kit.screen;
  Name(1, "G");
  Type({key::Esc});
  EditNameLists(kit, d);
  EXPECT_EQ(kit.screen.cells, before.cells);
}

}  // namespace
}  // namespace slop

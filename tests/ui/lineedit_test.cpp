// The line editor driven by scripted keys: what ends up in the field and the
// caller's text, the exit codes, the cursor and the field's colours.
#include "ui/lineedit.h"

#include <gtest/gtest.h>

#include "support/fakes.h"

namespace slop {
namespace {

using test::RowAttrs;
using test::RowText;

// Each test queues keys in a TestKit, calls LineEdit and compares the returned text, length, exit
// code and cursor with the screen. The code passed in picks the kind of call: 0 starts a fresh
// field, 1 resumes where the last edit ended, 2 resumes at the given column. The kit carries the
// field's place, modes and last cursor column from call to call, so the resume tests make both
// calls on one kit. SeenAt(n) is the screen at key read n, counted from 0 over all edits on that
// kit.
constexpr int kRow = 5, kCol = 10;
constexpr KeyCode kAltC = key::AltC, kAltR = key::AltR;

struct Outcome {
  std::string text;
  // length ends at the last non-blank, so "A B " gives 3. code is the key that ended the edit: 13
  // for Enter, 27 for Esc, or the character itself when it filled the last cell.
  int length, code, cursor;  // cursor: 1-based cell of the field at exit
};

struct EditCase {
  const char* name;
  std::string text;
  CursorShape shape;  // cursor shape before the edit: Insert starts in insert mode
  // Both are 0 or 1 and stand in the opposite order to LineEditFlags, which takes numeric first.
  int upper, numeric;
  std::vector<KeyCode> keys;
  Outcome want;
};

std::vector<KeyCode> Chars(const std::string& s) {
  std::vector<KeyCode> v;
  // Going through unsigned char keeps bytes above 127 positive; a signed char would turn 0x82 into
  // a negative key code.
  for (unsigned char c : s) v.push_back(static_cast<KeyCode>(c));
  return v;
}
// The left operand is taken by value, so the append changes a copy. It lets a case add Enter after
// a typed string.
std::vector<KeyCode> operator+(std::vector<KeyCode> a, const std::vector<KeyCode>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

constexpr auto Ovr = CursorShape::Hidden;  // the program's usual hidden cursor
constexpr auto Ins = CursorShape::Insert;
// An Alt combination the editor has no command for, unlike Alt+C and Alt+R, so it ends the edit.
constexpr KeyCode kAltX = key::AltScan(kLetterScan['x' - 'a']);

TEST(LineEdit, KeysAndExitCodes) {
  using namespace key;
  // A key that cannot act inside the field ends the edit with its own code: Left or Backspace on
  // the first cell, Right on the last. A character typed into the last cell does too, so those
  // rows need no Enter. Backspace closes the gap: on "ABCD" with the cursor on cell 3 it removes
  // B, giving "ACD " and cell 2. The numeric row drops a and x from its nine characters and keeps
  // seven, which leaves the cursor on cell 8.
  const std::vector<EditCase> cases{
      {"eight letters fill a blank field", "        ", Ovr, 0, 0, Chars("ABCDEFGH"), {"ABCDEFGH", 8, 'H', 8}},
      {"insert pushes the last character out", "ABCDEFGH", Ins, 0, 0, {'X', Enter}, {"XABCDEFG", 8, 13, 2}},
      {"insert into the last cell ends the edit", "ABCD", Ins, 0, 0, {End, 'X'}, {"ABCX", 4, 'X', 4}},
      {"overtype replaces", "ABCD", Ovr, 0, 0, {Right, Right, 'x', Enter}, {"ABxD", 4, 13, 4}},
      {"Ins switches to insert", "ABCD", Ovr, 0, 0, {key::Ins, 'X', Esc}, {"XABC", 4, 27, 2}},
      {"backspace on the last cell", "ABCD", Ovr, 0, 0, {End, Backspace, Enter}, {"ABD ", 3, 13, 3}},
      {"backspace in the middle", "ABCD", Ovr, 0, 0, {Right, Right, Backspace, Enter}, {"ACD ", 3, 13, 2}},
      {"backspace on the first cell", "ABCD", Ovr, 0, 0, {Backspace}, {"ABCD", 4, 8, 1}},
      {"del on the last cell blanks it only", "ABCD", Ovr, 0, 0, {End, Del, Enter}, {"ABC ", 3, 13, 4}},
      {"del pulls the rest left", "ABCD", Ovr, 0, 0, {Right, Del, Enter}, {"ACD ", 3, 13, 2}},
      {"end after the last character", "AB      ", Ovr, 0, 0, {End, Enter}, {"AB      ", 2, 13, 3}},
      {"end on a blank field", "        ", Ovr, 0, 0, {Right, Right, End, Enter}, {"        ", 0, 13, 1}},
      {"end on a full field", "ABCDEFGH", Ovr, 0, 0, {End, Enter}, {"ABCDEFGH", 8, 13, 8}},
      {"home", "ABCD", Ovr, 0, 0, {End, Home, 'z', Tab}, {"zBCD", 4, 9, 2}},
      {"left on the first cell", "ABCD", Ovr, 0, 0, {Right, Left, Left}, {"ABCD", 4, key::Left, 1}},
      {"right on the last cell", "ABCD", Ovr, 0, 0, {End, Right}, {"ABCD", 4, key::Right, 4}},
      {"Alt+C clears", "ABCD", Ovr, 0, 0, {Right, kAltC, 'x', Enter}, {"x   ", 1, 13, 2}},
      {"Alt+C then Alt+R restores", "ABCD", Ovr, 0, 0, {kAltC, kAltR, Enter}, {"ABCD", 4, 13, 1}},
      {"Alt+R keeps the cursor", "ABCD", Ovr, 0, 0, {'w', 'x', kAltR, 'y', Enter}, {"AByD", 4, 13, 4}},
      {"Esc still hands back the field", "ABCD", Ovr, 0, 0, {'x', Esc}, {"xBCD", 4, 27, 2}},
      {"upper-cases typed letters", "    ", Ovr, 1, 0, {'a', 'b', Enter}, {"AB  ", 2, 13, 3}},
      {"upper-cases the exit character", "ab", Ovr, 1, 0, {Right, 'z'}, {"AZ", 2, 'Z', 2}},
      {"numeric accepts only number characters",
       "        ",
       Ovr,
       0,
       1,
       Chars("1a2E-x+.e") + std::vector<KeyCode>{Enter},
       {"12E-+.e ", 7, 13, 8}},
      {"up leaves the field as it was", "ABCD", Ovr, 0, 0, {Up}, {"ABCD", 4, key::Up, 1}},
      {"page down ends the edit", "AB", Ovr, 0, 0, {PgDn}, {"AB", 2, key::PgDn, 1}},
      {"F1 ends the edit", "AB", Ovr, 0, 0, {F1}, {"AB", 2, key::F1, 1}},
      {"other Alt keys end the edit", "AB", Ovr, 0, 0, {kAltX}, {"AB", 2, kAltX, 1}},
      {"control keys end the edit", "AB", Ovr, 0, 0, {Right, Ctrl('N')}, {"AB", 2, 14, 2}},
      {"characters above 127 are typed",
       "AB",
       Ovr,
       1,
       0,
       {0x82, Enter},
       {"\x82"
        "B",
        2, 13, 2}},
      {"trailing blanks do not count in the length", "A B ", Ovr, 0, 0, {Enter}, {"A B ", 3, 13, 1}},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new kit for each case, so no field or mode is left over from the one before.
    test::TestKit t;
    t.kit.screen.cursor = c.shape;
    for (KeyCode k : c.keys) t.keys.Type(k);
    std::string text = c.text;
    // -1 is no possible length, so a call that failed to set it would show.
    int length = -1, code = 0;
    LineEdit(t.kit, text, length, code, LineEditFlags{c.numeric == 1, c.upper == 1}, 113, 79, kRow, kCol);
    EXPECT_EQ(text, c.want.text);
    // The caller's text and the cells on the screen must agree, trailing blanks included.
    EXPECT_EQ(RowText(t.kit, kRow, kCol, kCol + static_cast<int>(text.size()) - 1), c.want.text);
    EXPECT_EQ(length, c.want.length);
    EXPECT_EQ(code, c.want.code);
    // lastCursorCol is a screen column: 12 in a field starting at 10 is cell 3.
    EXPECT_EQ(t.kit.lineEdit.lastCursorCol - kCol + 1, c.want.cursor);
    // The edit must end on the last scripted key, not before it.
    EXPECT_EQ(t.keys.Left(), 0u);
  }
}

TEST(LineEdit, FieldColoursCursorAndShapeDuringAndAfter) {
  test::TestKit t;
  // A background colour different from both field colours makes a stray write beside the field
  // visible.
  FillBox(t.kit, 1, 1, 25, 80, 112);
  // The a overtypes W, giving "AXYZ"; after Ins the b is inserted at the second cell, giving
  // "ABXY" and pushing Z out.
  t.keys.Type({'a', key::Ins, 'b', key::Enter});
  std::string text = "wxyz";
  int length = 0, code = 0;
  LineEdit(t.kit, text, length, code, {.upper = true}, 113, 79, kRow, kCol);

  // While editing: the whole field in the edit colour, upper-cased, cursor on the
  // editing cell, overtype from the hidden cursor until Ins.
  const ScreenModel& first = t.SeenAt(0);
  // The text already in the field is upper-cased before the first key is read.
  EXPECT_EQ(RowText(first, kRow, kCol, kCol + 3), "WXYZ");
  for (int c = kCol; c < kCol + 4; ++c) EXPECT_EQ(first.at(kRow, c).attr, 79);
  EXPECT_EQ(first.at(kRow, kCol - 1).attr, 112);
  EXPECT_EQ(first.at(kRow, kCol + 4).attr, 112);
  EXPECT_EQ(first.cursor, CursorShape::Overtype);
  EXPECT_EQ(first.cursorRow, kRow);
  EXPECT_EQ(first.cursorCol, kCol);
  EXPECT_EQ(t.SeenAt(1).cursorCol, kCol + 1);
  EXPECT_EQ(t.SeenAt(1).cursor, CursorShape::Overtype);
  // Read 2 is the first one after Ins was handled, so the new shape shows here and not at read 1.
  EXPECT_EQ(t.SeenAt(2).cursor, CursorShape::Insert);
  // A typed character keeps the cell's colour.
  EXPECT_EQ(t.SeenAt(1).at(kRow, kCol).attr, 79);

  // After: the field in the exit colour, the hidden cursor back, nothing else touched.
  EXPECT_EQ(text, "ABXY");
  EXPECT_EQ(RowAttrs(t.kit, kRow, kCol, kCol + 3), std::vector<int>(4, 113));
  EXPECT_EQ(RowAttrs(t.kit, kRow, 1, kCol - 1), std::vector<int>(kCol - 1, 112));
  EXPECT_EQ(RowAttrs(t.kit, kRow, kCol + 4, 80), std::vector<int>(80 - kCol - 3, 112));
  EXPECT_EQ(t.kit.screen.cursor, CursorShape::Hidden);
}

// Ins toggles both ways. The exit restores the shape found at entry, Insert, even though the edit
// ended in overtype.
TEST(LineEdit, InsertCursorStartsInsertModeAndIsPutBack) {
  test::TestKit t;
  t.kit.screen.cursor = CursorShape::Insert;
  t.keys.Type({key::Ins, key::Enter});
  std::string text = "AB";
  int length = 0, code = 0;
  LineEdit(t.kit, text, length, code, {}, 113, 79, kRow, kCol);
  EXPECT_EQ(t.SeenAt(0).cursor, CursorShape::Insert);
  EXPECT_EQ(t.SeenAt(1).cursor, CursorShape::Overtype);
  EXPECT_EQ(t.kit.screen.cursor, CursorShape::Insert);
}

TEST(LineEdit, EmptyTextReturnsAtOnce) {
  test::TestKit t;
  const ScreenModel before = t.kit.screen;
  std::string text;
  // 7 cannot be the length of an empty text, so finding it unchanged proves the call left the
  // caller's variables alone.
  int length = 7, code = 0;
  LineEdit(t.kit, text, length, code, {.upper = true}, 113, 79, kRow, kCol);
  EXPECT_EQ(t.keys.reads, 0);
  EXPECT_EQ(length, 7);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(text, "");
  EXPECT_EQ(t.kit.screen, before);  // no cursor shown, no cell written
}

// A fresh edit of "ABCDEFGH" at (5, 10), upper-case on, left with the cursor on
// the fourth cell.
void FreshEdit(test::TestKit& t, std::string& text) {
  text = "abcdefgh";
  // Four keys use up reads 0 to 3, so a resumed edit on the same kit starts at SeenAt(4). Three
  // steps right put the cursor at column 13.
  t.keys.Type({key::Right, key::Right, key::Right, key::Enter});
  int length = 0, code = 0;
  LineEdit(t.kit, text, length, code, {.upper = true}, 113, 79, kRow, kCol);
  // ASSERT_EQ needs a function returning void, so the text goes back through the reference.
  ASSERT_EQ(text, "ABCDEFGH");
}

TEST(LineEdit, ResumeAtTheLastExitKeepsTheFieldAndModes) {
  test::TestKit t;
  std::string text;
  FreshEdit(t, text);
  // The screen holds the field's content: a change there is what the resume edits.
  FastPrint(t.kit, "Q", kRow, kCol + 7, 255);
  t.keys.Type({'x', key::Enter});
  // Code 1 asks for a resume at the last cursor cell; the call then overwrites it with the new
  // exit code.
  int length = 0, code = 1;
  // Geometry and the upper-case mode come from the fresh edit, not these arguments.
  LineEdit(t.kit, text, length, code, {}, 31, 78, 20, 60);
  // The x lands on cell 4 in place of D and is upper-cased although this call's flags are empty.
  // The last cell is the Q printed on the screen, not the H still in the caller's string.
  EXPECT_EQ(text, "ABCXEFGQ");
  EXPECT_EQ(code, 13);
  EXPECT_EQ(length, 8);
  EXPECT_EQ(t.SeenAt(4).cursorCol, kCol + 3);
  EXPECT_EQ(t.SeenAt(4).at(kRow, kCol).attr, 78);  // the whole field in this call's edit colour
  EXPECT_EQ(RowAttrs(t.kit, kRow, kCol, kCol + 7), std::vector<int>(8, 31));
}

TEST(LineEdit, ResumeAtAColumnIsClampedIntoTheField) {
  struct Case {
    int col, cell;
  };
  // With the field in columns 10 to 17, column 12 is cell 3, while 1 and 99 fall outside and go to
  // the nearest end, cells 1 and 8.
  for (const Case& c : {Case{12, 3}, Case{1, 1}, Case{99, 8}}) {
    SCOPED_TRACE(c.col);
    test::TestKit t;
    std::string text;
    FreshEdit(t, text);
    t.keys.Type(key::Esc);
    int length = 0, code = 2;
    LineEdit(t.kit, text, length, code, {.upper = true}, 113, 79, kRow, c.col);
    EXPECT_EQ(t.SeenAt(4).cursorCol, kCol + c.cell - 1);
    EXPECT_EQ(code, 27);
  }
}

TEST(LineEdit, ResumeKeepsTheInsertModeOfTheLastEdit) {
  test::TestKit t;
  std::string text = "ABCD";
  t.keys.Type({key::Ins, key::Enter});
  int length = 0, code = 0;
  LineEdit(t.kit, text, length, code, {}, 113, 79, kRow, kCol);
  EXPECT_EQ(t.kit.screen.cursor, CursorShape::Hidden);
  t.keys.Type({'x', key::Enter});
  code = 1;
  LineEdit(t.kit, text, length, code, {}, 113, 79, kRow, kCol);
  // The cursor was hidden again between the calls, so a fresh edit would have overtyped and given
  // "xBCD". Inserting shows that the mode came from the kit.
  EXPECT_EQ(text, "xABC");
  EXPECT_EQ(t.SeenAt(2).cursor, CursorShape::Insert);
  EXPECT_EQ(t.kit.screen.cursor, CursorShape::Hidden);
}

TEST(LineEdit, ResumeWithoutAnEarlierFieldStartsAFreshOne) {
  for (bool earlierEmpty : {false, true}) {
    SCOPED_TRACE(earlierEmpty ? "earlier field empty" : "no earlier field");
    test::TestKit t;
    if (earlierEmpty) {
      std::string none;
      int length = 0, code = 0;
      // An empty text returns without reading a key and leaves no field that a later call could
      // resume.
      LineEdit(t.kit, none, length, code, {}, 113, 79, 2, 2);
    }
    std::string text = "ab";
    t.keys.Type({'c', key::Enter});
    // Code 1 asks for a resume, but with no field to return to the call acts as if given 0: its
    // own position and upper-case flag apply, and "ab" becomes "CB".
    int length = 0, code = 1;
    LineEdit(t.kit, text, length, code, {.upper = true}, 113, 79, 7, 30);
    EXPECT_EQ(text, "CB");
    EXPECT_EQ(RowText(t.kit, 7, 30, 31), "CB");
  }
}

}  // namespace
}  // namespace slop

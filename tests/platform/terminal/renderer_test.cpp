// What the renderer sends, byte for byte, where the amount of output is the point. What
// a terminal makes of the bytes is checked against libvterm in tests/e2e.
#include "platform/terminal/renderer.h"

#include <gtest/gtest.h>

#include <regex>

namespace slop {
namespace {

ScreenModel Blank(int attr = 7) {
  ScreenModel s;
  for (auto& c : s.cells) c = {' ', static_cast<std::uint8_t>(attr)};
  return s;
}

int Count(const std::string& text, const std::string& pattern) {
  std::regex re(pattern);
  return static_cast<int>(std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator()));
}

TEST(Renderer, AttributesInPcColourOrder) {
  struct Case {
    int attr;
    RenderStyle style;
    const char* sgr;
  };
  const Case cases[] = {
      {0x07, {}, "\x1b[0;37;40m"},        // light grey on black
      {0x1F, {}, "\x1b[0;97;44m"},        // bright white on blue (PC blue 1 = ANSI 4)
      {0x4E, {}, "\x1b[0;93;41m"},        // yellow on red (PC red 4 = ANSI 1)
      {0x71, {}, "\x1b[0;34;47m"},        // blue on light grey
      {0x36, {}, "\x1b[0;33;46m"},        // brown on cyan (cyan 3 and brown 6 keep their bits)
      {0x08, {}, "\x1b[0;90;40m"},        // dark grey
      {0xCF, {}, "\x1b[0;97;41;5m"},      // blinking bright white on red
      {0x1F, {true}, "\x1b[0;1;37;44m"},  // the Linux console brightens with bold
      {0x17, {true}, "\x1b[0;22;37;44m"},
  };
  for (const auto& c : cases) EXPECT_EQ(AttributeSgr(c.attr, c.style), c.sgr) << "attribute " << c.attr;
}

TEST(Renderer, UnchangedFrameSendsNothing) {
  ScreenModel s = Blank();
  EXPECT_EQ(RenderFrame(&s, s), "");
  s.cursor = CursorShape::Insert;
  EXPECT_EQ(RenderFrame(&s, s), "");
}

TEST(Renderer, OnlyChangedStretchesAreSent) {
  ScreenModel before = Blank(), after = Blank();
  after.at(3, 10).ch = 'A';
  after.at(3, 11).ch = 'B';
  after.at(3, 14).ch = 'C';  // a gap of two cells: rewritten rather than skipped
  after.at(3, 40).ch = 'D';  // far away: one cursor move
  after.at(20, 1) = {'E', 0x1F};
  std::string out = RenderFrame(&before, after);
  EXPECT_EQ(out, "\x1b[3;10H\x1b[0;37;40mAB  C\x1b[3;40HD\x1b[20;1H\x1b[97;44mE");
}

TEST(Renderer, SgrOnlyWhereTheAttributeChanges) {
  ScreenModel before = Blank(), after = Blank();
  for (int c = 1; c <= 80; ++c) after.at(5, c) = {'x', static_cast<std::uint8_t>(c <= 40 ? 0x70 : 0xF0)};
  std::string out = RenderFrame(&before, after);
  EXPECT_EQ(Count(out, "\x1b\\[[0-9;]*m"), 2) << out;
  EXPECT_NE(out.find("\x1b[5m"), std::string::npos);  // only blink changes at column 41
  EXPECT_EQ(Count(out, "\x1b\\[[0-9;]*H"), 1);
}

TEST(Renderer, FullRepaintClearsAndPaintsEveryRow) {
  ScreenModel s = Blank(0x17);
  std::string out = RenderFrame(nullptr, s);
  EXPECT_EQ(out.rfind("\x1b[?25l\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  EXPECT_EQ(Count(out, "\x1b\\[[0-9]+;1H"), kRows);  // after column 80 the position is never trusted
  EXPECT_EQ(Count(out, " "), kCells);
}

TEST(Renderer, CursorShownPlacedAndShaped) {
  ScreenModel hidden = Blank();
  ScreenModel insert = hidden;
  insert.cursor = CursorShape::Insert;
  insert.cursorRow = 12;
  insert.cursorCol = 5;
  ScreenModel overtype = insert;
  overtype.cursor = CursorShape::Overtype;
  ScreenModel moved = overtype;
  moved.cursorCol = 6;
  ScreenModel typed = moved;
  typed.at(12, 5).ch = 'Z';

  EXPECT_EQ(RenderFrame(&hidden, insert), "\x1b[12;5H\x1b[1 q\x1b[?25h");
  EXPECT_EQ(RenderFrame(&insert, overtype), "\x1b[3 q");
  EXPECT_EQ(RenderFrame(&overtype, moved), "\x1b[12;6H");
  // Cells drawn while the cursor shows: hidden meanwhile, so it does not run about.
  EXPECT_EQ(RenderFrame(&moved, typed), "\x1b[?25l\x1b[12;5H\x1b[0;37;40mZ\x1b[12;6H\x1b[?25h");
  EXPECT_EQ(RenderFrame(&typed, hidden), "\x1b[?25l\x1b[12;5H\x1b[0;37;40m ");
  EXPECT_EQ(RenderFrame(&hidden, insert, {true}), "\x1b[12;5H\x1b[?6c\x1b[?25h");
  EXPECT_EQ(RenderFrame(&insert, overtype, {true}), "\x1b[?2c");
}

TEST(Renderer, EnlargeNoticeFitsTheTerminal) {
  for (auto [rows, cols] : {std::pair{24, 80}, {25, 79}, {10, 40}, {3, 20}, {1, 8}}) {
    std::string out = RenderEnlargeNotice(rows, cols);
    std::smatch m;
    std::string rest = out;
    int lines = 0;
    std::string words;
    std::regex move("\x1b\\[([0-9]+);([0-9]+)H([^\x1b]*)");
    while (std::regex_search(rest, m, move)) {
      int row = std::stoi(m[1]), col = std::stoi(m[2]);
      std::string text = m[3];
      EXPECT_GE(row, 1);
      EXPECT_LE(row, rows);
      EXPECT_GE(col, 1);
      EXPECT_LE(col + static_cast<int>(text.size()) - 1, cols) << rows << "x" << cols << ": " << text;
      words += text + " ";
      ++lines;
      rest = m.suffix();
    }
    EXPECT_LE(lines, rows);
    EXPECT_NE(words.find("Please"), std::string::npos) << words;
    if (rows >= 4) {
      EXPECT_NE(words.find("80x25"), std::string::npos) << words;
    }
  }
}

}  // namespace
}  // namespace slop

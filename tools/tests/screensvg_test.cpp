// The screen picture renderer: colours, blinking, glyphs, line and block shapes, the
// cursor, and well-formed output.
#include "screensvg.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

namespace slop {
namespace {

ScreenModel Blank(int attr = 0x07) {
  ScreenModel s;
  for (auto& c : s.cells) c = {32, static_cast<std::uint8_t>(attr)};
  return s;
}

struct Box {
  int x, y, w, h;
};

// The rectangles drawn inside the fill group of `colour`.
std::vector<Box> RectsIn(const std::string& svg, const std::string& colour) {
  std::vector<Box> out;
  const std::string open = "<g fill=\"" + colour + "\">";
  static const std::regex rect(R"re(<rect x="(\d+)" y="(\d+)" width="(\d+)" height="(\d+)"/>)re");
  for (std::size_t at = svg.find(open); at != std::string::npos; at = svg.find(open, at + 1)) {
    const std::string group = svg.substr(at, svg.find("</g>", at) - at);
    for (std::sregex_iterator m(group.begin(), group.end(), rect), end; m != end; ++m)
      out.push_back({std::stoi((*m)[1]), std::stoi((*m)[2]), std::stoi((*m)[3]), std::stoi((*m)[4])});
  }
  return out;
}

// Elements open and close in order, attributes are quoted, and text holds no bare
// '<' or '&'.
void ExpectWellFormed(const std::string& svg) {
  std::vector<std::string> open;
  std::size_t i = 0;
  while (i < svg.size()) {
    if (svg[i] == '&') {
      const std::size_t semi = svg.find(';', i);
      ASSERT_NE(semi, std::string::npos);
      const std::string entity = svg.substr(i, semi - i + 1);
      EXPECT_TRUE(entity == "&amp;" || entity == "&lt;" || entity == "&gt;" || entity == "&quot;") << entity;
      i = semi + 1;
      continue;
    }
    if (svg[i] != '<') {
      ++i;
      continue;
    }
    const std::size_t close = svg.find('>', i);
    ASSERT_NE(close, std::string::npos);
    const std::string tag = svg.substr(i + 1, close - i - 1);
    ASSERT_FALSE(tag.empty());
    EXPECT_EQ(tag.find('<'), std::string::npos) << tag;
    EXPECT_EQ(std::count(tag.begin(), tag.end(), '"') % 2, 0) << tag;
    const bool closing = tag[0] == '/', selfClosing = tag.back() == '/';
    const std::string name = tag.substr(closing ? 1 : 0, tag.find_first_of(" /", 1) - (closing ? 1 : 0));
    if (closing) {
      ASSERT_FALSE(open.empty()) << "</" << name << "> closes nothing";
      EXPECT_EQ(open.back(), name);
      open.pop_back();
    } else if (!selfClosing) {
      open.push_back(name);
    }
    i = close + 1;
  }
  EXPECT_TRUE(open.empty());
}

TEST(ScreenToSvg, ColoursAreThePcsInItsOrder) {
  const char* vga[16] = {"#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
                         "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};
  for (int colour = 0; colour < 16; ++colour) {
    SCOPED_TRACE(colour);
    EXPECT_STREQ(PcColour(colour), vga[colour]);
    // The foreground of a letter, on a background of another colour.
    ScreenModel s = Blank(0x00);
    const int bg = (colour + 1) & 7;
    s.at(3, 2) = {'X', static_cast<std::uint8_t>(bg << 4 | colour)};
    const std::string svg = ScreenToSvg(s, "t");
    EXPECT_NE(svg.find(std::string("<g fill=\"") + vga[colour] + "\"><text x=\"15\" y=\"55\">X</text></g>"),
              std::string::npos)
        << svg;
    if (bg != 0) {
      const auto rects = RectsIn(svg, vga[bg]);
      ASSERT_FALSE(rects.empty());
      EXPECT_EQ(rects[0].x, 10);
      EXPECT_EQ(rects[0].y, 40);
      EXPECT_EQ(rects[0].w, 10);
      EXPECT_EQ(rects[0].h, 20);
    }
  }
}

TEST(ScreenToSvg, TheMostUsedBackgroundLiesUnderEverythingAndRunsAreJoined) {
  ScreenModel s = Blank(0x70);
  for (int col = 11; col <= 20; ++col) s.at(5, col).attr = 0x1F;
  const std::string svg = ScreenToSvg(s, "t");
  EXPECT_NE(svg.find("<rect width=\"800\" height=\"500\" fill=\"#aaaaaa\"/>"), std::string::npos);
  const auto blue = RectsIn(svg, "#0000aa");
  ASSERT_EQ(blue.size(), 1u);
  EXPECT_EQ(blue[0].x, 100);
  EXPECT_EQ(blue[0].w, 100);
}

TEST(ScreenToSvg, BlinkingCellsBlinkTheirForegroundOverADarkBackground) {
  ScreenModel s = Blank(0x70);
  s.at(1, 1) = {'A', 0x4F};  // steady white on red
  s.at(1, 3) = {'B', 0xCF};  // the same, blinking
  const std::string svg = ScreenToSvg(s, "t");
  const std::size_t animate = svg.find("<animate attributeName=\"visibility\"");
  ASSERT_NE(animate, std::string::npos);
  const std::size_t a = svg.find(">A</text>"), b = svg.find(">B</text>");
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  EXPECT_LT(a, animate);
  EXPECT_GT(b, animate);
  // The blink bit is not a bright background: both cells stand on red.
  EXPECT_EQ(svg.find("#ff5555"), std::string::npos);
  EXPECT_EQ(RectsIn(svg, "#aa0000").size(), 2u);
  // Nothing blinks on a screen without the bit.
  EXPECT_EQ(ScreenToSvg(Blank(0x1F), "t").find("<animate"), std::string::npos);
}

TEST(ScreenToSvg, GlyphsAreThoseOfCodePage437AndBlanksDrawNothing) {
  ScreenModel s = Blank();
  const std::uint8_t bytes[] = {0x01, '<', '&', 0x80, 0xE1, 0x00, 0xFF, 'A', ' ', 0x7F, 0x0E};
  for (int i = 0; i < 11; ++i) s.at(1, 1 + i).ch = bytes[i];
  const std::string svg = ScreenToSvg(s, "Tom & Jerry <1>");
  // Each glyph in the middle of its cell; blank, NUL and 0xFF draw nothing.
  const std::pair<int, const char*> glyphs[] = {{5, "\u263A"},  {15, "&lt;"}, {25, "&amp;"},  {35, "\u00C7"},
                                                {45, "\u00DF"}, {75, "A"},    {95, "\u2302"}, {105, "\u266B"}};
  std::string want;
  for (const auto& [x, glyph] : glyphs) want += "<text x=\"" + std::to_string(x) + "\" y=\"15\">" + glyph + "</text>";
  EXPECT_NE(svg.find(want), std::string::npos) << svg;
  EXPECT_EQ(svg.find("<text x=\"55\""), std::string::npos);
  EXPECT_EQ(svg.find("<text x=\"65\""), std::string::npos);
  EXPECT_EQ(svg.find("<text x=\"85\""), std::string::npos);
  EXPECT_NE(svg.find("<title>Tom &amp; Jerry &lt;1&gt;</title>"), std::string::npos);
  ExpectWellFormed(svg);
}

TEST(ScreenToSvg, BlocksAreFilledShapesThatJoin) {
  ScreenModel s = Blank();
  for (int row = 2; row <= 3; ++row)
    for (int col = 2; col <= 3; ++col) s.at(row, col).ch = 0xDB;
  s.at(5, 1).ch = 0xDF;  // upper half
  s.at(6, 1).ch = 0xDD;  // left half
  const std::string svg = ScreenToSvg(s, "t");
  EXPECT_EQ(svg.find("<text"), std::string::npos);
  const auto grey = RectsIn(svg, "#aaaaaa");
  ASSERT_EQ(grey.size(), 3u);
  auto has = [&](Box b) {
    for (const Box& r : grey)
      if (r.x == b.x && r.y == b.y && r.w == b.w && r.h == b.h) return true;
    return false;
  };
  EXPECT_TRUE(has({10, 20, 20, 40}));  // four full blocks make one square
  EXPECT_TRUE(has({0, 80, 10, 10}));
  EXPECT_TRUE(has({0, 100, 5, 20}));
}

// Which pixels along each edge of a cell at (2, 2) a box character's strokes reach.
struct Edges {
  std::set<int> up, down, left, right;
};
Edges EdgesOf(std::uint8_t ch) {
  ScreenModel s = Blank(0x0F);
  s.at(2, 2).ch = ch;
  Edges e;
  for (const Box& r : RectsIn(ScreenToSvg(s, "t"), "#ffffff")) {
    for (int p = r.x; p < r.x + r.w; ++p) {
      if (r.y <= 20) e.up.insert(p - 10);
      if (r.y + r.h >= 40) e.down.insert(p - 10);
    }
    for (int p = r.y; p < r.y + r.h; ++p) {
      if (r.x <= 10) e.left.insert(p - 20);
      if (r.x + r.w >= 20) e.right.insert(p - 20);
    }
  }
  return e;
}

TEST(ScreenToSvg, BoxLinesMeetTheirNeighboursAtEveryEdge) {
  // Across an edge a single line is 2 pixels in the middle, a double line two such
  // strokes 2 pixels apart; the same on both sides, so frames join cell to cell.
  const std::set<int> none, singleV{4, 5}, doubleV{2, 3, 6, 7}, singleH{9, 10}, doubleH{6, 7, 12, 13};
  for (int ch = 0xB3; ch <= 0xDA; ++ch) {
    SCOPED_TRACE(ch);
    const Edges e = EdgesOf(static_cast<std::uint8_t>(ch));
    for (const auto* side : {&e.up, &e.down}) EXPECT_TRUE(*side == none || *side == singleV || *side == doubleV);
    for (const auto* side : {&e.left, &e.right}) EXPECT_TRUE(*side == none || *side == singleH || *side == doubleH);
    EXPECT_FALSE(e.up.empty() && e.down.empty() && e.left.empty() && e.right.empty());
  }
  // A few by name: the arms each character has and how many lines each carries.
  const struct {
    std::uint8_t ch;
    std::set<int> up, down, left, right;
  } cases[] = {
      {0xDA, none, singleV, none, singleH},        // single top left corner
      {0xC9, none, doubleV, none, doubleH},        // double top left corner
      {0xD1, none, singleV, doubleH, doubleH},     // double across, single down
      {0xB6, doubleV, doubleV, singleH, none},     // double up and down, single left
      {0xD8, singleV, singleV, doubleH, doubleH},  // single through double
      {0xCE, doubleV, doubleV, doubleH, doubleH},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.ch));
    const Edges e = EdgesOf(c.ch);
    EXPECT_EQ(e.up, c.up);
    EXPECT_EQ(e.down, c.down);
    EXPECT_EQ(e.left, c.left);
    EXPECT_EQ(e.right, c.right);
  }
}

TEST(ScreenToSvg, TheCursorBlinksInItsCellsForegroundColour) {
  ScreenModel s = Blank(0x1E);
  s.cursorRow = 4;
  s.cursorCol = 7;
  EXPECT_EQ(ScreenToSvg(s, "t").find("<animate"), std::string::npos);  // hidden
  s.cursor = CursorShape::Overtype;
  const std::string under = ScreenToSvg(s, "t");
  EXPECT_NE(under.find("<rect x=\"60\" y=\"77\" width=\"10\" height=\"2\"/>"), std::string::npos);
  EXPECT_EQ(under.rfind("<g fill=\"#ffff55\">"), under.find("<g fill=\"#ffff55\">"));
  ASSERT_NE(under.find("<g fill=\"#ffff55\"><animate"), std::string::npos);
  s.cursor = CursorShape::Insert;
  EXPECT_NE(ScreenToSvg(s, "t").find("<rect x=\"60\" y=\"60\" width=\"10\" height=\"20\"/>"), std::string::npos);
}

TEST(ScreenToSvg, AFullScreenOfEveryByteAndAttributeIsWellFormed) {
  ScreenModel s;
  for (std::size_t i = 0; i < s.cells.size(); ++i)
    s.cells[i] = {static_cast<std::uint8_t>(i & 255), static_cast<std::uint8_t>((i * 7) & 255)};
  s.cursor = CursorShape::Insert;
  ExpectWellFormed(ScreenToSvg(s, "every byte"));
}

}  // namespace
}  // namespace slop

#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace slop {
namespace {

TEST(Cp437, GlyphsTheProgramDrawsWith) {
  struct Case {
    int byte;
    char32_t glyph;
  };
  const Case cases[] = {
      {0x00, U' '}, {0x01, U'☺'}, {0x02, U'☻'}, {0x03, U'♥'},      {0x07, U'•'}, {0x0A, U'◙'}, {0x0D, U'♪'},
      {0x10, U'►'}, {0x1B, U'←'}, {0x1F, U'▼'}, {0x20, U' '},      {0x41, U'A'}, {0x7E, U'~'}, {0x7F, U'⌂'},
      {0x80, U'Ç'}, {0x82, U'é'}, {0xB3, U'│'}, {0xBA, U'║'},      {0xBB, U'╗'}, {0xBC, U'╝'}, {0xBF, U'┐'},
      {0xC0, U'└'}, {0xC4, U'─'}, {0xC8, U'╚'}, {0xC9, U'╔'},      {0xCD, U'═'}, {0xD9, U'┘'}, {0xDA, U'┌'},
      {0xDB, U'█'}, {0xDC, U'▄'}, {0xDD, U'▌'}, {0xDE, U'▐'},      {0xDF, U'▀'}, {0xE1, U'ß'}, {0xE6, U'µ'},
      {0xF9, U'∙'}, {0xFA, U'·'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Cp437ToUnicode(static_cast<std::uint8_t>(c.byte)), c.glyph) << "byte " << c.byte;
}

TEST(Cp437, EveryGlyphMapsBackToItsByte) {
  for (int b = 1; b < 256; ++b)
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(b))), b) << "byte " << b;
  EXPECT_EQ(UnicodeToCp437(U'\0'), 0x20);
  EXPECT_EQ(UnicodeToCp437(U'β'), 0xE1);  // look-alikes
  EXPECT_EQ(UnicodeToCp437(U'μ'), 0xE6);
  EXPECT_EQ(UnicodeToCp437(U'€'), -1);
  EXPECT_EQ(UnicodeToCp437(U'\u00FE'), -1);  // thorn is not in the code page
  EXPECT_EQ(UnicodeToCp437(0x1F600), -1);
}

TEST(Cp437, Utf8Encoding) {
  std::string out;
  for (char32_t cp : {U'A', U'é', U'═', U'\U0001F600'}) AppendUtf8(out, cp);
  EXPECT_EQ(out, "A\xC3\xA9\xE2\x95\x90\xF0\x9F\x98\x80");
}

// Names from the command line: the glyph where the code page has one, "?" for a
// character it lacks and for each byte that is no part of valid UTF-8.
TEST(Cp437, NamesInUtf8ShowAsTheirGlyphs) {
  const std::pair<std::string, std::string> cases[] = {
      {"DERBY", "DERBY"},
      {"CAF\xC3\x89", "CAF\x90"},                             // CAFÉ
      {"\xD0\x94\xD0\x95\xD0\xA0\xD0\x91\xD0\x98", "?????"},  // ДЕРБИ
      {"a\xC3\xBC\xC2\xBD/\xE2\x95\x90", "a\x81\xAB/\xCD"},   // ü ½ ═
      {"x\xE2\x82\xAC", "x?"},                                // € is not in the code page
      {"\xF0\x9F\x98\x80", "?"},                              // an emoji
      {"\xE2\x98\xBA", "?"},                                  // ☺ stands for a control byte
      {"\xFF\xFE", "??"},                                     // never UTF-8
      {"CAF\xC3", "CAF?"},                                    // cut off at the end
      {"\xC3(", "?("},                                        // a lead without its follower
      {"\x89\x89", "??"},                                     // followers alone
      {"\xC0\xAF", "??"},                                     // an overlong slash
      {"\xE0\x80\xAF", "???"},
      {"\xED\xA0\x80", "???"},       // a surrogate
      {"\xF4\x90\x80\x80", "????"},  // past U+10FFFF
  };
  for (const auto& [utf8, cp437] : cases) EXPECT_EQ(Utf8ToCp437(utf8), cp437) << utf8;
}

// Lists' and records' texts leave the program as the glyphs the screen shows, byte
// for byte: NUL as a blank, the control range as its pictures.
TEST(Cp437, TextsInUtf8AreTheirGlyphs) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"CUBS 1", "CUBS 1"},
      {std::string("A\0B", 3), "A B"},
      {"\x01\x1B\x7F", "\xE2\x98\xBA\xE2\x86\x90\xE2\x8C\x82"},  // ☺ ← ⌂
      {"CAF\x90", "CAF\xC3\x89"},                                // CAFÉ
      {"\xC9\xCD\xBB", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"},  // ╔═╗
      {"\xFF", "\xC2\xA0"},
  };
  for (const auto& [cp437, utf8] : cases) EXPECT_EQ(Cp437ToUtf8(cp437), utf8) << cp437;
  for (int b = 0x80; b < 0x100; ++b) {  // and back, for every glyph a name can hold
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(one)), one) << "byte " << b;
  }
}

// Only the blanks at the ends go, and only what counts as a blank there: a NUL or a tab
// in a field is text unless the caller says otherwise.
TEST(Cp437, TrimmingBlanks) {
  struct Case {
    std::string text, blanks, both, left, right;
  };
  const Case cases[] = {
      {"", " ", "", "", ""},
      {"    ", " ", "", "", ""},
      {"CUBS", " ", "CUBS", "CUBS", "CUBS"},
      {"  AMY  LEE ", " ", "AMY  LEE", "AMY  LEE ", "  AMY  LEE"},
      {std::string(" \0A\t ", 5), " ", std::string("\0A\t", 3), std::string("\0A\t ", 4), std::string(" \0A\t", 4)},
      {" \tlp: no queue \r", " \r", "\tlp: no queue", "\tlp: no queue \r", " \tlp: no queue"},
      {"\t W/\"x\" \t", " \t", "W/\"x\"", "W/\"x\" \t", "\t W/\"x\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TrimBlanks(c.text, c.blanks), c.both) << "[" << c.text << "]";
    EXPECT_EQ(TrimLeftBlanks(c.text, c.blanks), c.left) << "[" << c.text << "]";
    EXPECT_EQ(TrimRightBlanks(c.text, c.blanks), c.right) << "[" << c.text << "]";
    if (c.blanks == " ") {
      EXPECT_EQ(TrimBlanks(c.text), c.both) << "[" << c.text << "]";
    }
  }
}

}  // namespace
}  // namespace slop

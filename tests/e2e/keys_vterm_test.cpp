// The key decoder fed the bytes a real terminal emulator sends for each key.
#include <gtest/gtest.h>

#include <vector>

#include "platform/cp437.h"
#include "platform/terminal/keydecoder.h"
#include "vtharness.h"

namespace slop {
namespace {

struct KeyCase {
  const char* name;
  VTermKey key;  // VTERM_KEY_NONE: a character
  std::uint32_t ch;
  VTermModifier mod;
  int code;
};

// Decodes what the emulator sends for one key press.
std::vector<int> Press(vt::VtScreen& v, const KeyCase& k) {
  if (k.key == VTERM_KEY_NONE)
    v.Char(k.ch, k.mod);
  else
    v.Key(k.key, k.mod);
  KeyDecoder d;
  d.Feed(v.TakeOutput(), 0);
  d.Expire(KeyDecoder::kDefaultEscWaitNs);
  std::vector<int> keys;
  while (d.HasKey()) keys.push_back(d.TakeKey());
  return keys;
}

constexpr auto kNone = VTERM_MOD_NONE, kShift = VTERM_MOD_SHIFT, kCtrl = VTERM_MOD_CTRL, kAlt = VTERM_MOD_ALT;

const KeyCase kNamedKeys[] = {
    {"Backspace", VTERM_KEY_BACKSPACE, 0, kNone, 8},
    {"Tab", VTERM_KEY_TAB, 0, kNone, 9},
    {"Enter", VTERM_KEY_ENTER, 0, kNone, 13},
    {"Esc", VTERM_KEY_ESCAPE, 0, kNone, 27},
    {"Shift+Tab", VTERM_KEY_TAB, 0, kShift, -15},
    {"Up", VTERM_KEY_UP, 0, kNone, -72},
    {"Down", VTERM_KEY_DOWN, 0, kNone, -80},
    {"Left", VTERM_KEY_LEFT, 0, kNone, -75},
    {"Right", VTERM_KEY_RIGHT, 0, kNone, -77},
    {"Home", VTERM_KEY_HOME, 0, kNone, -71},
    {"End", VTERM_KEY_END, 0, kNone, -79},
    {"Ins", VTERM_KEY_INS, 0, kNone, -82},
    {"Del", VTERM_KEY_DEL, 0, kNone, -83},
    {"PgUp", VTERM_KEY_PAGEUP, 0, kNone, -73},
    {"PgDn", VTERM_KEY_PAGEDOWN, 0, kNone, -81},
    {"Ctrl+Up", VTERM_KEY_UP, 0, kCtrl, -141},
    {"Alt+Down", VTERM_KEY_DOWN, 0, kAlt, -160},
    {"Ctrl+Del", VTERM_KEY_DEL, 0, kCtrl, -147},
    {"Shift+F1", static_cast<VTermKey>(VTERM_KEY_FUNCTION(1)), 0, kShift, -84},
    {"Ctrl+F5", static_cast<VTermKey>(VTERM_KEY_FUNCTION(5)), 0, kCtrl, -98},
    {"Ctrl+Backspace", VTERM_KEY_BACKSPACE, 0, kCtrl, 127},
    {"Space", VTERM_KEY_NONE, ' ', kNone, 32},
    {"Alt+C", VTERM_KEY_NONE, 'c', kAlt, -46},
    {"Alt+R", VTERM_KEY_NONE, 'r', kAlt, -19},
    {"Alt+Shift+C", VTERM_KEY_NONE, 'C', kAlt, -46},
    {"Ctrl+D", VTERM_KEY_NONE, 'd', kCtrl, 4},
    {"Ctrl+G", VTERM_KEY_NONE, 'g', kCtrl, 7},
    {"Ctrl+N", VTERM_KEY_NONE, 'n', kCtrl, 14},
    {"Ctrl+P", VTERM_KEY_NONE, 'p', kCtrl, 16},
    {"Ctrl+C", VTERM_KEY_NONE, 'c', kCtrl, 3},
    {"Ctrl+Shift+A", VTERM_KEY_NONE, 'A', static_cast<VTermModifier>(kCtrl | kShift), 1},
};

// Each key in both cursor-key modes of the emulator.
TEST(KeysFromEmulator, TheKeyCodeTable) {
  for (const char* mode : {"\x1b[?1l\x1b>", "\x1b[?1h\x1b="}) {
    vt::VtScreen v;
    v.Feed(mode);
    for (const auto& k : kNamedKeys)
      EXPECT_EQ(Press(v, k), std::vector<int>{k.code}) << k.name << (mode[4] == 'h' ? " (application mode)" : "");
    for (int n = 1; n <= 10; ++n) {
      KeyCase f{"F", static_cast<VTermKey>(VTERM_KEY_FUNCTION(n)), 0, kNone, -58 - n};
      EXPECT_EQ(Press(v, f), std::vector<int>{f.code}) << "F" << n;
    }
  }
}

TEST(KeysFromEmulator, CtrlLettersAndAltLetters) {
  // PC scan codes of a..z: Alt+letter is minus the letter's scan code.
  const int scan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                        49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  vt::VtScreen v;
  for (int i = 0; i < 26; ++i) {
    auto letter = static_cast<std::uint32_t>('a' + i);
    EXPECT_EQ(Press(v, {"Ctrl", VTERM_KEY_NONE, letter, kCtrl, i + 1}), std::vector<int>{i + 1}) << char(letter);
    EXPECT_EQ(Press(v, {"Alt", VTERM_KEY_NONE, letter, kAlt, -scan[i]}), std::vector<int>{-scan[i]}) << char(letter);
  }
}

TEST(KeysFromEmulator, EveryPrintableCharacter) {
  vt::VtScreen v;
  for (int b = 32; b < 256; ++b) {
    if (b == 127) continue;  // the house glyph: no key types it on the PC
    KeyCase k{"char", VTERM_KEY_NONE, static_cast<std::uint32_t>(Cp437ToUnicode(static_cast<std::uint8_t>(b))), kNone,
              b};
    EXPECT_EQ(Press(v, k), std::vector<int>{b}) << "CP437 " << b;
  }
}

}  // namespace
}  // namespace slop

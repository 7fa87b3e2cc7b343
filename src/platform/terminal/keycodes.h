#pragma once
// The key codes of the PC keyboard, the one vocabulary of keys: the terminal's key
// decoder produces them and every screen acts on them. An ordinary key gives its
// character code (0..255); a key whose character code is 0 (cursor and function keys,
// Alt combinations) gives minus its scan code.
#include <array>
#include <cstddef>
#include <cstdint>

namespace slop {

using KeyCode = std::int16_t;

namespace key {
constexpr KeyCode Backspace = 8, Tab = 9, Enter = 13, Esc = 27, Space = 32;
constexpr KeyCode CtrlBackspace = 127;
constexpr KeyCode CtrlAt = -3, AltBackspace = -14, ShiftTab = -15, AltEnter = -28, AltTab = -165;
constexpr KeyCode Up = -72, Down = -80, Left = -75, Right = -77;
constexpr KeyCode Home = -71, End = -79, PgUp = -73, PgDn = -81, Ins = -82, Del = -83;
constexpr KeyCode F1 = -59, F10 = -68, F11 = -133, F12 = -134, AltC = -46, AltR = -19;
constexpr KeyCode Ctrl(char letter) { return static_cast<KeyCode>(letter - 'A' + 1); }
// Alt held with a key of the main block: minus that key's scan code.
constexpr KeyCode AltScan(int scan) { return static_cast<KeyCode>(-scan); }
}  // namespace key

// The extended keys, each with the codes the PC gives it alone and with Shift, Ctrl
// or Alt held.
enum class ExtendedKey { Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del };
struct KeyVariants {
  KeyCode plain, shift, ctrl, alt;
};
inline constexpr std::array<KeyVariants, 10> kExtendedKeys = {{
    {key::Up, key::Up, -141, -152},
    {key::Down, key::Down, -145, -160},
    {key::Left, key::Left, -115, -155},
    {key::Right, key::Right, -116, -157},
    {key::Home, key::Home, -119, -151},
    {key::End, key::End, -117, -159},
    {key::PgUp, key::PgUp, -132, -153},
    {key::PgDn, key::PgDn, -118, -161},
    {key::Ins, key::Ins, -146, -162},
    {key::Del, key::Del, -147, -163},
}};
constexpr const KeyVariants& Variants(ExtendedKey k) { return kExtendedKeys[static_cast<std::size_t>(k)]; }

// Function key n (1..12): F1..F10 run in four blocks of ten, F11 and F12 apart.
constexpr KeyVariants FunctionKeyVariants(int n) {
  if (n >= 11) {
    const int i = n - 11;
    return {static_cast<KeyCode>(key::F11 - i), static_cast<KeyCode>(-135 - i), static_cast<KeyCode>(-137 - i),
            static_cast<KeyCode>(-139 - i)};
  }
  const int i = n - 1;
  return {static_cast<KeyCode>(key::F1 - i), static_cast<KeyCode>(-84 - i), static_cast<KeyCode>(-94 - i),
          static_cast<KeyCode>(-104 - i)};
}

// PC scan codes of the letter keys a..z, and of the digit row 1234567890-= with Alt
// held (Alt+1 is -120).
inline constexpr std::array<std::uint8_t, 26> kLetterScan = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                             49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
constexpr int kAltDigitRowScan = 120;
// The punctuation keys of the main block with their scan codes (each key for both its
// characters).
struct ScanOfChar {
  char c;
  std::uint8_t scan;
};
inline constexpr std::array<ScanOfChar, 18> kPunctuationScan = {{
    {'[', 26},
    {'{', 26},
    {']', 27},
    {'}', 27},
    {';', 39},
    {':', 39},
    {'\'', 40},
    {'"', 40},
    {'`', 41},
    {'~', 41},
    {'\\', 43},
    {'|', 43},
    {',', 51},
    {'<', 51},
    {'.', 52},
    {'>', 52},
    {'/', 53},
    {'?', 53},
}};

// True for every code a key press can give the program: a character code, or one of
// the extended codes above.
constexpr bool IsKnownKey(KeyCode k) {
  if (k >= 0 && k <= 255) return true;
  if (k == key::CtrlAt || k == key::AltBackspace || k == key::ShiftTab || k == key::AltEnter || k == key::AltTab)
    return true;
  for (const KeyVariants& v : kExtendedKeys)
    if (k == v.plain || k == v.shift || k == v.ctrl || k == v.alt) return true;
  for (int n = 1; n <= 12; ++n) {
    const KeyVariants v = FunctionKeyVariants(n);
    if (k == v.plain || k == v.shift || k == v.ctrl || k == v.alt) return true;
  }
  for (std::uint8_t scan : kLetterScan)
    if (k == key::AltScan(scan)) return true;
  if (k <= key::AltScan(kAltDigitRowScan) && k > key::AltScan(kAltDigitRowScan + 12)) return true;
  for (const ScanOfChar& p : kPunctuationScan)
    if (k == key::AltScan(p.scan)) return true;
  return false;
}

}  // namespace slop

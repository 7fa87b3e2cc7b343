#include "platform/terminal/keydecoder.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace slop {
namespace {

constexpr std::int64_t kMs = 1'000'000;

// Alt held with a key of the main block ('a'..'z', the digit row, the punctuation keys),
// by the scan code tables the decoder uses.
constexpr int Alt(char c) {
  if (c >= 'a' && c <= 'z') return key::AltScan(kLetterScan[static_cast<std::size_t>(c - 'a')]);
  constexpr const char* kDigitRow = "1234567890-=";
  for (int i = 0; kDigitRow[i] != '\0'; ++i)
    if (kDigitRow[i] == c) return key::AltScan(kAltDigitRowScan + i);
  for (const ScanOfChar& p : kPunctuationScan)
    if (p.c == c) return key::AltScan(p.scan);
  return 0;
}

// Every key decoded from `bytes` arriving at once, with the Esc wait run out after.
std::vector<int> Decode(std::string_view bytes) {
  KeyDecoder d;
  d.Feed(bytes, 0);
  d.Expire(1000 * kMs);
  std::vector<int> keys;
  while (d.HasKey()) keys.push_back(d.TakeKey());
  return keys;
}

// The same, one byte at a time, each 1 ms after the one before.
std::vector<int> DecodeByteByByte(std::string_view bytes) {
  KeyDecoder d;
  std::int64_t t = 0;
  for (char c : bytes) d.Feed(std::string_view(&c, 1), t += kMs);
  d.Expire(t + 1000 * kMs);
  std::vector<int> keys;
  while (d.HasKey()) keys.push_back(d.TakeKey());
  return keys;
}

TEST(KeyDecoder, SequencesGiveThePcKeyCodes) {
  struct Case {
    const char* bytes;
    std::vector<int> keys;
  };
  const Case cases[] = {
      {"a", {'a'}},
      {"\r", {key::Enter}},
      {"\t", {key::Tab}},
      {"\x7f", {key::Backspace}},
      {"\x08", {key::Backspace}},
      {"\x03", {key::Ctrl('C')}},
      {"\x0e", {key::Ctrl('N')}},
      {"\x13\x11\x1a", {key::Ctrl('S'), key::Ctrl('Q'), key::Ctrl('Z')}},  // Ctrl+S, Ctrl+Q, Ctrl+Z are keys
      {"\x1b[A", {key::Up}},
      {"\x1bOA", {key::Up}},
      {"\x1b[B", {key::Down}},
      {"\x1b[D", {key::Left}},
      {"\x1bOC", {key::Right}},
      {"\x1b[H", {key::Home}},
      {"\x1bOH", {key::Home}},
      {"\x1b[1~", {key::Home}},
      {"\x1b[7~", {key::Home}},
      {"\x1b[F", {key::End}},
      {"\x1bOF", {key::End}},
      {"\x1b[4~", {key::End}},
      {"\x1b[8~", {key::End}},
      {"\x1b[2~", {key::Ins}},
      {"\x1b[3~", {key::Del}},
      {"\x1b[5~", {key::PgUp}},
      {"\x1b[6~", {key::PgDn}},
      {"\x1b[Z", {key::ShiftTab}},
      {"\x1bOP", {key::F1}},
      {"\x1bOS", {FunctionKeyVariants(4).plain}},
      {"\x1b[15~", {FunctionKeyVariants(5).plain}},
      {"\x1b[21~", {key::F10}},
      {"\x1b[[A", {key::F1}},
      {"\x1b[[E", {FunctionKeyVariants(5).plain}},
      {"\x1b[11~", {key::F1}},
      {"\x1b[23~", {key::F11}},
      {"\x1b[24~", {key::F12}},
      // xterm modifiers: 2 Shift, 3 Alt, 5 Ctrl
      {"\x1b[1;5A", {Variants(ExtendedKey::Up).ctrl}},
      {"\x1b[1;3B", {Variants(ExtendedKey::Down).alt}},
      {"\x1b[1;2C", {key::Right}},
      {"\x1b[1;5D", {Variants(ExtendedKey::Left).ctrl}},
      {"\x1b[3;5~", {Variants(ExtendedKey::Del).ctrl}},
      {"\x1b[1;2P", {FunctionKeyVariants(1).shift}},
      {"\x1b[15;5~", {FunctionKeyVariants(5).ctrl}},
      {"\x1b[21;3~", {FunctionKeyVariants(10).alt}},
      {"\x1bO5A", {Variants(ExtendedKey::Up).ctrl}},
      // Alt as an Esc prefix
      {"\x1b"
       "c",
       {key::AltC}},
      {"\x1b"
       "C",
       {key::AltC}},
      {"\x1br", {key::AltR}},
      {"\x1bq", {Alt('q')}},
      {"\x1bm", {Alt('m')}},
      {"\x1b"
       "1",
       {Alt('1')}},
      {"\x1b"
       "0",
       {Alt('0')}},
      {"\x1b=", {Alt('=')}},
      {"\x1b\x7f", {key::AltBackspace}},
      {"\x1b\r", {key::AltEnter}},
      // the CSI u and modifyOtherKeys forms
      {"\x1b[65;5u", {key::Ctrl('A')}},
      {"\x1b[105;5u", {key::Tab}},
      {"\x1b[99;3u", {key::AltC}},
      {"\x1b[127;5u", {key::CtrlBackspace}},
      {"\x1b[27;5;110~", {key::Ctrl('N')}},
      {"\x1b[64;5u", {key::CtrlAt}},
      {"\x1b[233u", {130}},
      // UTF-8 to CP437
      {"\xc3\xa9", {130}},
      {"\xc3\x87x", {128, 'x'}},
      {"\xe2\x95\x90", {205}},
      {"\xc2\xa0", {255}},
      // dropped: no CP437 byte, the control-range pictures, broken UTF-8
      {"\xe2\x82\xac!", {'!'}},
      {"\xe2\x98\xba!", {'!'}},
      {"\xc3(", {'('}},
      {"\xff!", {'!'}},
      // swallowed whole: replies and reports the program never asked for
      {"\x1b[?1;2c!", {'!'}},
      {"\x1b[200~x", {'x'}},
      {"\x1b[<0;10;5M!", {'!'}},
      {"\x1b[12;40R!", {'!'}},
      {"\x1b[1 q!", {'!'}},
      {"\x1b]11;rgb:0000/0000/0000\x07!", {'!'}},
      {"\x1b]0;title\x1b\\!", {'!'}},
      {"\x1b[99X!", {'!'}},
      {"\x1bO7z!", {'!'}},
      // broken off by a character typed after them, which is kept (whether char is signed or not)
      {"\x1bO\xc3\xa9", {130}},
      {"\x1b[\xc3\xa9", {130}},
      {"\x1bO5\xc3\xa9", {130}},
      // several keys in one read
      {"\x1b[A\x1b[B\r", {key::Up, key::Down, key::Enter}},
      {"\x1b\x1b[A", {key::Esc, key::Up}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decode(c.bytes), c.keys) << "bytes: " << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(DecodeByteByByte(c.bytes), c.keys) << "byte by byte: " << testing::PrintToString(std::string(c.bytes));
  }
}

// The names above stand for the PC's own key codes, which the Key Code dialog shows and
// the screens compare with.
TEST(KeyDecoder, TheKeyNamesAreThePcCodes) {
  const std::pair<int, int> cases[] = {
      {key::Up, -72},
      {key::Down, -80},
      {key::Left, -75},
      {key::Right, -77},
      {key::Home, -71},
      {key::End, -79},
      {key::PgUp, -73},
      {key::PgDn, -81},
      {key::Ins, -82},
      {key::Del, -83},
      {key::ShiftTab, -15},
      {key::F1, -59},
      {key::F10, -68},
      {key::F11, -133},
      {key::F12, -134},
      {key::AltC, -46},
      {key::AltR, -19},
      {key::CtrlAt, -3},
      {key::AltBackspace, -14},
      {key::AltEnter, -28},
      {FunctionKeyVariants(4).plain, -62},
      {FunctionKeyVariants(5).plain, -63},
      {Variants(ExtendedKey::Up).ctrl, -141},
      {Variants(ExtendedKey::Down).alt, -160},
      {Variants(ExtendedKey::Left).ctrl, -115},
      {Variants(ExtendedKey::Del).ctrl, -147},
      {FunctionKeyVariants(1).shift, -84},
      {FunctionKeyVariants(5).ctrl, -98},
      {FunctionKeyVariants(10).alt, -113},
      {Alt('q'), -16},
      {Alt('m'), -50},
      {Alt('o'), -24},
      {Alt('1'), -120},
      {Alt('0'), -129},
      {Alt('='), -131},
      {Alt('['), -26},
      {Alt(']'), -27},
  };
  for (const auto& [name, code] : cases) EXPECT_EQ(name, code);
}

TEST(KeyDecoder, LoneEscWaitsForTheRestOfASequence) {
  KeyDecoder d;
  d.Feed("\x1b", 100 * kMs);
  EXPECT_FALSE(d.HasKey());
  ASSERT_TRUE(d.Waiting());
  EXPECT_EQ(d.Deadline(), 125 * kMs);
  d.Expire(124 * kMs);
  EXPECT_FALSE(d.HasKey());
  d.Feed("[A", 110 * kMs);  // the rest arrives in time: one key, no Esc
  ASSERT_TRUE(d.HasKey());
  EXPECT_EQ(d.TakeKey(), key::Up);
  EXPECT_FALSE(d.HasKey());
  EXPECT_FALSE(d.Waiting());

  d.Feed("\x1b", 200 * kMs);
  d.Expire(225 * kMs);
  ASSERT_TRUE(d.HasKey());
  EXPECT_EQ(d.TakeKey(), key::Esc);
  EXPECT_FALSE(d.Waiting());
}

TEST(KeyDecoder, UnfinishedSequencesSettleWhenTheWaitRunsOut) {
  struct Case {
    const char* bytes;
    std::vector<int> keys;
  };
  const Case cases[] = {
      {"\x1b[", {Alt('[')}},  // Alt+[
      {"\x1bO", {Alt('o')}},  // Alt+O
      {"\x1b]", {Alt(']')}},  // Alt+]
      {"\x1b[1;", {}},        // a sequence cut short is dropped
      {"\x1b]0;unterminated", {}},
      {"\xe2\x95", {}},
  };
  for (const auto& c : cases) {
    KeyDecoder d;
    d.Feed(c.bytes, 0);
    EXPECT_FALSE(d.HasKey()) << c.bytes;
    d.Expire(25 * kMs);
    std::vector<int> keys;
    while (d.HasKey()) keys.push_back(d.TakeKey());
    EXPECT_EQ(keys, c.keys) << testing::PrintToString(std::string(c.bytes));
    EXPECT_FALSE(d.Waiting());
  }
}

TEST(KeyDecoder, WaitIsAdjustableAndCountsFromTheHeldBytes) {
  KeyDecoder d(5 * kMs);
  d.Feed("x\x1b", 0);
  EXPECT_EQ(d.TakeKey(), 'x');
  d.Expire(4 * kMs);
  EXPECT_FALSE(d.HasKey());
  d.Expire(5 * kMs);
  EXPECT_EQ(d.TakeKey(), key::Esc);

  d.SetEscWaitNs(50 * kMs);
  d.Feed("\x1b[1;", 100 * kMs);
  d.Feed("5", 140 * kMs);  // still the same sequence: the wait counts from its first byte
  d.Expire(149 * kMs);
  EXPECT_TRUE(d.Waiting());
  d.Expire(150 * kMs);
  EXPECT_FALSE(d.Waiting());
  EXPECT_FALSE(d.HasKey());

  d.Feed("\x1b[A\x1b", 200 * kMs);  // Esc held back after a finished sequence
  EXPECT_EQ(d.TakeKey(), key::Up);
  EXPECT_EQ(d.Deadline(), 250 * kMs);
}

TEST(KeyDecoder, ClearDropsKeysAndHeldBytes) {
  KeyDecoder d;
  d.Feed("ab\x1b[", 0);
  d.Clear();
  EXPECT_FALSE(d.HasKey());
  EXPECT_FALSE(d.Waiting());
  d.Feed("A", kMs);
  EXPECT_EQ(d.TakeKey(), 'A');
}

}  // namespace
}  // namespace slop

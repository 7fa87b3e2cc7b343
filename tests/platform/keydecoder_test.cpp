#include "platform/keydecoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace slop {
namespace {

constexpr std::int64_t kMs = 1'000'000;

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
      {"a", {'a'}}, {"\r", {13}}, {"\t", {9}}, {"\x7f", {8}}, {"\x08", {8}}, {"\x03", {3}}, {"\x0e", {14}},
      {"\x13\x11\x1a", {19, 17, 26}},  // Ctrl+S, Ctrl+Q, Ctrl+Z are keys
      {"\x1b[A", {-72}}, {"\x1bOA", {-72}}, {"\x1b[B", {-80}}, {"\x1b[D", {-75}}, {"\x1bOC", {-77}},
      {"\x1b[H", {-71}}, {"\x1bOH", {-71}}, {"\x1b[1~", {-71}}, {"\x1b[7~", {-71}},
      {"\x1b[F", {-79}}, {"\x1bOF", {-79}}, {"\x1b[4~", {-79}}, {"\x1b[8~", {-79}},
      {"\x1b[2~", {-82}}, {"\x1b[3~", {-83}}, {"\x1b[5~", {-73}}, {"\x1b[6~", {-81}},
      {"\x1b[Z", {-15}},
      {"\x1bOP", {-59}}, {"\x1bOS", {-62}}, {"\x1b[15~", {-63}}, {"\x1b[21~", {-68}}, {"\x1b[[A", {-59}},
      {"\x1b[[E", {-63}}, {"\x1b[11~", {-59}}, {"\x1b[23~", {-133}}, {"\x1b[24~", {-134}},
      // xterm modifiers: 2 Shift, 3 Alt, 5 Ctrl
      {"\x1b[1;5A", {-141}}, {"\x1b[1;3B", {-160}}, {"\x1b[1;2C", {-77}}, {"\x1b[1;5D", {-115}},
      {"\x1b[3;5~", {-147}}, {"\x1b[1;2P", {-84}}, {"\x1b[15;5~", {-98}}, {"\x1b[21;3~", {-113}},
      {"\x1bO5A", {-141}},
      // Alt as an Esc prefix
      {"\x1b" "c", {-46}}, {"\x1b" "C", {-46}}, {"\x1br", {-19}}, {"\x1bq", {-16}}, {"\x1bm", {-50}},
      {"\x1b" "1", {-120}}, {"\x1b" "0", {-129}}, {"\x1b=", {-131}}, {"\x1b\x7f", {-14}}, {"\x1b\r", {-28}},
      // the CSI u and modifyOtherKeys forms
      {"\x1b[65;5u", {1}}, {"\x1b[105;5u", {9}}, {"\x1b[99;3u", {-46}}, {"\x1b[127;5u", {127}},
      {"\x1b[27;5;110~", {14}}, {"\x1b[64;5u", {-3}}, {"\x1b[233u", {130}},
      // UTF-8 to CP437
      {"\xc3\xa9", {130}}, {"\xc3\x87x", {128, 'x'}}, {"\xe2\x95\x90", {205}}, {"\xc2\xa0", {255}},
      // dropped: no CP437 byte, the control-range pictures, broken UTF-8
      {"\xe2\x82\xac!", {'!'}}, {"\xe2\x98\xba!", {'!'}}, {"\xc3(", {'('}}, {"\xff!", {'!'}},
      // swallowed whole: replies and reports the program never asked for
      {"\x1b[?1;2c!", {'!'}}, {"\x1b[200~x", {'x'}}, {"\x1b[<0;10;5M!", {'!'}}, {"\x1b[12;40R!", {'!'}},
      {"\x1b[1 q!", {'!'}}, {"\x1b]11;rgb:0000/0000/0000\x07!", {'!'}}, {"\x1b]0;title\x1b\\!", {'!'}},
      {"\x1b[99X!", {'!'}}, {"\x1bO7z!", {'!'}},
      // broken off by a character typed after them, which is kept (whether char is signed or not)
      {"\x1bO\xc3\xa9", {130}}, {"\x1b[\xc3\xa9", {130}}, {"\x1bO5\xc3\xa9", {130}},
      // several keys in one read
      {"\x1b[A\x1b[B\r", {-72, -80, 13}}, {"\x1b\x1b[A", {27, -72}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decode(c.bytes), c.keys) << "bytes: " << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(DecodeByteByByte(c.bytes), c.keys) << "byte by byte: " << testing::PrintToString(std::string(c.bytes));
  }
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
  EXPECT_EQ(d.TakeKey(), -72);
  EXPECT_FALSE(d.HasKey());
  EXPECT_FALSE(d.Waiting());

  d.Feed("\x1b", 200 * kMs);
  d.Expire(225 * kMs);
  ASSERT_TRUE(d.HasKey());
  EXPECT_EQ(d.TakeKey(), 27);
  EXPECT_FALSE(d.Waiting());
}

TEST(KeyDecoder, UnfinishedSequencesSettleWhenTheWaitRunsOut) {
  struct Case {
    const char* bytes;
    std::vector<int> keys;
  };
  const Case cases[] = {
      {"\x1b[", {-26}},         // Alt+[
      {"\x1bO", {-24}},         // Alt+O
      {"\x1b]", {-27}},         // Alt+]
      {"\x1b[1;", {}},          // a sequence cut short is dropped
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
  EXPECT_EQ(d.TakeKey(), 27);

  d.SetEscWaitNs(50 * kMs);
  d.Feed("\x1b[1;", 100 * kMs);
  d.Feed("5", 140 * kMs);  // still the same sequence: the wait counts from its first byte
  d.Expire(149 * kMs);
  EXPECT_TRUE(d.Waiting());
  d.Expire(150 * kMs);
  EXPECT_FALSE(d.Waiting());
  EXPECT_FALSE(d.HasKey());

  d.Feed("\x1b[A\x1b", 200 * kMs);  // Esc held back after a finished sequence
  EXPECT_EQ(d.TakeKey(), -72);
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

// The terminal layer in tmux, an emulator independent of libvterm.
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <sstream>

#include "tmuxharness.h"

namespace slop {
namespace {

TEST(TerminalInTmux, DrawsEchoesAndRestores) {
  vt::TmuxSession t({SLOPSTER_VTDEMO});
  if (!t.Available()) GTEST_SKIP() << t.Error();
  ASSERT_TRUE(t.WaitForText("READY")) << t.Dump();
  t.WaitStable();
  vt::TmuxCapture cap = t.Capture();
  EXPECT_EQ(cap.RowText(1).substr(0, 6), "VTDEMO");
  EXPECT_EQ(cap.Attr(1, 1), 0x1F);
  // Box and block characters, colours and blink of the character rows.
  for (int ch : {0xB3, 0xC9, 0xCD, 0xDB, 0xDF, 0x01, 0x7F}) {
    int row = 2 + ch / 80, col = 1 + ch % 80;
    EXPECT_EQ(cap.Cp437(row, col), ch) << "character " << ch;
  }
  EXPECT_EQ(cap.Attr(2, 40), 0x4E);
  EXPECT_EQ(cap.Attr(3, 40), 0x9A);
  EXPECT_EQ(cap.Attr(4, 40), 0x70);
  EXPECT_EQ(cap.Attr(6, 13), 12);    // light red on black
  EXPECT_EQ(cap.Attr(6, 17), 0x10);  // black on blue
  EXPECT_EQ(cap.Attr(6, 79), 0x4E);  // yellow on red
  EXPECT_EQ(t.Format("#{alternate_on}"), "1");

  t.SendKeys({"Up"});
  EXPECT_TRUE(t.WaitForText("KEY -72 ")) << t.Dump();
  t.SendKeys({"BTab"});
  EXPECT_TRUE(t.WaitForText("KEY -15 ")) << t.Dump();
  t.SendKeys({"C-c"});
  EXPECT_TRUE(t.WaitForText("KEY 3 ")) << t.Dump();
  t.SendText("q");
  auto status = t.WaitExit();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
  std::string stty = t.SttyAfter();
  std::istringstream words(stty);
  std::set<std::string> modes{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
  for (const char* mode : {"icanon", "echo", "isig", "icrnl", "ixon"})
    EXPECT_TRUE(modes.count(mode)) << mode << "\n" << stty;
  EXPECT_EQ(t.Format("#{alternate_on}"), "0");
  EXPECT_EQ(t.Format("#{cursor_flag}"), "1");
}

}  // namespace
}  // namespace slop

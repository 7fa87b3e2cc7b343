// The renderer's bytes read back by a real terminal emulator: every cell must come
// back with the character and attribute of the model.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "platform/terminal/renderer.h"
#include "platform/terminal/terminal_modes.h"
#include "vtharness.h"

namespace slop {
namespace {

// The cells where the emulator differs from the model, for the failure message.
std::string Differences(const vt::VtScreen& v, const ScreenModel& m) {
  std::ostringstream out;
  int shown = 0, total = 0;
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kCols; ++c) {
      const ScreenCell& cell = m.at(r, c);
      int wantCh = cell.ch == 0 ? 0x20 : cell.ch;
      if (v.Cp437(r, c) == wantCh && v.Attr(r, c) == cell.attr) continue;
      if (++total <= 10) {
        out << "(" << r << "," << c << ") want ch " << wantCh << " attr " << int(cell.attr) << ", got ch "
            << v.Cp437(r, c) << " attr " << v.Attr(r, c) << "\n";
        ++shown;
      }
    }
  }
  if (total > shown) out << "... " << total - shown << " more\n";
  return out.str();
}

struct Emulator {
  vt::VtScreen v;
  Emulator() { v.Feed(TerminalSetupBytes({})); }
};

TEST(RenderInEmulator, EveryCharacterComesBack) {
  Emulator e;
  ScreenModel m;
  for (int i = 0; i < kCells; ++i) m.cells[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i % 256), 0x07};
  e.v.Feed(RenderFrame(nullptr, m));
  EXPECT_EQ(Differences(e.v, m), "");
}

TEST(RenderInEmulator, EveryAttributeComesBack) {
  for (bool linuxConsole : {false, true}) {
    Emulator e;
    ScreenModel m;
    for (int i = 0; i < kCells; ++i)
      m.cells[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>('A' + i % 26),
                                              static_cast<std::uint8_t>(i % 256)};
    e.v.Feed(RenderFrame(nullptr, m, {linuxConsole}));
    EXPECT_EQ(Differences(e.v, m), "") << (linuxConsole ? "Linux console style" : "xterm style");
  }
}

TEST(RenderInEmulator, RandomScreensAndIncrementalFrames) {
  std::mt19937 rng(437);
  auto any = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  Emulator e;
  ScreenModel shown;
  for (auto& c : shown.cells) c = {static_cast<std::uint8_t>(any(256)), static_cast<std::uint8_t>(any(256))};
  e.v.Feed(RenderFrame(nullptr, shown));
  ASSERT_EQ(Differences(e.v, shown), "");
  for (int step = 0; step < 60; ++step) {
    ScreenModel next = shown;
    // A few boxes of one attribute (as dialogs draw), and scattered single cells.
    for (int b = any(3); b > 0; --b) {
      int top = 1 + any(kRows), left = 1 + any(kCols);
      int bottom = std::min(kRows, top + any(8)), right = std::min(kCols, left + any(30));
      auto attr = static_cast<std::uint8_t>(any(256));
      for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) next.at(r, c) = {static_cast<std::uint8_t>(any(256)), attr};
    }
    for (int k = any(40); k > 0; --k) next.at(1 + any(kRows), 1 + any(kCols)).ch = static_cast<std::uint8_t>(any(256));
    if (step % 7 == 0)
      next.at(kRows, kCols) = {static_cast<std::uint8_t>(any(256)), static_cast<std::uint8_t>(any(256))};
    next.cursor = static_cast<CursorShape>(any(3));
    next.cursorRow = 1 + any(kRows);
    next.cursorCol = 1 + any(kCols);
    e.v.Feed(RenderFrame(&shown, next));
    ASSERT_EQ(Differences(e.v, next), "") << "step " << step;
    EXPECT_EQ(e.v.CursorVisible(), next.cursor != CursorShape::Hidden) << "step " << step;
    if (next.cursor != CursorShape::Hidden) {
      EXPECT_EQ(e.v.CursorRow(), next.cursorRow) << "step " << step;
      EXPECT_EQ(e.v.CursorCol(), next.cursorCol) << "step " << step;
    }
    shown = next;
  }
}

// A pty hands a frame to its reader in pieces (2048 bytes a write, at most 4095 a
// read), cut anywhere, also inside a character. Read so, the screen is the same as
// when each frame came whole.
TEST(RenderInEmulator, FramesCutAnywhereComeBackWhole) {
  ScreenModel first;
  for (int c = 1; c <= kCols; ++c) first.at(20, c) = {static_cast<std::uint8_t>(c % 3 == 1 ? ' ' : 0xDB), 0x1F};
  // The next frame changes a few cells further on, as the next page does.
  ScreenModel second = first;
  second.at(21, 5) = {'x', 0x1F};
  second.at(21, 6) = {0xDF, 0x1F};
  const std::string bytes = RenderFrame(nullptr, first) + RenderFrame(&first, second);
  const std::string_view all(bytes);
  for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
    Emulator e;
    e.v.Feed(all.substr(0, cut));
    e.v.Feed(all.substr(cut));
    ASSERT_EQ(Differences(e.v, second), "") << "cut after byte " << cut << "\n" << e.v.Dump();
  }
  // And in many small pieces.
  for (std::size_t piece : {2, 3, 7}) {
    Emulator e;
    for (std::size_t at = 0; at < bytes.size(); at += piece) e.v.Feed(all.substr(at, piece));
    EXPECT_EQ(Differences(e.v, second), "") << "read " << piece << " bytes at a time\n" << e.v.Dump();
  }
}

TEST(RenderInEmulator, CursorShapesTellInsertFromOvertype) {
  Emulator e;
  ScreenModel m;
  e.v.Feed(RenderFrame(nullptr, m));
  EXPECT_FALSE(e.v.CursorVisible());
  ScreenModel insert = m;
  insert.cursor = CursorShape::Insert;
  insert.cursorRow = 12;
  insert.cursorCol = 5;
  e.v.Feed(RenderFrame(&m, insert));
  EXPECT_TRUE(e.v.CursorVisible());
  EXPECT_EQ(e.v.CursorShape(), VTERM_PROP_CURSORSHAPE_BLOCK);
  EXPECT_EQ(e.v.CursorRow(), 12);
  EXPECT_EQ(e.v.CursorCol(), 5);
  ScreenModel overtype = insert;
  overtype.cursor = CursorShape::Overtype;
  e.v.Feed(RenderFrame(&insert, overtype));
  EXPECT_EQ(e.v.CursorShape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
  EXPECT_TRUE(e.v.CursorVisible());
  e.v.Feed(RenderFrame(&overtype, m));
  EXPECT_FALSE(e.v.CursorVisible());
}

TEST(RenderInEmulator, RestoreLeavesTheAlternateScreenAndShowsTheCursor) {
  vt::VtScreen v;
  v.Feed("$ shell prompt");
  v.Feed(TerminalSetupBytes({}));
  EXPECT_TRUE(v.AltScreen());
  ScreenModel m;
  m.at(1, 1) = {'X', 0x4F};
  m.cursor = CursorShape::Overtype;
  // A frame cut off inside an escape sequence, as a signal may leave it.
  std::string frame = RenderFrame(nullptr, m);
  v.Feed(frame.substr(0, frame.find("\x1b[1;1H") + 3));
  v.Feed(TerminalRestoreBytes({}));
  EXPECT_FALSE(v.AltScreen());
  EXPECT_TRUE(v.CursorVisible());
  EXPECT_EQ(v.CursorShape(), VTERM_PROP_CURSORSHAPE_BLOCK);
  EXPECT_EQ(v.RowText(1, 1, 14), "$ shell prompt");
  EXPECT_EQ(v.Attr(1, 1), 7);
}

TEST(RenderInEmulator, EnlargeNoticeOnASmallTerminal) {
  vt::VtScreen v(20, 60);
  v.Feed(TerminalSetupBytes({}));
  v.Feed(RenderEnlargeNotice(20, 60));
  EXPECT_TRUE(v.Contains("Please enlarge the terminal to at least 80x25.")) << v.Dump();
  EXPECT_TRUE(v.Contains("It is now 60x20.")) << v.Dump();
  EXPECT_FALSE(v.CursorVisible());
}

}  // namespace
}  // namespace slop

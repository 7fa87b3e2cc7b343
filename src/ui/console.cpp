// Keys and cursor-based console printing.
#include "ui/console.h"

#include <string>

#include "ui/kit.h"

namespace slop {

KeyCode WaitKey(Kit& k) {
  // The type-ahead goes before the frame does: a key pressed once the prompt is on the
  // screen is an answer to it, however soon it comes.
  k.keys.Flush();
  k.Present(true);
  return k.keys.ReadKey();
}

void FlushKeys(Kit& k) { k.keys.Flush(); }

std::string PollKey(Kit& k) {
  k.Present(false);
  if (!k.keys.KeyReady()) return {};
  const KeyCode code = k.keys.ReadKey();
  if (code < 0) return std::string{'\0', static_cast<char>(-code)};
  return std::string(1, static_cast<char>(code));
}

KeyCode ReadKeyDirect(Kit& k) {
  k.Present(true);
  return k.keys.ReadKey();
}

void CatchUpScreen(Kit& k) { k.display.CatchUp(); }

void SetColors(Kit& k, int fg, int bg) {
  k.fg = fg;
  k.bg = bg;
}
void SetForeground(Kit& k, int fg) { k.fg = fg; }
void SetBackground(Kit& k, int bg) { k.bg = bg; }

namespace {
int ConsoleAttr(const Kit& k) { return ((k.bg & 7) << 4) | (k.fg & 15); }
}  // namespace

void ClearScreen(Kit& k) {
  const auto attr = static_cast<std::uint8_t>(ConsoleAttr(k));
  for (auto& cell : k.screen.cells) cell = ScreenCell{32, attr};
  LocateCursor(k, 1, 1);
}

void LocateCursor(Kit& k, int row, int col) {
  k.screen.cursorRow = row;
  k.screen.cursorCol = col;
}

void HideCursor(Kit& k) { k.screen.cursor = CursorShape::Hidden; }

void PrintText(Kit& k, const std::string& text, bool lineEnd) {
  FastPrint(k, text, k.screen.cursorRow, k.screen.cursorCol, ConsoleAttr(k));
  long index =
      static_cast<long>(k.screen.cursorRow - 1) * kCols + (k.screen.cursorCol - 1) + static_cast<long>(text.size());
  int row = static_cast<int>(index / kCols) + 1;
  int col = static_cast<int>(index % kCols) + 1;
  if (lineEnd && col != 1) {
    ++row;
    col = 1;
  } else if (lineEnd && text.empty()) {
    ++row;
  }
  if (row > kRows) row = kRows;  // callers never print past the last row; nothing scrolls
  LocateCursor(k, row, col);
}

void PrintText(Kit& k, long number, bool lineEnd) {
  const std::string digits = number < 0 ? "-" + std::to_string(-number) : " " + std::to_string(number);
  PrintText(k, digits + " ", lineEnd);
}

void Beep(Kit& k) { k.display.Bell(); }

// The mouse is never switched on: every operation stays inert.
bool MouseReset(Kit& k) { return k.mousePresent; }
void MouseShow(Kit&) {}
void MouseHide(Kit&) {}
void WaitMouseRelease(Kit&) {}
KeyCode WaitKeyOrClick(Kit& k, int& /*row*/, int& /*col*/) { return WaitKey(k); }
void MouseHit(Kit&, const HotZone*, int, int&, int&, int&, int&) {}

}  // namespace slop

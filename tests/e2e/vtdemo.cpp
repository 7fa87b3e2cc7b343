// A tiny program on the real terminal layer, for the harness's own tests: it draws a
// known frame (every CP437 character, several attributes), echoes the code of each
// key, and on command leaves by each of the ways a program can end.
//
//   slopster_vtdemo [MARKER_FILE]
//
// Keys: q quit, x quit with the "Invalid Path" message, i/o/h insert, overtype or
// hidden cursor, g bell, s SIGSEGV, a abort, b busy loop without key polls, w busy
// loop with key polls. The termination hook writes "hook <key>" to MARKER_FILE, where
// <key> is what ReadKey answers inside the hook.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/terminal/screenmodel.h"
#include "platform/terminal/terminal.h"

namespace {

using slop::ScreenModel;

void Put(ScreenModel& s, int row, int col, const std::string& text, int attr) {
  for (unsigned char c : text) {
    if (col > slop::kCols) break;
    s.at(row, col++) = {c, static_cast<std::uint8_t>(attr)};
  }
}

// The frame the tests know: row 1 a title, rows 2..5 the 256 characters (80 a row),
// row 6 all 16 foregrounds on each of 5 backgrounds, row 25 "READY".
void DrawBase(ScreenModel& s) {
  for (auto& c : s.cells) c = {' ', 0x07};
  Put(s, 1, 1, "VTDEMO", 0x1F);
  for (int ch = 0; ch < 256; ++ch) {
    int row = 2 + ch / 80, col = 1 + ch % 80;
    static const int kAttrs[] = {0x4E, 0x9A, 0x70, 0x0F};
    s.at(row, col) = {static_cast<std::uint8_t>(ch), static_cast<std::uint8_t>(kAttrs[row - 2])};
  }
  for (int i = 0; i < 80; ++i) s.at(6, i + 1) = {'#', static_cast<std::uint8_t>((i % 16) | ((i / 16) << 4))};
  Put(s, 25, 1, "READY", 112);
}

}  // namespace

int main(int argc, char** argv) {
  std::string marker = argc > 1 ? argv[1] : "";
  slop::Terminal term;
  if (std::string err = term.Open(); !err.empty()) {
    std::fprintf(stderr, "vtdemo: %s\n", err.c_str());
    return 2;
  }
  ScreenModel screen;
  DrawBase(screen);
  term.SetTerminationHook([&] {
    Put(screen, 24, 1, "SAVING", 0x4F);
    term.Present(screen, true);
    int inside = term.ReadKey();
    if (!marker.empty()) {
      if (FILE* f = std::fopen(marker.c_str(), "w")) {
        std::fprintf(f, "hook %d\n", inside);
        std::fclose(f);
      }
    }
  });
  term.Present(screen, true);
  int count = 0;
  for (;;) {
    int key = term.ReadKey();
    ++count;
    Put(screen, 10, 1, "KEY " + std::to_string(key) + "      ", 0x1F);
    Put(screen, 11, 1, "COUNT " + std::to_string(count), 0x07);
    switch (key) {
      case 'q': term.Close(); return 0;
      case 'x': term.CloseAndPrint("Invalid Path"); return 1;
      case 'i':
      case 'o':
        screen.cursor = key == 'i' ? slop::CursorShape::Insert : slop::CursorShape::Overtype;
        screen.cursorRow = 12;
        screen.cursorCol = 5;
        break;
      case 'h': screen.cursor = slop::CursorShape::Hidden; break;
      case 'g': term.Bell(); break;
      case 's': raise(SIGSEGV); break;
      case 'a': std::abort();
      case 'b':
      case 'w':
        for (long n = 0;; ++n) {
          Put(screen, 12, 1, "BUSY " + std::to_string(n), 0x07);
          term.Present(screen, false);
          if (key == 'w' && term.KeyReady()) break;
        }
        Put(screen, 13, 1, "KEY READY " + std::to_string(term.ReadKey()), 0x07);
        break;
      default: break;
    }
    term.Present(screen, true);
  }
}

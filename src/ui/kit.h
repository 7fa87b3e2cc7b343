#pragma once
// The text-mode kit: its state and services, and (through the headers included at the
// end) the screen cells, boxes and frames, keys, console printing, the few file
// operations, the status line, the menu dialog and the dormant mouse. Every screen of
// the program is drawn through these.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/speaker.h"
#include "platform/terminal/io.h"  // KeyCode and the key names (platform/terminal/keycodes.h)
#include "platform/terminal/screenmodel.h"
#include "ui/attrs.h"

namespace slop {

struct HotZone {
  std::int16_t top = 0, left = 0, bottom = 0, right = 0, code = 0;
};

// State the line editor keeps from one call to the next.
struct LineEditState {
  bool valid = false;  // a fresh field has been set up
  bool empty = true;   // that field had no characters
  int row = 0, firstCol = 0, lastCol = 0, width = 0;
  int lastCursorCol = 0;
  CursorShape savedShape = CursorShape::Hidden;
  bool insert = false;
  bool upper = false;
  int editAttr = 0;
};

// The kit's state and the services it draws on. One lives for the whole run.
struct Kit {
  Kit(Display& d, KeyInput& k, Clock& c, Speaker& s) : display(d), keys(k), clock(c), speaker(s) {}

  ScreenModel screen;
  // Console state of SetColors/ClearScreen/PrintText.
  int fg = 7, bg = 0;
  LineEditState lineEdit;
  bool mousePresent = false;
  // Set while a screen holds unsaved work (the name list editor): the terminal calls
  // it when SIGTERM or SIGHUP arrives during a key wait, before the program ends.
  std::function<void()> onTerminate;

  Display& display;
  KeyInput& keys;
  Clock& clock;  // the real clock: the 18.2 Hz tick of the tunes
  Speaker& speaker;

  // Hands the current frame to the display; busy loops call it with urgent false.
  void Present(bool urgent = true) { display.Present(screen, urgent); }
};

}  // namespace slop

// The kit's operations, one header for each source that defines them, so a screen
// includes the kit once.
#include "ui/console.h"
#include "ui/files.h"
#include "ui/ktdialog.h"
#include "ui/screen.h"
#include "ui/status.h"

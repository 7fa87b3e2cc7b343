#pragma once
// Turns the cell model into the bytes a terminal needs to show it. Pure: what the
// terminal shows now and the frame wanted go in, bytes come out; nothing is written.
#include <string>

#include "platform/terminal/screenmodel.h"

namespace slop {

struct RenderStyle {
  // The Linux text console: bold for bright foregrounds and its own cursor shapes
  // (it has no DECSCUSR).
  bool linuxConsole = false;
};

// The bytes that change a terminal showing `shown` into one showing `frame`: only the
// changed stretches of each row, a cursor move only where the output position jumps,
// an SGR only where the attribute changes. `shown` nullptr means the terminal's
// content is unknown: the screen is cleared and every cell painted. Assumes autowrap
// is off; the output position is never trusted past column 80. Ends with the hardware
// cursor hidden, or placed and shaped as `frame.cursor` says (insert: block,
// overtype: underline).
std::string RenderFrame(const ScreenModel* shown, const ScreenModel& frame, const RenderStyle& style = {});

// The SGR sequence that sets a PC attribute from scratch (colours, brightness, blink).
std::string AttributeSgr(int attr, const RenderStyle& style = {});

// A clear screen with a notice, fitted to `rows` x `cols`, asking for a terminal of
// at least 80x25.
std::string RenderEnlargeNotice(int rows, int cols);

}  // namespace slop

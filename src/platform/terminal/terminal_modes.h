#pragma once
// The terminal modes the program takes over and gives back, as byte strings, and the
// writing of bytes to the terminal.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/terminal/renderer.h"

namespace slop {

// The style for a terminal of type `term` (the TERM value, may be null).
RenderStyle StyleForTerminal(const char* term);

// Alternate screen, autowrap off, cursor hidden, a cleared screen.
std::string TerminalSetupBytes(const RenderStyle& style);

// Everything the setup changed, back to the terminal's defaults: the alternate screen
// cleared and left, colours reset, autowrap on, the cursor shown in its usual shape.
// Starts with CAN, which ends an escape sequence that a signal cut off half-way.
std::string TerminalRestoreBytes(const RenderStyle& style);

// Monotonic time in nanoseconds, for key timeouts and frame pacing.
std::int64_t TerminalNowNs();

// Writes all of `bytes` to the terminal `fd`, waiting for room when the descriptor does
// not block; gives up quietly when the terminal has gone (reading sees the hang-up).
void WriteToTerminal(int fd, std::string_view bytes);

}  // namespace slop

#include "platform/terminal_modes.h"

#include <string_view>

namespace slop {

RenderStyle StyleForTerminal(const char* term) {
  RenderStyle style;
  std::string_view t = term ? term : "";
  style.linuxConsole = t == "linux" || t.starts_with("linux-");
  return style;
}

std::string TerminalSetupBytes(const RenderStyle&) {
  return "\x1b[?1049h"  // alternate screen
         "\x1b[?7l"     // no autowrap: the last column of a row never wraps or scrolls
         "\x1b[?25l"    // cursor hidden until an edit field shows it
         "\x1b[0m\x1b[H\x1b[2J";
}

std::string TerminalRestoreBytes(const RenderStyle& style) {
  std::string out = "\x18\x1b[0m\x1b[H\x1b[2J\x1b[?7h";
  out += style.linuxConsole ? "\x1b[?0c" : "\x1b[0 q";
  out += "\x1b[?25h\x1b[?1049l";
  return out;
}

}  // namespace slop

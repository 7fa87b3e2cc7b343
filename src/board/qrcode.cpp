// QR codes through Debian's libqrencode; the drawing is ours.
#include "board/qrcode.h"

#include <qrencode.h>

namespace slop::board {

namespace {

constexpr int kQuiet = 4;  // the quiet zone a reader needs around the code

}  // namespace

QrCode MakeQrCode(const std::string& text) {
  QrCode out;
  QRcode* q = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
  if (!q) return out;
  out.size = q->width;
  out.dark.resize(static_cast<std::size_t>(q->width) * static_cast<std::size_t>(q->width));
  for (std::size_t i = 0; i < out.dark.size(); ++i) out.dark[i] = (q->data[i] & 1) != 0;
  QRcode_free(q);
  return out;
}

std::string QrSvg(const QrCode& code) {
  if (code.size == 0) return {};
  const std::string side = std::to_string(code.size + 2 * kQuiet);
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + side + " " + side +
                    "\" shape-rendering=\"crispEdges\" role=\"img\" aria-label=\"QR code of the board's address\">"
                    "<rect width=\"" +
                    side + "\" height=\"" + side + "\" fill=\"#fff\"/><path fill=\"#000\" d=\"";
  // One path: a run of dark modules in a row is one rectangle.
  for (int y = 0; y < code.size; ++y)
    for (int x = 0; x < code.size;) {
      if (!code.Dark(x, y)) {
        ++x;
        continue;
      }
      int run = 1;
      while (code.Dark(x + run, y)) ++run;
      out += "M" + std::to_string(x + kQuiet) + " " + std::to_string(y + kQuiet) + "h" + std::to_string(run) + "v1h-" +
             std::to_string(run) + "z";
      x += run;
    }
  return out + "\"/></svg>";
}

std::string QrTerminal(const QrCode& code, bool colour) {
  if (code.size == 0) return {};
  // Dark modules are drawn in the foreground colour: with `colour` that is black on a
  // white background; without it the light ones are drawn instead (a terminal's text is
  // light on dark), which gives the same picture on a dark terminal.
  static const char* const kCells[4] = {" ", "\u2580", "\u2584", "\u2588"};  // none, upper, lower, both
  std::string out;
  for (int y = -kQuiet; y < code.size + kQuiet; y += 2) {
    if (colour) out += "\x1b[30;107m";
    for (int x = -kQuiet; x < code.size + kQuiet; ++x) {
      bool top = code.Dark(x, y), bottom = code.Dark(x, y + 1);
      if (!colour) {
        top = !top;
        bottom = !bottom;
      }
      out += kCells[(top ? 1 : 0) + (bottom ? 2 : 0)];
    }
    if (colour) out += "\x1b[0m";
    out += "\n";
  }
  return out;
}

}  // namespace slop::board

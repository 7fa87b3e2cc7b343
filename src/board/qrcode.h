#pragma once
// The board's address as a QR code, for the phones in the hall: drawn as an SVG image
// on the projector's page and in text on the terminal where the board was started.
#include <string>
#include <vector>

namespace slop::board {

struct QrCode {
  int size = 0;            // modules a side; 0 when the text could not be encoded
  std::vector<bool> dark;  // row by row
  bool Dark(int x, int y) const {
    return x >= 0 && y >= 0 && x < size && y < size && dark[static_cast<std::size_t>(y * size + x)];
  }
};

// The text as a QR code (byte mode, error correction level M).
QrCode MakeQrCode(const std::string& text);

// A scalable SVG image: dark modules on white inside the four-module quiet zone.
std::string QrSvg(const QrCode& code);

// Lines for a terminal, two module rows to a line in half blocks, dark on light, with
// the quiet zone. With `colour` the lines carry black on white (SGR) so that the code
// reads on a dark terminal too; without it, the light modules are printed as blocks.
std::string QrTerminal(const QrCode& code, bool colour);

}  // namespace slop::board

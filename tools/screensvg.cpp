#include "screensvg.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "platform/cp437.h"

namespace slop {
namespace {

constexpr int W = kSvgCellWidth;
constexpr int H = kSvgCellHeight;

// The colours of a VGA text screen, in the PC's numbering.
constexpr std::array<const char*, 16> kColours = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
};

// A VGA card blinks characters every 32 frames at 70 Hz, the cursor twice as fast.
constexpr const char* kBlinkPeriod = "0.46s";
constexpr const char* kCursorPeriod = "0.23s";

struct Rect {
  int x, y, w, h;
  auto key() const { return std::tie(y, h, x, w); }
};

// One colour of one layer: its shapes and, per screen row, its glyphs.
struct Ink {
  std::vector<Rect> rects;
  std::map<int, std::vector<std::pair<int, char32_t>>> glyphs;  // row -> (column, glyph)
  std::map<double, std::vector<Rect>> shaded;                   // opacity -> shapes
};

// Which way the lines of a box-drawing character leave its cell: 0 none, 1 single,
// 2 double, for up, down, left and right.
struct Arms {
  int up = 0, down = 0, left = 0, right = 0;
};

bool BoxArms(char32_t cp, Arms& a) {
  struct Entry {
    char32_t cp;
    Arms arms;
  };
  static constexpr Entry kTable[] = {
      {0x2500, {0, 0, 1, 1}}, {0x2502, {1, 1, 0, 0}}, {0x250C, {0, 1, 0, 1}}, {0x2510, {0, 1, 1, 0}},
      {0x2514, {1, 0, 0, 1}}, {0x2518, {1, 0, 1, 0}}, {0x251C, {1, 1, 0, 1}}, {0x2524, {1, 1, 1, 0}},
      {0x252C, {0, 1, 1, 1}}, {0x2534, {1, 0, 1, 1}}, {0x253C, {1, 1, 1, 1}}, {0x2550, {0, 0, 2, 2}},
      {0x2551, {2, 2, 0, 0}}, {0x2552, {0, 1, 0, 2}}, {0x2553, {0, 2, 0, 1}}, {0x2554, {0, 2, 0, 2}},
      {0x2555, {0, 1, 2, 0}}, {0x2556, {0, 2, 1, 0}}, {0x2557, {0, 2, 2, 0}}, {0x2558, {1, 0, 0, 2}},
      {0x2559, {2, 0, 0, 1}}, {0x255A, {2, 0, 0, 2}}, {0x255B, {1, 0, 2, 0}}, {0x255C, {2, 0, 1, 0}},
      {0x255D, {2, 0, 2, 0}}, {0x255E, {1, 1, 0, 2}}, {0x255F, {2, 2, 0, 1}}, {0x2560, {2, 2, 0, 2}},
      {0x2561, {1, 1, 2, 0}}, {0x2562, {2, 2, 1, 0}}, {0x2563, {2, 2, 2, 0}}, {0x2564, {0, 1, 2, 2}},
      {0x2565, {0, 2, 1, 1}}, {0x2566, {0, 2, 2, 2}}, {0x2567, {1, 0, 2, 2}}, {0x2568, {2, 0, 1, 1}},
      {0x2569, {2, 0, 2, 2}}, {0x256A, {1, 1, 2, 2}}, {0x256B, {2, 2, 1, 1}}, {0x256C, {2, 2, 2, 2}},
  };
  for (const auto& e : kTable)
    if (e.cp == cp) {
      a = e.arms;
      return true;
    }
  return false;
}

// The strokes of a box-drawing character in its cell, 10 by 20 pixels: single lines
// 2 pixels wide through the middle, double lines two such strokes 2 pixels apart.
// Lines of neighbouring cells meet at the cell edges.
void BoxStrokes(const Arms& a, std::vector<Rect>& out) {
  auto r = [&](int x0, int y0, int x1, int y1) { out.push_back({x0, y0, x1 - x0, y1 - y0}); };
  const bool vDouble = a.up == 2 || a.down == 2, hDouble = a.left == 2 || a.right == 2;
  const bool vThrough = a.up && a.down, hThrough = a.left && a.right;
  if (!vDouble && !hDouble) {
    if (a.up) r(4, 0, 6, 11);
    if (a.down) r(4, 9, 6, 20);
    if (a.left) r(0, 9, 6, 11);
    if (a.right) r(4, 9, 10, 11);
  } else if (vDouble && hDouble) {
    // Each arm's two strokes reach the corner squares of the middle; a side without
    // an arm is closed by a stroke across the middle.
    if (a.up)
      r(2, 0, 4, 8), r(6, 0, 8, 8);
    else
      r(2, 6, 8, 8);
    if (a.down)
      r(2, 12, 4, 20), r(6, 12, 8, 20);
    else
      r(2, 12, 8, 14);
    if (a.left)
      r(0, 6, 4, 8), r(0, 12, 4, 14);
    else
      r(2, 6, 4, 14);
    if (a.right)
      r(6, 6, 10, 8), r(6, 12, 10, 14);
    else
      r(6, 6, 8, 14);
  } else if (vDouble) {
    // Double strokes up and down, single ones sideways.
    if (vThrough) {
      r(2, 0, 4, 20), r(6, 0, 8, 20);
    } else if (a.up) {
      const int end = hThrough ? 9 : 11;
      r(2, 0, 4, end), r(6, 0, 8, end);
    } else {
      const int start = hThrough ? 11 : 9;
      r(2, start, 4, 20), r(6, start, 8, 20);
    }
    if (a.left) r(0, 9, vThrough ? 4 : 8, 11);
    if (a.right) r(vThrough ? 6 : 2, 9, 10, 11);
  } else {
    // Double strokes sideways, single ones up and down.
    if (hThrough) {
      r(0, 6, 10, 8), r(0, 12, 10, 14);
    } else if (a.left) {
      const int end = vThrough ? 4 : 6;
      r(0, 6, end, 8), r(0, 12, end, 14);
    } else {
      const int start = vThrough ? 6 : 4;
      r(start, 6, 10, 8), r(start, 12, 10, 14);
    }
    if (a.up) r(4, 0, 6, hThrough ? 8 : 14);
    if (a.down) r(4, hThrough ? 12 : 6, 6, 20);
  }
}

// Joins rectangles that touch or overlap along a row, then those that stack in a
// column, so that a frame or a block letter becomes a few long shapes.
std::vector<Rect> Merged(std::vector<Rect> in) {
  auto pass = [](std::vector<Rect> v, bool across) {
    auto along = [across](const Rect& r) {
      return across ? std::tuple(r.y, r.h, r.x, r.w) : std::tuple(r.x, r.w, r.y, r.h);
    };
    std::sort(v.begin(), v.end(), [&](const Rect& a, const Rect& b) { return along(a) < along(b); });
    std::vector<Rect> out;
    for (const Rect& r : v) {
      if (!out.empty()) {
        Rect& last = out.back();
        if (across && last.y == r.y && last.h == r.h && r.x <= last.x + last.w) {
          last.w = std::max(last.x + last.w, r.x + r.w) - last.x;
          continue;
        }
        if (!across && last.x == r.x && last.w == r.w && r.y <= last.y + last.h) {
          last.h = std::max(last.y + last.h, r.y + r.h) - last.y;
          continue;
        }
      }
      out.push_back(r);
    }
    return out;
  };
  auto out = pass(pass(std::move(in), true), false);
  std::sort(out.begin(), out.end(), [](const Rect& a, const Rect& b) { return a.key() < b.key(); });
  return out;
}

void AppendEscaped(std::string& out, const std::string& text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
}

void AppendGlyph(std::string& out, char32_t cp) {
  switch (cp) {
    case '&': out += "&amp;"; return;
    case '<': out += "&lt;"; return;
    case '>': out += "&gt;"; return;
    default: AppendUtf8(out, cp);
  }
}

void AppendRect(std::string& out, const Rect& r) {
  out += "<rect x=\"" + std::to_string(r.x) + "\" y=\"" + std::to_string(r.y) + "\" width=\"" + std::to_string(r.w) +
         "\" height=\"" + std::to_string(r.h) + "\"/>";
}

// The shapes of a block or shade character, or false for any other glyph.
bool BlockShape(char32_t cp, int x, int y, std::vector<Rect>& rects, double& opacity) {
  opacity = 1;
  switch (cp) {
    case 0x2588: rects.push_back({x, y, W, H}); return true;              // full block
    case 0x2584: rects.push_back({x, y + H / 2, W, H / 2}); return true;  // lower half
    case 0x2580: rects.push_back({x, y, W, H / 2}); return true;          // upper half
    case 0x258C: rects.push_back({x, y, W / 2, H}); return true;          // left half
    case 0x2590:
      rects.push_back({x + W / 2, y, W / 2, H});
      return true;  // right half
    // The shades mix foreground dots into the background; their average colour.
    case 0x2591:
      opacity = 0.25;
      rects.push_back({x, y, W, H});
      return true;
    case 0x2592:
      opacity = 0.5;
      rects.push_back({x, y, W, H});
      return true;
    case 0x2593:
      opacity = 0.75;
      rects.push_back({x, y, W, H});
      return true;
    default: return false;
  }
}

void AppendInk(std::string& out, int colour, const Ink& ink) {
  if (ink.rects.empty() && ink.glyphs.empty() && ink.shaded.empty()) return;
  out += "<g fill=\"";
  out += kColours[static_cast<std::size_t>(colour)];
  out += "\">";
  for (const Rect& r : Merged(ink.rects)) AppendRect(out, r);
  for (const auto& [opacity, rects] : ink.shaded) {
    out += "<g fill-opacity=\"" + std::to_string(opacity).substr(0, 4) + "\">";
    for (const Rect& r : Merged(rects)) AppendRect(out, r);
    out += "</g>";
  }
  // One text element a glyph, centred in its cell: no viewer then needs to know how
  // wide the font's letters are, or to place letters one by one within a text.
  for (const auto& [row, glyphs] : ink.glyphs) {
    const std::string y = std::to_string((row - 1) * H + 15);
    for (const auto& [col, cp] : glyphs) {
      out += "<text x=\"" + std::to_string((col - 1) * W + W / 2) + "\" y=\"" + y + "\">";
      AppendGlyph(out, cp);
      out += "</text>";
    }
  }
  out += "</g>";
}

}  // namespace

const char* PcColour(int colour) { return kColours[static_cast<std::size_t>(colour & 15)]; }

std::string ScreenToSvg(const ScreenModel& screen, const std::string& title) {
  const int width = kCols * W, height = kRows * H;
  std::string out;
  out.reserve(64 * 1024);
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
         std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) + " " + std::to_string(height) +
         "\" role=\"img\">\n<title>";
  AppendEscaped(out, title);
  out += "</title>\n";

  // The background: the most used colour under everything, runs of the others on it.
  std::array<int, 8> uses{};
  for (const auto& c : screen.cells) ++uses[static_cast<std::size_t>((c.attr >> 4) & 7)];
  const int base = static_cast<int>(std::max_element(uses.begin(), uses.end()) - uses.begin());
  out += "<rect width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" fill=\"" +
         kColours[static_cast<std::size_t>(base)] + "\"/>\n";
  std::array<std::vector<Rect>, 8> backgrounds;
  for (int row = 1; row <= kRows; ++row)
    for (int col = 1; col <= kCols; ++col) {
      const int bg = (screen.at(row, col).attr >> 4) & 7;
      if (bg != base) backgrounds[static_cast<std::size_t>(bg)].push_back({(col - 1) * W, (row - 1) * H, W, H});
    }
  for (int bg = 0; bg < 8; ++bg) {
    if (backgrounds[static_cast<std::size_t>(bg)].empty()) continue;
    out += "<g fill=\"";
    out += kColours[static_cast<std::size_t>(bg)];
    out += "\">";
    for (const Rect& r : Merged(backgrounds[static_cast<std::size_t>(bg)])) AppendRect(out, r);
    out += "</g>\n";
  }

  // The foregrounds, steady and blinking.
  std::array<std::array<Ink, 16>, 2> layers;
  for (int row = 1; row <= kRows; ++row)
    for (int col = 1; col <= kCols; ++col) {
      const ScreenCell& cell = screen.at(row, col);
      const char32_t cp = Cp437ToUnicode(cell.ch);
      if (cp == 0x20 || cp == 0xA0) continue;
      Ink& ink = layers[(cell.attr & 0x80) ? 1 : 0][static_cast<std::size_t>(cell.attr & 15)];
      const int x = (col - 1) * W, y = (row - 1) * H;
      Arms arms;
      std::vector<Rect> shape;
      double opacity = 1;
      if (BoxArms(cp, arms)) {
        BoxStrokes(arms, shape);
        for (Rect& r : shape) ink.rects.push_back({x + r.x, y + r.y, r.w, r.h});
      } else if (BlockShape(cp, x, y, shape, opacity)) {
        auto& into = opacity < 1 ? ink.shaded[opacity] : ink.rects;
        into.insert(into.end(), shape.begin(), shape.end());
      } else {
        ink.glyphs[row].push_back({col, cp});
      }
    }
  out += "<g font-family=\"DejaVu Sans Mono, Consolas, Menlo, monospace\" font-size=\"16\" text-anchor=\"middle\">\n";
  for (int colour = 0; colour < 16; ++colour) {
    const std::size_t before = out.size();
    AppendInk(out, colour, layers[0][static_cast<std::size_t>(colour)]);
    if (out.size() != before) out += '\n';
  }
  bool blinking = false;
  for (const auto& ink : layers[1])
    blinking = blinking || !ink.rects.empty() || !ink.glyphs.empty() || !ink.shaded.empty();
  if (blinking) {
    out += "<g>";
    out += "<animate attributeName=\"visibility\" values=\"visible;hidden\" dur=\"";
    out += kBlinkPeriod;
    out += "\" calcMode=\"discrete\" repeatCount=\"indefinite\"/>\n";
    for (int colour = 0; colour < 16; ++colour) {
      const std::size_t before = out.size();
      AppendInk(out, colour, layers[1][static_cast<std::size_t>(colour)]);
      if (out.size() != before) out += '\n';
    }
    out += "</g>\n";
  }
  out += "</g>\n";

  // The hardware cursor, in the colour of its cell's foreground: a block in insert
  // mode, an underline when overtyping.
  if (screen.cursor != CursorShape::Hidden && screen.cursorRow >= 1 && screen.cursorRow <= kRows &&
      screen.cursorCol >= 1 && screen.cursorCol <= kCols) {
    const int x = (screen.cursorCol - 1) * W, y = (screen.cursorRow - 1) * H;
    const Rect r = screen.cursor == CursorShape::Insert ? Rect{x, y, W, H} : Rect{x, y + H - 3, W, 2};
    out += "<g fill=\"";
    out += kColours[static_cast<std::size_t>(screen.at(screen.cursorRow, screen.cursorCol).attr & 15)];
    out += "\">";
    out += "<animate attributeName=\"visibility\" values=\"visible;hidden\" dur=\"";
    out += kCursorPeriod;
    out += "\" calcMode=\"discrete\" repeatCount=\"indefinite\"/>";
    AppendRect(out, r);
    out += "</g>\n";
  }
  out += "</svg>\n";
  return out;
}

}  // namespace slop

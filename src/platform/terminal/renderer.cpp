#include "platform/terminal/renderer.h"

#include <vector>

#include "platform/cp437.h"

namespace slop {
namespace {

// Rewriting a few unchanged cells is cheaper than the cursor move that skips them.
constexpr int kMaxRewrittenGap = 4;

// The PC numbers colours blue=1, red=4; ANSI the other way round.
int AnsiColour(int pc) { return (pc & 2) | ((pc & 1) << 2) | ((pc & 4) >> 2); }

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

void AppendForeground(std::string& out, int fg, const RenderStyle& style) {
  int ansi = AnsiColour(fg & 7);
  if (style.linuxConsole) {
    out += (fg & 8) ? "1;" : "22;";
    AppendNumber(out, 30 + ansi);
  } else {
    AppendNumber(out, ((fg & 8) ? 90 : 30) + ansi);
  }
}

void AppendBackground(std::string& out, int bg) { AppendNumber(out, 40 + AnsiColour(bg & 7)); }

// The SGR that goes from attribute `from` (-1: unknown) to `to`.
void AppendSgrChange(std::string& out, int from, int to, const RenderStyle& style) {
  out += "\x1b[";
  if (from < 0) {
    out += "0;";
    AppendForeground(out, to & 15, style);
    out += ';';
    AppendBackground(out, (to >> 4) & 7);
    if (to & 128) out += ";5";
  } else {
    bool first = true;
    auto sep = [&] {
      if (!first) out += ';';
      first = false;
    };
    if ((from & 15) != (to & 15)) {
      sep();
      AppendForeground(out, to & 15, style);
    }
    if ((from & 0x70) != (to & 0x70)) {
      sep();
      AppendBackground(out, (to >> 4) & 7);
    }
    if ((from & 128) != (to & 128)) {
      sep();
      out += (to & 128) ? "5" : "25";
    }
  }
  out += 'm';
}

void AppendMove(std::string& out, int row, int col) {
  out += "\x1b[";
  AppendNumber(out, row);
  out += ';';
  AppendNumber(out, col);
  out += 'H';
}

void AppendShape(std::string& out, CursorShape shape, const RenderStyle& style) {
  bool block = shape == CursorShape::Insert;
  if (style.linuxConsole) {
    out += block ? "\x1b[?6c" : "\x1b[?2c";
  } else {
    out += block ? "\x1b[1 q" : "\x1b[3 q";  // blinking, as the PC's cursor blinks
  }
}

}  // namespace

std::string AttributeSgr(int attr, const RenderStyle& style) {
  std::string out;
  AppendSgrChange(out, -1, attr & 255, style);
  return out;
}

std::string RenderFrame(const ScreenModel* shown, const ScreenModel& frame, const RenderStyle& style) {
  const bool full = shown == nullptr;
  auto changed = [&](int row, int col) { return full || !(shown->at(row, col) == frame.at(row, col)); };

  bool anyChange = full;
  for (int i = 0; !anyChange && i < kCells; ++i)
    anyChange = !(shown->cells[static_cast<std::size_t>(i)] == frame.cells[static_cast<std::size_t>(i)]);

  std::string out;
  bool cursorShowing = !full && shown->cursor != CursorShape::Hidden;
  if (anyChange && (full || cursorShowing)) {
    // Keep the cursor from running visibly across the screen while cells are drawn.
    out += "\x1b[?25l";
    cursorShowing = false;
  }
  if (full) out += "\x1b[0m\x1b[H\x1b[2J";

  int attr = -1;                 // unknown until the first SGR of this frame
  int outRow = -1, outCol = -1;  // where the next glyph lands; -1 when unknown
  for (int row = 1; anyChange && row <= kRows; ++row) {
    int col = 1;
    while (col <= kCols) {
      if (!changed(row, col)) {
        ++col;
        continue;
      }
      // A run ends where more than kMaxRewrittenGap unchanged cells follow.
      int end = col;
      for (int next = col + 1; next <= kCols && next - end - 1 <= kMaxRewrittenGap; ++next) {
        if (changed(row, next)) end = next;
      }
      if (outRow != row || outCol != col) AppendMove(out, row, col);
      for (int c = col; c <= end; ++c) {
        const ScreenCell& cell = frame.at(row, c);
        if (cell.attr != attr) {
          AppendSgrChange(out, attr, cell.attr, style);
          attr = cell.attr;
        }
        AppendUtf8(out, Cp437ToUnicode(cell.ch));
      }
      outRow = row;
      outCol = end + 1;
      if (outCol > kCols) outRow = outCol = -1;  // terminals differ at the right margin
      col = end + 1;
    }
  }

  if (frame.cursor == CursorShape::Hidden) {
    if (cursorShowing) out += "\x1b[?25l";
    return out;
  }
  bool placed = !full && !anyChange && shown->cursor != CursorShape::Hidden && shown->cursorRow == frame.cursorRow &&
                shown->cursorCol == frame.cursorCol;
  if (!placed) AppendMove(out, frame.cursorRow, frame.cursorCol);
  if (full || shown->cursor != frame.cursor) AppendShape(out, frame.cursor, style);
  if (!cursorShowing) out += "\x1b[?25h";
  return out;
}

std::string RenderEnlargeNotice(int rows, int cols) {
  std::string out = "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
  if (rows < 1 || cols < 1) return out;
  const std::string paragraphs[] = {"Please enlarge the terminal to at least 80x25.",
                                    "It is now " + std::to_string(cols) + "x" + std::to_string(rows) + "."};
  // Word-wrap each sentence to the width; a word wider than the terminal is cut.
  std::vector<std::string> lines;
  for (const std::string& text : paragraphs) {
    std::string line;
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t next = text.find(' ', pos);
      if (next == std::string::npos) next = text.size();
      std::string word = text.substr(pos, next - pos).substr(0, static_cast<std::size_t>(cols));
      pos = next + 1;
      if (!line.empty() && line.size() + 1 + word.size() > static_cast<std::size_t>(cols)) {
        lines.push_back(line);
        line.clear();
      }
      line += (line.empty() ? "" : " ") + word;
    }
    lines.push_back(line);
  }
  if (lines.size() > static_cast<std::size_t>(rows)) lines.resize(static_cast<std::size_t>(rows));
  int top = 1 + (rows - static_cast<int>(lines.size())) / 2;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    int left = 1 + (cols - static_cast<int>(lines[i].size())) / 2;
    AppendMove(out, top + static_cast<int>(i), left);
    out += lines[i];
  }
  return out;
}

}  // namespace slop

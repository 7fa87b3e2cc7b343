// Direct writes into the cell model: text, attributes, saved rectangles.
#include "ui/screen.h"

#include "ui/kit.h"

namespace slop {

namespace {
// Cells before the first or after the last cell of the screen are dropped.
ScreenCell* CellAt(Kit& k, long index) {
  if (index < 0 || index >= kCells) return nullptr;
  return &k.screen.cells[static_cast<std::size_t>(index)];
}
long IndexOf(int row, int col) { return static_cast<long>(row - 1) * kCols + (col - 1); }
}  // namespace

void FastPrint(Kit& k, const std::string& text, int row, int col, int attr) {
  long index = IndexOf(row, col);
  for (char c : text) {
    if (ScreenCell* cell = CellAt(k, index)) {
      cell->ch = static_cast<std::uint8_t>(c);
      if (attr != 255) cell->attr = static_cast<std::uint8_t>(attr);
    }
    ++index;
  }
}

void PaintBox(Kit& k, int top, int left, int bottom, int right, int attr, int /*page*/) {
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c)
      if (ScreenCell* cell = CellAt(k, IndexOf(r, c))) cell->attr = static_cast<std::uint8_t>(attr);
}

int RegionSize(int top, int left, int bottom, int right) { return (bottom - top + 1) * (right - left + 1); }

void SaveRegion(Kit& k, int top, int left, int bottom, int right, std::vector<ScreenCell>& buffer, int /*page*/) {
  buffer.clear();
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      const ScreenCell* cell = CellAt(k, IndexOf(r, c));
      buffer.push_back(cell ? *cell : ScreenCell{});
    }
}

void RestoreRegion(Kit& k, int top, int left, int bottom, int right, const std::vector<ScreenCell>& buffer,
                   int /*page*/) {
  std::size_t i = 0;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c, ++i) {
      if (i >= buffer.size()) return;
      if (ScreenCell* cell = CellAt(k, IndexOf(r, c))) *cell = buffer[i];
    }
}

void ScreenInfo(Kit& /*k*/, int& mode, int& page, int& pageBytes, int& rows, int& cols) {
  mode = 3;  // 80x25 colour text
  page = 0;
  pageBytes = kCells * 2;
  rows = kRows;
  cols = kCols;
}

// --- boxes and frames ---

void FillBox(Kit& k, int top, int left, int bottom, int right, int attr) {
  const std::string blanks(static_cast<std::size_t>(right - left + 1 > 0 ? right - left + 1 : 0), ' ');
  for (int r = top; r <= bottom; ++r) FastPrint(k, blanks, r, left, attr);
}

namespace {
struct FrameSet {
  char tl, tr, bl, br, h, v;
};
void Frame(Kit& k, int top, int left, int bottom, int right, int attrA, int attrB, const FrameSet& f) {
  const int w = right - left - 1;
  const std::string edge(static_cast<std::size_t>(w > 0 ? w : 0), f.h);
  FastPrint(k, std::string(1, f.tr), top, right, attrB);
  FastPrint(k, std::string(1, f.tl) + edge, top, left, attrA);
  for (int r = top + 1; r <= bottom - 1; ++r) {
    FastPrint(k, std::string(1, f.v), r, left, attrA);
    FastPrint(k, std::string(1, f.v), r, right, attrB);
  }
  FastPrint(k, std::string(1, f.bl), bottom, left, attrA);
  FastPrint(k, edge + std::string(1, f.br), bottom, left + 1, attrB);
}
}  // namespace

void SingleFrame(Kit& k, int top, int left, int bottom, int right, int attrA, int attrB) {
  Frame(k, top, left, bottom, right, attrA, attrB, {'\xDA', '\xBF', '\xC0', '\xD9', '\xC4', '\xB3'});
}

void DoubleFrame(Kit& k, int top, int left, int bottom, int right, int attrA, int attrB) {
  Frame(k, top, left, bottom, right, attrA, attrB, {'\xC9', '\xBB', '\xC8', '\xBC', '\xCD', '\xBA'});
}

}  // namespace slop

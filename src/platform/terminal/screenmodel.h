#pragma once
// The 80x25 text screen as the program sees it: one CP437 character byte and one
// PC attribute byte per cell, plus the hardware cursor.
#include <array>
#include <cstdint>

namespace slop {

constexpr int kRows = 25;
constexpr int kCols = 80;
constexpr int kCells = kRows * kCols;

struct ScreenCell {
  std::uint8_t ch = 32;
  std::uint8_t attr = 7;
  bool operator==(const ScreenCell&) const = default;
};

enum class CursorShape : std::uint8_t { Hidden, Insert, Overtype };

struct ScreenModel {
  std::array<ScreenCell, kCells> cells{};
  int cursorRow = 1;  // 1-based
  int cursorCol = 1;
  CursorShape cursor = CursorShape::Hidden;
  bool operator==(const ScreenModel&) const = default;

  ScreenCell& at(int row, int col) { return cells[static_cast<std::size_t>((row - 1) * kCols + (col - 1))]; }
  const ScreenCell& at(int row, int col) const {
    return cells[static_cast<std::size_t>((row - 1) * kCols + (col - 1))];
  }
};

}  // namespace slop

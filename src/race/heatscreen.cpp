// The two-lane heat screen: Blue on the left half, Gold on the right, each entrant's
// three name lines in block letters.
#include "race/heatscreen.h"

#include <string>

#include "ui/bigtext.h"
#include "ui/panels.h"

namespace slop {

namespace {
// Slot 0, nobody, keeps zero bytes in its lines: it shows as blanks.
std::string Shown(const Field8& line) {
  std::string s = FieldText(line);
  for (char& c : s)
    if (c == '\0') c = ' ';
  return s;
}
}  // namespace

void DrawHeatScreen(Derby& d) {
  Kit& k = d.kit;
  const DerbyData& data = d.data;
  const int g = data.CurrentGroup;
  const HeatSlot& slot = d.race.Heat(data.CurrentHeat, g);
  const std::string half(40, ' ');
  for (int row = 1; row <= 24; ++row) {
    FastPrint(k, half, row, 1, attr::BlueLane);
    FastPrint(k, half, row, 41, attr::GoldLane);
  }
  BlueLabel(k, attr::BlueLaneText);
  GoldLabel(k, attr::GoldLaneText);
  for (int l = 1; l <= 3; ++l) {
    const int row = 4 + 5 * l;  // rows 9, 14 and 19
    BlockText(k, Shown(data.NameLine(g, slot.Blue, l)), row, 1, attr::BlueLaneText);
    BlockText(k, Shown(data.NameLine(g, slot.Gold, l)), row, 41, attr::GoldLaneText);
  }
}

}  // namespace slop

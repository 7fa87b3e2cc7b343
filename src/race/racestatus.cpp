#include "race/racestatus.h"

#include "model/heatrecord.h"

namespace slop {

std::string HeatLabel(const DerbyData& d) {
  const int g = d.CurrentGroup >= 0 && d.CurrentGroup <= kGroups ? d.CurrentGroup : 0;
  return HeatLabel(d.GroupName(g), d.CurrentHeat);
}

void RaceStatus(Kit& k, const DerbyData& d, const std::string& message, int attr) {
  std::string line = " " + HeatLabel(d) + "  " + message;
  line.resize(kCols, ' ');
  FastPrint(k, line, kRows, 1, attr);
}

}  // namespace slop

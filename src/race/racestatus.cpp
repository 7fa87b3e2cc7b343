#include "race/racestatus.h"

namespace slop {

std::string HeatLabel(const DerbyData& d) {
  const int g = d.CurrentGroup >= 0 && d.CurrentGroup <= kGroups ? d.CurrentGroup : 0;
  std::string digits = "0" + std::to_string(d.CurrentHeat);
  std::string label = FieldText(d.GroupName(g)) + ".#" + digits.substr(digits.size() - 2);
  for (char& c : label)
    if (c == ' ') c = '_';
  return label;
}

void RaceStatus(Kit& k, const DerbyData& d, const std::string& message, int attr) {
  std::string line = " " + HeatLabel(d) + "  " + message;
  line.resize(kCols, ' ');
  FastPrint(k, line, kRows, 1, attr);
}

}  // namespace slop

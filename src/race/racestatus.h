#pragma once
// The status line during a race: the heat label in front of the message.
#include <string>

#include "model/derbydata.h"
#include "ui/kit.h"

namespace slop {

// GroupName of CurrentGroup, ".#", CurrentHeat in two digits, blanks shown as "_".
std::string HeatLabel(const DerbyData& d);
void RaceStatus(Kit& k, const DerbyData& d, const std::string& message, int attr);

}  // namespace slop

#pragma once
// The set-up review before a race.
#include "derby/derby.h"

namespace slop {

// ReviewRaceSetup's answers.
constexpr int kSetupAccepted = 1;  // the race may start
constexpr int kSetupRefused = 0;   // a list is unfit for racing, or the operator said no

// Shows every group with its entrant count and asks to go ahead. Answers kSetupAccepted
// when the race may start, kSetupRefused when a list is unfit for racing or the
// operator refused.
int ReviewRaceSetup(Derby& d);

}  // namespace slop

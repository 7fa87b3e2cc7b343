#pragma once
// The speaker tunes, paced by the 18.2 Hz tick.
#include "ui/kit.h"

namespace slop {

// Waits until the tick counter has changed `ticks` times.
void TimerWait(Kit& k, int ticks);
// Plays tune 1..10 and returns when it is over; other numbers play nothing.
void PlayTune(Kit& k, int n);

}  // namespace slop

#pragma once
// The "Print" menu: the entrant list and the race results on the printer, or only the
// results file. Both reports are printed from the results file just written, each
// section with its own page layout; any failure on the way is shown as "Print Error "
// with its number and ends the choice.
#include "derby/derby.h"

namespace slop {

void PrintMenu(Derby& d);

}  // namespace slop

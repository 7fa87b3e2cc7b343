#pragma once
// The "Print" menu: the entrant list and the race results on the printer, or only the
// results file. Both reports are printed from the results file just written, each
// section with its own page layout; any failure on the way is shown as "Print Error "
// with its number and ends the choice.
#include "derby/derby.h"

namespace slop {

void PrintMenu(Derby& d);

// The one error report of writing the results file and printing: the dialog
// "Print Error  NN" with the choice "OK". The caller has closed its files and prints
// nothing more.
void PrintErrorHandler(Derby& d, int errorNumber);

}  // namespace slop

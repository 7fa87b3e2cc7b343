#pragma once
// The one error report of writing the results file and printing.
#include "derby/derby.h"

namespace slop {

// The dialog "Print Error  NN" with the choice "OK". The caller has closed its files
// and prints nothing more.
void PrintErrorHandler(Derby& d, int errorNumber);

}  // namespace slop

#pragma once
// The one error report of writing the results file and printing.
#include <string>

#include "derby/derby.h"

namespace slop {

// Where a print error came from: the results file (written, then read back for the
// report), or the printer.
enum class PrintFault { ResultsFile, Printer };

// The status line under "Print Error  NN": what the number means and what to check,
// in words (the spooler's own words when it gave some, a file's path and the reason).
std::string PrintErrorExplanation(int errorNumber, PrintFault where, const Printer& printer,
                                  const std::string& resultsPath);

// The dialog "Print Error  NN" with the choice "OK", over the explanation on the status
// line. The caller has closed its files and prints nothing more.
void PrintErrorHandler(Derby& d, int errorNumber, const std::string& explanation = {});

}  // namespace slop

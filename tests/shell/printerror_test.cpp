// The words under "Print Error  NN": what failed, in the destination's own words where
// it gave some, and what to check.
#include "shell/printerror.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/printers.h"
#include "support/fakes.h"

namespace slop {
namespace {

// A spooler client that refuses every job with the words a spooler without its
// scheduler gives.
std::string RefusingSpooler(const test::TempDir& dir, const std::string& name, const std::string& words) {
  const std::string path = dir / name;
  test::WriteFile(path, "#!/bin/sh\ncat >/dev/null\necho '" + words + "' >&2\nexit 1\n");
  ::chmod(path.c_str(), 0755);
  return path;
}

int PrintOne(Printer& p) {
  if (const int e = p.Open(); e != 0) return e;
  if (const int e = p.Write("x\r\n"); e != 0) return e;
  return p.Close();
}

TEST(PrintErrorExplanation, SaysWhatFailedAndWhatToCheck) {
  test::TempDir dir;
  ::mkdir((dir / "locked").c_str(), 0555);
  SpoolerPrinter refusing("", RefusingSpooler(dir, "lp", "lp: Error - No default destination."));
  SpoolerPrinter refusingQueue("hall", RefusingSpooler(dir, "quiet-lp", ""));
  SpoolerPrinter missing("", dir / "no-such-lp");
  DevicePrinter noDevice("/dev/slopster-no-such-printer");
  DevicePrinter readOnly(dir / "locked/report.prn");
  const struct {
    Printer* printer;
    int number;
    std::string words;
  } cases[] = {
      {&refusing, 25, "lp: Error - No default destination. Is the print system running? lpstat -r"},
      {&refusingQueue, 25, "Print queue hall refused the job. Is the print system running? lpstat -r"},
      {&noDevice, 68, "/dev/slopster-no-such-printer: No such file or directory - is it connected?"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PrintOne(*c.printer), c.number);
    EXPECT_EQ(PrintErrorExplanation(c.number, PrintFault::Printer, *c.printer, "DERBY.txt"), c.words);
  }
  // No client to run: its words (with the long path of this test's directory) give
  // way, the check stays whole.
  EXPECT_EQ(PrintOne(missing), 68);
  const std::string words = PrintErrorExplanation(68, PrintFault::Printer, missing, "DERBY.txt");
  EXPECT_LE(words.size(), 80u);
  EXPECT_EQ(words.substr(words.size() - 61), "/no-such-lp: not found Is a print system installed? lpstat -r");
  EXPECT_EQ(words.rfind("...", 0), 0u) << words;
  if (::geteuid() != 0) {  // root writes anywhere
    EXPECT_EQ(PrintOne(readOnly), 70);
    EXPECT_EQ(PrintErrorExplanation(70, PrintFault::Printer, readOnly, "DERBY.txt"),
              dir / "locked/report.prn: Permission denied");
  }
  EXPECT_EQ(PrintErrorExplanation(61, PrintFault::ResultsFile, refusing, "DERBY.txt"),
            "Results file DERBY.txt: the disk is full");
}

}  // namespace
}  // namespace slop

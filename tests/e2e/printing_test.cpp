// Printing from the built program in a real terminal: the race results go to a file
// printer byte for byte, "Generate Result File" writes what the heat records say, and
// a printer that is not there gives "Print Error" and the main menu again.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <string>

#include "derbysetup.h"
#include "entrants/namefile.h"
#include "model/derbydata.h"
#include "model/heatrecord.h"
#include "support/fakes.h"
#include "vtharness.h"

namespace slop {
namespace {

std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

std::string Crlf(std::initializer_list<std::string> lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

// A data directory with one group of two and two saved heats, and a timing factor.
void MakeDerby(const test::TempDir& dir) {
  test::WriteFile(dir / "slopster.cfg", " 100 \r\n");
  test::TestKit t;
  DerbyData data;
  data.DataDir = dir / "DERBY";
  ::mkdir(data.DataDir.c_str(), 0777);
  data.GroupName(1) = MakeField("CUBS");
  data.NameLine(1, 1, 1) = MakeField("AL");
  data.NameLine(1, 1, 2) = MakeField("BAKER");
  data.NameLine(1, 2, 1) = MakeField("BO");
  ASSERT_TRUE(SaveNameList(t.kit, data));
  HeatRecord first, last;
  first.line = {"AL BAKER", "BO", "AL BAKER", "BO", " 2.345", " 61.2"};
  last.line = {"BO", "AL BAKER", "BO", "AL BAKER", "10.010", " 14.3"};
  ASSERT_EQ(SaveHeatRecord(HeatRecordPath(data, 1, 1), first), 0);
  ASSERT_EQ(SaveHeatRecord(HeatRecordPath(data, 1, 44), last), 0);
}

void PickPrint(vt::PtySession& s, int entry) {
  ASSERT_TRUE(s.WaitForText("What would you like to do?")) << s.Dump();
  s.Press(VTERM_KEY_RIGHT);
  s.Press(VTERM_KEY_RIGHT);
  s.Press(VTERM_KEY_ENTER);
  ASSERT_TRUE(s.WaitForText("Print Functions")) << s.Dump();
  for (int i = 1; i < entry; ++i) s.Press(VTERM_KEY_RIGHT);
  s.Press(VTERM_KEY_ENTER);
}

TEST(PrintEndToEnd, ResultsOnAFilePrinterAndTheResultsFile) {
  test::TempDir dir;
  MakeDerby(dir);
  vt::PtyOptions options;
  options.cwd = dir.path();
  vt::PtySession s({SLOPSTER_BINARY, "--sound=off", "--printer=" + (dir / "printer.out"), "DERBY"}, options);

  PickPrint(s, 2);  // Print Results
  ASSERT_TRUE(s.WaitForText("What would you like to do?")) << s.Dump();
  const std::string legend = Crlf({"", "", Blanks(10) + "The codes on each line indicate the heat code number, the",
                                   Blanks(10) + "winning track (Blue or Gold), and the winning time in seconds.", ""}) +
                             "\f";
  EXPECT_EQ(test::ReadFile(dir / "printer.out"),
            Crlf({"", "", "", "", Blanks(29) + "DERBY  CUBS RACE RESULTS", "", "",
                  Blanks(10) + "[01:B:2.345] AL BAKER defeated BO", Blanks(10) + "[44:B:10.010]BO defeated AL BAKER",
                  Blanks(10) + "[ FINISH 1 ] BO won FIRST PLACE",
                  Blanks(10) + "[ FINISH 2 ] AL BAKER won SECOND PLACE"}) +
                legend);

  ::unlink((dir / "DERBY.txt").c_str());
  PickPrint(s, 3);  // Generate Result File
  ASSERT_TRUE(s.WaitForText("What would you like to do?")) << s.Dump();
  EXPECT_EQ(test::ReadFile(dir / "DERBY.txt"), Crlf({"Slopster Derby Results File",
                                                     "SLOPSTER v1.0 by the Slopster developers",
                                                     "",
                                                     "",
                                                     "",
                                                     "ENTRANTS",
                                                     "    CUBS    ",
                                                     "        AL BAKER",
                                                     "        BO",
                                                     "RACE RESULTS",
                                                     "    CUBS    ",
                                                     "        [01:B:2.345] AL BAKER defeated BO",
                                                     "        [44:B:10.010]BO defeated AL BAKER",
                                                     "        [ FINISH 1 ] BO won FIRST PLACE",
                                                     "        [ FINISH 2 ] AL BAKER won SECOND PLACE",
                                                     "PERFORMANCE SUMMARY",
                                                     "    BLUE TRACK",
                                                     "        VICTORIES: 2 ",
                                                     "        AVERAGE TIME:  6.177",
                                                     "    GOLD TRACK",
                                                     "        VICTORIES: 0 ",
                                                     "    OVERALL",
                                                     "        VICTORIES: 2 ",
                                                     "        AVERAGE TIME:  6.177"}));
  test::LeaveProgram(s);
}

TEST(PrintEndToEnd, AMissingPrinterShowsPrintErrorThenTheMainMenu) {
  test::TempDir dir;
  MakeDerby(dir);
  vt::PtyOptions options;
  options.cwd = dir.path();
  vt::PtySession s({SLOPSTER_BINARY, "--sound=off", "--printer=/dev/slopster-no-such-printer", "DERBY"}, options);
  PickPrint(s, 1);  // Print Entrant List
  ASSERT_TRUE(s.WaitForText("Print Error  68")) << s.Dump();
  s.Press(VTERM_KEY_ENTER);
  test::LeaveProgram(s);
  EXPECT_TRUE(FileExists(dir / "DERBY.txt"));
}

}  // namespace
}  // namespace slop

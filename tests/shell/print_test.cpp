// The printed reports byte for byte, the menu's choices, and a printer that fails.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/printers.h"
#include "shell/printmenu.h"
#include "shellkit.h"

namespace slop {
namespace {

using test::Blanks;
using test::Crlf;

// Two blank lines, two text lines and one more blank line, then the form feed that ejects the
// page. It ends each group's results page and is the entire output when there are no groups.
const std::string kLegend = Crlf({"", "", Blanks(10) + "The codes on each line indicate the heat code number, the",
                                  Blanks(10) + "winning track (Blue or Gold), and the winning time in seconds.", ""}) +
                            "\f";

// Keys are queued before PrintMenu runs, because the menu reads them from the script while it is
// running.
void Print(test::ShellBench& b, int choice) {
  b.Choose(choice);
  PrintMenu(b.d);
  // A leftover key would mean the menu returned before using its whole script.
  EXPECT_EQ(b.keys.Left(), 0u);
}

TEST(PrintEntrantList, TwoNamesToALineAndOddGroupsEndedByTheNext) {
  test::ShellBench b;
  b.AddGroup(1, "CUBS", {"AL BAKER", "BO", "CY D EVANS"});
  b.AddGroup(2, "WOLVES", {"DI"});
  Print(b, 1);
  // A pair takes one line: "AL BAKER" is 8 wide and 22 blanks follow, so the second name starts 30
  // columns after the first. An unpaired name gets no line end of its own. CY D EVANS is ended by
  // the CR LF before the next group's heading, while DI, the last name, is followed directly by
  // the form feed.
  const std::string expected = Crlf({"", "", "", Blanks(29) + "DERBY ENTRANT LIST", ""}) +
                               Crlf({"", "", Blanks(9) + "CUBS    "}) +
                               Crlf({Blanks(14) + "AL BAKER" + Blanks(22) + "BO"}) + Blanks(14) + "CY D EVANS" +
                               "\r\n" + Crlf({"", "", Blanks(9) + "WOLVES  "}) + Blanks(14) + "DI" + "\f";
  EXPECT_EQ(b.printer.bytes, expected);
  EXPECT_EQ(b.printer.opens, 1);
  EXPECT_EQ(b.printer.closes, 1);
}

TEST(PrintEntrantList, NoGroupsGivesTheHeadingAndAPage) {
  test::ShellBench b;
  Print(b, 1);
  EXPECT_EQ(b.printer.bytes, Crlf({"", "", "", Blanks(29) + "DERBY ENTRANT LIST", ""}) + "\f");
}

// The pages are in the PC's character set: a data directory named in UTF-8 heads them
// in its CP437 glyphs, "?" where the code page has none.
TEST(PrintEntrantList, AHeadingNamedInUtf8IsPrintedInTheCodePage) {
  // The second name is ten bytes of UTF-8 but five letters, so it gives five question marks: one
  // per character, not per byte.
  const std::pair<std::string, std::string> cases[] = {{"CAF\xC3\x89", "CAF\x90"},
                                                       {"\xD0\x94\xD0\x95\xD0\xA0\xD0\x91\xD0\x98", "?????"}};
  for (const auto& [name, heading] : cases) {
    test::ShellBench b;
    // The relative path lands in the temporary directory, which the bench made current in its
    // constructor, so the bench has to exist first.
    ASSERT_EQ(::mkdir(name.c_str(), 0777), 0);
    b.d.data.DataDir = name;
    Print(b, 1);
    EXPECT_EQ(b.printer.bytes, Crlf({"", "", "", Blanks(29) + heading + " ENTRANT LIST", ""}) + "\f");
  }
}

TEST(PrintRaceResults, APagePerGroupEachClosedByTheLegend) {
  test::ShellBench b;
  b.AddGroup(1, "CUBS", {"AL BAKER", "BO"});
  b.AddGroup(2, "WOLVES", {"DI", "ED"});
  b.SaveHeat(1, 1, "AL BAKER", "BO", "AL BAKER", "BO", " 2.345");
  // Heat 44 is what produces the FINISH lines: its winner BO is first and its loser second. WOLVES
  // has only heat 1 saved, so its page shows no places.
  b.SaveHeat(1, 44, "BO", "AL BAKER", "BO", "AL BAKER", "12.000");
  b.SaveHeat(2, 1, "DI", "ED", "ED", "DI", " 3.100");
  Print(b, 2);
  const std::string expected =
      Crlf({"", "", "", "", Blanks(29) + "DERBY  CUBS RACE RESULTS", "", "",
            Blanks(10) + "[01:B:2.345] AL BAKER defeated BO", Blanks(10) + "[44:B:12.000]BO defeated AL BAKER",
            Blanks(10) + "[ FINISH 1 ] BO won FIRST PLACE", Blanks(10) + "[ FINISH 2 ] AL BAKER won SECOND PLACE"}) +
      kLegend +
      Crlf({"", "", "", "", Blanks(29) + "DERBY  WOLVES RACE RESULTS", "", "",
            Blanks(10) + "[01:G:3.100] ED defeated DI"}) +
      kLegend;
  EXPECT_EQ(b.printer.bytes, expected);
}

TEST(PrintRaceResults, NoGroupsStillPrintsTheLegend) {
  test::ShellBench b;
  Print(b, 2);
  // Unlike the entrant list, no heading appears here, since each heading belongs to a group's
  // page.
  EXPECT_EQ(b.printer.bytes, kLegend);
}

TEST(PrintRaceResults, LinesWiderThanThePaperGoOnUnderTheWinner) {
  test::ShellBench b;
  b.AddGroup(1, "CUBS", {"ABCDEFGH IJKLMNOP QRSTUVWX", "BCDEFGHI JKLMNOPQ RSTUVWXY"});
  b.SaveHeat(1, 1, "ABCDEFGH IJKLMNOP QRSTUVWX", "BCDEFGHI JKLMNOPQ RSTUVWXY", "ABCDEFGH IJKLMNOP QRSTUVWX",
             "BCDEFGHI JKLMNOPQ RSTUVWXY", " 2.345");
  Print(b, 2);
  // 10 blanks, 13 for the code and its blank, 26 for the winner, 10 for " defeated " and 17 for
  // two of the loser's words make 76. The third word would bring the line to 85, so it moves down
  // and starts at 10 + 13 = 23, under the winner's name.
  const std::string first = Blanks(10) + "[01:B:2.345] ABCDEFGH IJKLMNOP QRSTUVWX defeated BCDEFGHI JKLMNOPQ";
  ASSERT_EQ(first.size(), 76u);
  EXPECT_NE(b.printer.bytes.find(Crlf({first, Blanks(23) + "RSTUVWXY"})), std::string::npos) << b.printer.bytes;
}

TEST(PrintMenu, EscDoesNothingAndGenerateOnlyWritesTheFile) {
  test::ShellBench b;
  b.AddGroup(1, "CUBS", {"AL"});
  Print(b, 0);
  // This must be checked before choice 3, which creates the file.
  EXPECT_FALSE(FileExists(b.dir / "DERBY.txt"));
  Print(b, 3);
  EXPECT_TRUE(FileExists(b.dir / "DERBY.txt"));
  EXPECT_EQ(b.printer.opens, 0);
  EXPECT_EQ(b.printer.writes, 0);
}

// A report can take a while (a slow printer, a pipe): the status line says so while the
// job goes out, and is given back afterwards.
TEST(PrintMenu, TheStatusLineSaysPrintingWhileTheJobGoesOut) {
  test::ShellBench b;
  b.AddGroup(1, "CUBS", {"AL"});
  Print(b, 1);
  EXPECT_NE(b.printer.statusAtOpen.find("Printing the report, please wait"), std::string::npos)
      << b.printer.statusAtOpen;
  EXPECT_EQ(test::RowText(b.kit.screen, kRows).find("Printing"), std::string::npos);
}

// The error dialog appears with the printer's number, and nothing is printed after the
// failure: no further line, no form feed, and a failed job is not closed again.
TEST(PrintMenu, AFailingPrinterShowsPrintErrorAndStops) {
  // A zero error or failAtWrite means that step succeeds. The last two fields are the
  // expectations: the number shown and how many times Close is called.
  struct Case {
    const char* what;
    int openError, failAtWrite, writeError, closeError;
    int number, closes;
  };
  const Case cases[] = {
      {"no printer", printerror::kDeviceUnavailable, 0, 0, 0, printerror::kDeviceUnavailable, 0},
      {"out of paper on the third line", 0, 3, printerror::kOutOfPaper, 0, printerror::kOutOfPaper, 0},
      {"a refused job", 0, 0, 0, printerror::kPrinterFault, printerror::kPrinterFault, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ShellBench b;
    b.AddGroup(1, "CUBS", {"AL", "BO", "CY"});
    b.printer.openError = c.openError;
    b.printer.failAtWrite = c.failAtWrite;
    b.printer.writeError = c.writeError;
    b.printer.closeError = c.closeError;
    // The first Enter picks the entrant list, the second dismisses the error dialog.
    b.Choose(1);
    b.Choose(1);  // OK
    PrintMenu(b.d);
    EXPECT_EQ(b.keys.Left(), 0u);
    const std::string title = "Print Error  " + std::to_string(c.number);
    bool shown = false;
    // Key 0 was awaited by the menu and key 1 by the dialog, so the screen seen at key 1 is the
    // one holding the title.
    for (int row = 1; row <= kRows; ++row)
      shown = shown || test::RowText(b.SeenAt(1), row).find(title) != std::string::npos;
    EXPECT_TRUE(shown) << title << "\n" << test::ScreenDump(b.kit);
    EXPECT_EQ(b.printer.closes, c.closes);
    if (c.failAtWrite > 0) {
      // The refused write is counted too: three attempts, but only the first two blank lines
      // arrived.
      EXPECT_EQ(b.printer.writes, c.failAtWrite);
      EXPECT_EQ(b.printer.bytes, "\r\n\r\n");
    }
    // Only a job refused at Close was sent in full, so only there is the form feed present, as the
    // last byte.
    EXPECT_EQ(b.printer.bytes.find('\f'), c.closeError != 0 ? b.printer.bytes.size() - 1 : std::string::npos);
  }
}

}  // namespace
}  // namespace slop

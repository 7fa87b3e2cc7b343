// The results file: its layout line by line, the heat codes, the places, the lane
// totals and their averages, the progress texts, and what a failure leaves behind. (The
// heat codes, averages and lane totals on their own: tests/model/lanesummary_test.cpp.)
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "entrants/namefile.h"
#include "platform/printers.h"
#include "shell/printmenu.h"
#include "shell/resultsfile.h"
#include "shellkit.h"

namespace slop {
namespace {

using test::Blanks;
using test::Crlf;

const std::string kHead =
    Crlf({"Slopster Derby Results File", "SLOPSTER v1.0 by the Slopster developers", "", "", "", "ENTRANTS"});

TEST(ResultsFile, NoGroupsGivesHeadingsAndEmptySummary) {
  test::ShellBench b;
  int error = -1;
  ASSERT_TRUE(WriteResultsFile(b.d, error));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(b.Results(),
            kHead + Crlf({"RACE RESULTS", "PERFORMANCE SUMMARY", "    BLUE TRACK", "        VICTORIES: 0 ",
                          "    GOLD TRACK", "        VICTORIES: 0 ", "    OVERALL", "        VICTORIES: 0 "}));
}

// Two groups, one with a season of saved heats (a 10-second time, a manual-race heat,
// a record whose winner is on neither lane, a record of an earlier race with other
// names, the final in heat 44 because heat 50 was never run), one with none.
TEST(ResultsFile, EveryLineOfAWholeDerby) {
  test::ShellBench b;
  b.AddGroup(1, "CUBS", {"AL BAKER", "BO", "CY D EVANS"});
  b.AddGroup(2, "WOLVES", {"DI"});
  b.SaveHeat(1, 1, "AL BAKER", "BO", "AL BAKER", "BO", " 2.345", " 61.2");
  b.SaveHeat(1, 2, "BO", "CY D EVANS", "CY D EVANS", "BO", "12.500", " 11.5");
  b.SaveHeat(1, 3, "AL BAKER", "CY D EVANS", "AL BAKER", "CY D EVANS", " .000", "     ");
  b.SaveHeat(1, 7, "BO", "AL BAKER", "ZED", "BO", " 1.000");
  b.SaveHeat(1, 10, "OLD ONE", "OLD TWO", "OLD TWO", "OLD ONE", " 4.002");
  b.SaveHeat(1, 43, "BO", "AL BAKER", "AL BAKER", "BO", " 0.501");
  b.SaveHeat(1, 44, "CY D EVANS", "AL BAKER", "CY D EVANS", "AL BAKER", " 3.000");
  // Records of a group that is not in the lists are not ours to report.
  test::WriteFile(b.dir / "DERBY/BEARS___.#01", "A\r\nB\r\nA\r\nB\r\n 1.000\r\n 50.0\r\n");

  int error = -1;
  ASSERT_TRUE(WriteResultsFile(b.d, error));
  const std::string expected =
      kHead + Crlf({"    CUBS    ", "        AL BAKER", "        BO", "        CY D EVANS", "    WOLVES  ",
                    "        DI", "RACE RESULTS", "    CUBS    ", "        [01:B:2.345] AL BAKER defeated BO",
                    "        [02:G:12.500]CY D EVANS defeated BO", "        [03:B:.000]  AL BAKER defeated CY D EVANS",
                    "        [07:-:1.000] ZED defeated BO", "        [10:G:4.002] OLD TWO defeated OLD ONE",
                    "        [43:G:0.501] AL BAKER defeated BO", "        [44:B:3.000] CY D EVANS defeated AL BAKER",
                    "        [ FINISH 1 ] CY D EVANS won FIRST PLACE", "        [ FINISH 2 ] AL BAKER won SECOND PLACE",
                    "        [ FINISH 3 ] BO won THIRD PLACE", "    WOLVES  ", "PERFORMANCE SUMMARY",
                    // Blue: 2.345 + 0 + 3.000 over 3; Gold: 12.5 + 4.002 + 0.501 over 3;
                    // overall all six. The heat whose winner is on neither lane counts nowhere.
                    "    BLUE TRACK", "        VICTORIES: 3 ", "        AVERAGE TIME:  1.781", "    GOLD TRACK",
                    "        VICTORIES: 3 ", "        AVERAGE TIME:  5.667", "    OVERALL", "        VICTORIES: 6 ",
                    "        AVERAGE TIME:  3.724"});
  EXPECT_EQ(b.Results(), expected);

  // Progress on the status line, one text per stage, in the neutral colour.
  std::vector<std::string> shown;
  for (const auto& s : b.display.statuses) shown.push_back(s.substr(0, s.find_last_not_of(' ') + 1));
  EXPECT_EQ(shown, (std::vector<std::string>{" Entrants...", " CUBS race results...", " WOLVES race results...",
                                             " Overall track performance...."}));
  EXPECT_EQ(b.kit.screen.at(25, 2).attr, 116);
  EXPECT_EQ(b.d.data.CurrentGroup, 2);
  EXPECT_EQ(b.d.data.CurrentHeat, 50);
}

// Times that have no exact binary fraction still average to what they say.
// Groups renamed in the lists keep their saved heats: saving the lists moves the
// records, here two groups that swap names, and the results list each heat under its
// group's new name. A record of no group already under a new name (left from an earlier
// derby) is kept aside under a name no reader takes, and the operator told; the
// group's own record takes the name.
TEST(ResultsFile, RenamedGroupsKeepTheirSavedHeats) {
  test::ShellBench b;
  b.AddGroup(1, "CUBS", {"AL", "BO"});
  b.AddGroup(2, "WOLVES", {"CY", "DI"});
  b.AddGroup(3, "BEARS", {"ED", "FLO"});
  ASSERT_TRUE(SaveNameList(b.kit, b.d.data));
  b.SaveHeat(1, 1, "AL", "BO", "AL", "BO", " 2.345");
  b.SaveHeat(2, 1, "CY", "DI", "DI", "CY", " 3.000");
  b.SaveHeat(3, 1, "ED", "FLO", "ED", "FLO", " 4.000");
  const std::string lions = "A\r\nB\r\nA\r\nB\r\n 9.000\r\n\r\n";
  test::WriteFile(b.dir / "DERBY/LIONS___.#01", lions);
  test::WriteFile(b.dir / "DERBY/LIONS___.#01.kept", "kept at an earlier rename");

  b.d.data.GroupName(1) = MakeField("WOLVES");
  b.d.data.GroupName(2) = MakeField("CUBS");
  b.d.data.GroupName(3) = MakeField("LIONS");
  b.keys.Type(key::Enter);  // the note about the record kept aside
  ASSERT_TRUE(SaveNameList(b.kit, b.d.data));
  EXPECT_TRUE(test::RowText(b.SeenAt(0), 10).find("LIONS___.#01 belonged to no group: kept as LIONS___.#01.kept2") !=
              std::string::npos)
      << test::ScreenDump(b.kit);
  EXPECT_EQ(test::ReadFile(b.dir / "DERBY/LIONS___.#01.kept2"), lions);
  EXPECT_EQ(test::ReadFile(b.dir / "DERBY/LIONS___.#01.kept"), "kept at an earlier rename");
  EXPECT_FALSE(std::filesystem::exists(b.dir / "DERBY/BEARS___.#01"));
  EXPECT_EQ(FieldTrimRight(b.d.data.RecordName(3)), "LIONS");

  int error = -1;
  ASSERT_TRUE(WriteResultsFile(b.d, error));
  const std::string results = b.Results();
  EXPECT_NE(results.find("    WOLVES  \r\n        [01:B:2.345] AL defeated BO\r\n"), std::string::npos) << results;
  EXPECT_NE(results.find("    CUBS    \r\n        [01:G:3.000] DI defeated CY\r\n"), std::string::npos) << results;
  EXPECT_NE(results.find("    LIONS   \r\n        [01:B:4.000] ED defeated FLO\r\n"), std::string::npos) << results;
  for (const auto& e : std::filesystem::directory_iterator(b.dir / "DERBY"))
    EXPECT_EQ(e.path().filename().string().find("~slopster~"), std::string::npos) << e.path();
}

TEST(ResultsFile, AveragesAreExactInWholeMilliseconds) {
  struct Case {
    std::vector<std::pair<char, std::string>> heats;  // winning lane and time
    std::vector<std::string> summary;
  };
  const std::vector<Case> cases = {
      {{{'B', " 2.300"}},
       {"        VICTORIES: 1 ", "        AVERAGE TIME:  2.300", "    GOLD TRACK", "        VICTORIES: 0 ",
        "    OVERALL", "        VICTORIES: 1 ", "        AVERAGE TIME:  2.300"}},
      {{{'B', "12.345"}, {'G', " 0.000"}, {'G', " 0.512"}},
       {"        VICTORIES: 1 ", "        AVERAGE TIME: 12.345", "    GOLD TRACK", "        VICTORIES: 2 ",
        "        AVERAGE TIME:  0.256", "    OVERALL", "        VICTORIES: 3 ", "        AVERAGE TIME:  4.285"}},
  };
  for (const Case& c : cases) {
    test::ShellBench b;
    b.AddGroup(1, "CUBS", {"AL", "BO"});
    int heat = 0;
    for (const auto& [lane, time] : c.heats)
      b.SaveHeat(1, ++heat, "AL", "BO", lane == 'B' ? "AL" : "BO", lane == 'B' ? "BO" : "AL", time);
    int error = 0;
    ASSERT_TRUE(WriteResultsFile(b.d, error));
    const std::string results = b.Results();
    const auto blue = results.find("    BLUE TRACK\r\n");
    ASSERT_NE(blue, std::string::npos) << results;
    std::string summary;
    for (const auto& line : c.summary) summary += line + "\r\n";
    EXPECT_EQ(results.substr(blue + 16), summary) << c.heats.size() << " heats";
  }
}

TEST(ResultsFile, PlacesComeFromTheLastStageThatWasRun) {
  struct Case {
    std::vector<int> heats;
    std::vector<std::string> finish;
  };
  // Each saved heat n is won by "W<n>" on the Blue lane against "L<n>".
  const std::vector<Case> cases = {
      {{43, 44, 49, 50},
       {"[ FINISH 1 ] W50 won FIRST PLACE", "[ FINISH 2 ] L50 won SECOND PLACE", "[ FINISH 3 ] L49 won THIRD PLACE"}},
      {{43, 44},
       {"[ FINISH 1 ] W44 won FIRST PLACE", "[ FINISH 2 ] L44 won SECOND PLACE", "[ FINISH 3 ] L43 won THIRD PLACE"}},
      {{44, 49},
       {"[ FINISH 1 ] W44 won FIRST PLACE", "[ FINISH 2 ] L44 won SECOND PLACE", "[ FINISH 3 ] L49 won THIRD PLACE"}},
      {{50}, {"[ FINISH 1 ] W50 won FIRST PLACE", "[ FINISH 2 ] L50 won SECOND PLACE"}},
      {{43}, {"[ FINISH 3 ] L43 won THIRD PLACE"}},
      {{42, 48}, {}},
  };
  for (const Case& c : cases) {
    test::ShellBench b;
    b.AddGroup(1, "CUBS", {"A"});
    for (int n : c.heats) {
      const std::string w = "W" + std::to_string(n), l = "L" + std::to_string(n);
      b.SaveHeat(1, n, w, l, w, l, " 2.000");
    }
    int error = 0;
    ASSERT_TRUE(WriteResultsFile(b.d, error));
    std::vector<std::string> finish;
    std::istringstream lines(b.Results());
    for (std::string line; std::getline(lines, line);)
      if (line.find("[ FINISH") != std::string::npos) finish.push_back(line.substr(8, line.size() - 9));
    EXPECT_EQ(finish, c.finish) << "heats saved: " << c.heats.size() << " starting " << c.heats.front();
  }
}

// Control bytes typed into a record by hand reach the file as blanks, as in names: an
// escape sequence or a lone CR would move the printer or split a line.
TEST(ResultsFile, ControlBytesOfAHandEditedRecordShowAsBlanks) {
  test::ShellBench b;
  b.AddGroup(1, "CUBS", {"AL", "BO"});
  b.SaveHeat(1, 9, "AL", "BO", "A\x1b[2JL", "B\rO\x7f", " 2.3\t5");
  b.SaveHeat(1, 44, "AL", "BO", "A\x0cL", "B\x01O", " 2.000");
  int error = 0;
  ASSERT_TRUE(WriteResultsFile(b.d, error));
  const std::string results = b.Results();
  EXPECT_NE(results.find("        [09:-:2.3 5] A [2JL defeated B O \r\n"), std::string::npos) << results;
  EXPECT_NE(results.find("        [ FINISH 1 ] A L won FIRST PLACE\r\n"), std::string::npos);
  EXPECT_NE(results.find("        [ FINISH 2 ] B O won SECOND PLACE\r\n"), std::string::npos);
  std::string stray;
  for (const char c : results)
    if (c != '\r' && c != '\n' && (static_cast<unsigned char>(c) < 32 || c == 127)) stray += c;
  EXPECT_EQ(stray, "");
}

// A failure shows "Print Error " with its number, prints nothing, and leaves the
// results file of the last good run in place.
TEST(ResultsFile, FailuresAreReportedAndKeepTheOldFile) {
  struct Case {
    const char* what;
    std::function<void(test::ShellBench&)> spoil;
    int number;
  };
  const Case cases[] = {
      {"an unreadable heat record (no descriptor left to open it)",
       [](test::ShellBench&) {
         const int lowest = ::dup(0);
         ::close(lowest);
         rlimit lim{};
         getrlimit(RLIMIT_NOFILE, &lim);
         lim.rlim_cur = static_cast<rlim_t>(lowest);
         setrlimit(RLIMIT_NOFILE, &lim);
       },
       printerror::kTooManyFiles},
      {"a missing directory", [](test::ShellBench& b) { b.d.data.DataDir = "gone/DERBY"; }, printerror::kPathNotFound},
      {"a disk that fills up",
       [](test::ShellBench&) {
         signal(SIGXFSZ, SIG_IGN);
         rlimit lim{64, RLIM_INFINITY};
         setrlimit(RLIMIT_FSIZE, &lim);
       },
       printerror::kDiskFull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ShellBench b;
    b.AddGroup(1, "CUBS", {"AL", "BO"});
    b.SaveHeat(1, 1, "AL", "BO", "AL", "BO", " 2.345");
    // A good run first takes every call the failing one makes, so that the sanitizer
    // build's checks of each object's type are settled before the descriptors run out
    // (such a check needs a pipe of its own the first time).
    b.Choose(3);  // Generate Result File
    PrintMenu(b.d);
    test::WriteFile(b.dir / "DERBY.txt", "the last good results\r\n");
    b.Choose(3);  // Generate Result File
    b.Choose(1);  // OK
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    const std::size_t before = b.keys.seen.size();
    c.spoil(b);
    PrintMenu(b.d);
    rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &unlimited);
    setrlimit(RLIMIT_NOFILE, &files);

    EXPECT_EQ(b.keys.Left(), 0u);
    const std::string title = "Print Error  " + std::to_string(c.number);
    bool shown = false;
    for (std::size_t n = before; n < b.keys.seen.size(); ++n)
      for (int row = 1; row <= kRows; ++row)
        shown = shown || test::RowText(b.SeenAt(n), row).find(title) != std::string::npos;
    EXPECT_TRUE(shown) << title;
    EXPECT_EQ(b.Results(), "the last good results\r\n");
    EXPECT_EQ(b.printer.opens, 0);
  }
}

}  // namespace
}  // namespace slop

namespace slop {
namespace {

// The text alone, from tables in memory: no data directory is there to be read.
TEST(ResultsText, MadeFromTheListsAndTheGivenHeatsOnly) {
  DerbyData d;
  d.DataDir = "/nonexistent/DERBY";
  d.GroupName(1) = MakeField("CUBS");
  d.NameLine(1, 1, 1) = MakeField("AL");
  d.NameLine(1, 2, 1) = MakeField("BO");
  CountGroups(d);
  std::vector<SavedHeats> heats(2);
  heats[1].saved[44] = true;
  heats[1].records[44] = HeatRecord{{"AL", "BO", "AL", "BO", " 2.000", "340.9"}};
  heats[1].records[3] = HeatRecord{{"BO", "AL", "BO", "AL", " 9.999", " 68.2"}};  // not saved: not listed
  EXPECT_EQ(ResultsText(d, heats),
            kHead + Crlf({"    CUBS    ", "        AL", "        BO", "RACE RESULTS", "    CUBS    ",
                          "        [44:B:2.000] AL defeated BO", "        [ FINISH 1 ] AL won FIRST PLACE",
                          "        [ FINISH 2 ] BO won SECOND PLACE", "PERFORMANCE SUMMARY", "    BLUE TRACK",
                          "        VICTORIES: 1 ", "        AVERAGE TIME:  2.000", "    GOLD TRACK",
                          "        VICTORIES: 0 ", "    OVERALL", "        VICTORIES: 1 ",
                          "        AVERAGE TIME:  2.000"}));
}

}  // namespace
}  // namespace slop

namespace slop {
namespace {

// A record replaced by a link to another file is not read through: the results file
// lists the heat as never saved, and the file the link names stays unread.
TEST(ResultsFile, ALinkInARecordsPlaceIsNoRecord) {
  test::ShellBench b;
  b.AddGroup(1, "CUBS", {"AL", "BO"});
  ASSERT_TRUE(SaveNameList(b.kit, b.d.data));
  b.SaveHeat(1, 1, "AL", "BO", "AL", "BO", " 2.345");
  test::WriteFile(b.dir / "secret", "SECRET\r\nLINE\r\nSECRET\r\nLINE\r\n 1.111\r\n\r\n");
  ASSERT_EQ(::symlink((b.dir / "secret").c_str(), (b.dir / "DERBY/CUBS____.#10").c_str()), 0);
  int error = -1;
  ASSERT_TRUE(WriteResultsFile(b.d, error));
  const std::string results = b.Results();
  EXPECT_NE(results.find("        [01:B:2.345] AL defeated BO\r\n"), std::string::npos) << results;
  EXPECT_EQ(results.find("SECRET"), std::string::npos) << results;
  EXPECT_EQ(results.find("[10:"), std::string::npos) << results;
}

}  // namespace
}  // namespace slop

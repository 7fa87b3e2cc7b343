// A roster's text into the lists' fields, and the lists out as CSV and back.
#include "model/roster.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "model/namelist.h"
#include "model/rostertext.h"
#include "support/fakes.h"
#include "support/rosterroundtrip.h"

namespace slop {
namespace {

std::u32string U32(const std::string& utf8) { return DecodeRosterText(utf8); }

TEST(Roster, NamesGoOntoThreeLinesAsTheEditorTakesThem) {
  const struct {
    const char* name;
    std::array<std::string, 3> lines;
    const char* left;
    std::vector<std::string> continued;
  } cases[] = {
      {"BOB SMITH", {"BOB", "SMITH", ""}, "", {}},
      {"ANNA LEE", {"ANNA LEE", "", ""}, "", {}},
      {"ANNA MARIA SMITH", {"ANNA", "MARIA", "SMITH"}, "", {}},
      // A nine-letter first name: the ninth letter opens line 2, as typing it would.
      {"ELIZABETH DUBOIS", {"ELIZABET", "H DUBOIS", ""}, "", {"ELIZABETH"}},
      {"JO ELIZABETH", {"JO", "ELIZABET", "H"}, "", {"ELIZABETH"}},
      {"MARIA DEL CARMEN RODRIGUEZ", {"MARIA", "DEL", "CARMEN"}, "RODRIGUEZ", {}},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", {"ABCDEFGH", "IJKLMNOP", "QRSTUVWX"}, "YZ", {"ABCDEFGHIJKLMNOPQRSTUVWXYZ"}},
      {"AL BO CY DEE EVANS", {"AL BO CY", "DEE", "EVANS"}, "", {}},
  };
  for (const auto& c : cases) {
    const FittedName f = FitName(c.name);
    EXPECT_EQ(f.lines, c.lines) << c.name;
    EXPECT_EQ(f.left, c.left) << c.name;
    EXPECT_EQ(f.continued, c.continued) << c.name;
  }
}

TEST(Roster, LettersTheCodePageHasAreKeptOthersPlainOrDropped) {
  const struct {
    const char* in;
    const char* name;   // CP437
    const char* group;  // the group rule: A to Z, digits, blank, hyphen
    std::vector<std::string> nameChanges;
  } cases[] = {
      {"  bob   o'neil ", "BOB ONEIL", "BOB ONEIL", {"' dropped"}},
      {"\xC3\x89lodie Ma\xC3\xB1"
       "ez",
       "\x90LODIE MA\xA5"
       "EZ",
       "ELODIE MANEZ",
       {}},
      {"M\xC3\xBCller Stra\xC3\x9F"
       "e",
       "M\x9ALLER STRA\xE1"
       "E",
       "MULLER STRASSE",
       {}},
      {"Zo\xC3\xAB \xC5\x81ukasz", "ZOE LUKASZ", "ZOE LUKASZ", {"\xC3\xAB written as E", "\xC5\x81 written as L"}},
      {"Jean\xE2\x80\x93Luc 3rd", "JEAN-LUC RD", "JEAN-LUC 3RD", {"\xE2\x80\x93 written as -", "3 dropped"}},
      {"\xE6\x9D\x8E Wei", "WEI", "WEI", {"\xE6\x9D\x8E dropped"}},
  };
  for (const auto& c : cases) {
    const CleanText name = CleanName(U32(c.in));
    EXPECT_EQ(name.text, c.name) << c.in;
    EXPECT_EQ(name.changes, c.nameChanges) << c.in;
    EXPECT_EQ(CleanGroupName(U32(c.in)).text, c.group) << c.in;
  }
  EXPECT_TRUE(CleanName(U32("\xC3\x89lodie")).accented);
  EXPECT_FALSE(CleanName(U32("Zo\xC3\xAB")).accented);
}

TEST(Roster, TextIsDecodedAndSplitAsSpreadsheetsSaveIt) {
  // UTF-8 with a byte-order mark; Windows-1252 where the bytes are not UTF-8.
  EXPECT_EQ(DecodeRosterText("\xEF\xBB\xBF\xC3\x89t\xC3\xA9"), U"\u00C9t\u00E9");
  EXPECT_EQ(DecodeRosterText("\xC9t\xE9 \x8C\x9F\x81"), U"\u00C9t\u00E9 \u0152\u0178\uFFFD");

  const struct {
    const char* what;
    std::string text;
    std::vector<std::pair<int, std::vector<std::string>>> records;
  } cases[] = {
      {"commas, quotes, CR LF",
       "Den,Name\r\nCubs,\"Smith, Bob\"\r\n\r\nCubs,\"Say \"\"Hi\"\"\"\r\n",
       {{1, {"Den", "Name"}}, {2, {"Cubs", "Smith, Bob"}}, {4, {"Cubs", "Say \"Hi\""}}}},
      {"semicolons, a line end inside quotes",
       "Den;Name\n\"Cubs\nA\";Ann\nBears;\"Al, Jr\"\n",
       {{1, {"Den", "Name"}}, {2, {"Cubs\nA", "Ann"}}, {4, {"Bears", "Al, Jr"}}}},
      {"tabs and lone CRs", "CUBS\tBob, Jr\rBEARS\tAnn", {{1, {"CUBS", "Bob, Jr"}}, {2, {"BEARS", "Ann"}}}},
  };
  for (const auto& c : cases) {
    const auto records = SplitRecords(DecodeRosterText(c.text));
    ASSERT_EQ(records.size(), c.records.size()) << c.what;
    for (std::size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(records[i].line, c.records[i].first) << c.what << " record " << i;
      std::vector<std::string> fields;
      for (const auto& f : records[i].fields) fields.push_back(ToUtf8(f));
      EXPECT_EQ(fields, c.records[i].second) << c.what << " record " << i;
    }
  }
}

// A CSV reader of its own (RFC 4180: commas, quotes doubled inside quotes, CR LF), so
// that the export is read as a spreadsheet reads it and not by the import's own code.
std::vector<std::vector<std::string>> ReadCsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
        rows.back().back() += text[++i];
      else if (c == '"')
        quoted = false;
      else
        rows.back().back() += c;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().emplace_back();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      rows.emplace_back(1);
      ++i;
    } else {
      rows.back().back() += c;
    }
  }
  if (rows.back() == std::vector<std::string>(1)) rows.pop_back();
  return rows;
}

TEST(Roster, TheExportOpensAsTheTableOfTheLists) {
  DerbyData d;
  d.GroupName(1) = MakeField("CUBS 1");
  d.NameLine(1, 1, 1) = MakeField("\x90LODIE");  // É
  d.NameLine(1, 1, 2) = MakeField("DUBOIS");
  d.NameLine(1, 2, 1) = MakeField("-X, Y");  // from a list typed by hand: a formula's sign, a comma
  d.NameLine(1, 2, 3) = MakeField("\"Q\"");
  d.GroupName(2) = MakeField("=SUM(1)");
  d.GroupName(3) = MakeField("BEARS");
  d.NameLine(3, 1, 1) = MakeField("AL");
  PackNames(d);
  PackLists(d);
  const std::string csv = RosterCsv(d);
  ASSERT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
  const std::vector<std::vector<std::string>> expected = {
      {"Group", "Slot", "Line 1", "Line 2", "Line 3", "Name"},
      {"CUBS 1", "1", "\xC3\x89LODIE", "DUBOIS", "", "\xC3\x89LODIE DUBOIS"},
      {"CUBS 1", "2", "'-X, Y", "", "\"Q\"", "'-X, Y \"Q\""},
      {"'=SUM(1)", "", "", "", "", ""},
      {"BEARS", "1", "AL", "", "", "AL"},
  };
  EXPECT_EQ(ReadCsv(csv.substr(3)), expected);
  EXPECT_EQ(test::RosterRoundTripProblem(d), "");
}

// Lists of every kind of byte a name list can hold, out and in again.
TEST(Roster, ListsComeBackFromTheirExportByteForByte) {
  std::mt19937 rng(20270104);
  auto byte = [&] {
    // Mostly letters and blanks, so that names and groups look alike often enough to
    // meet the sharing rule; now and then anything a list can hold.
    const int pick = static_cast<int>(rng() % 10);
    if (pick < 5) return static_cast<char>('A' + rng() % 3);
    if (pick < 7) return ' ';
    for (;;) {
      const int b = static_cast<int>(rng() % 256);
      if (b >= 32 && b != 127) return static_cast<char>(b);
    }
  };
  for (int round = 0; round < 300; ++round) {
    DerbyData d;
    const int groups = 1 + static_cast<int>(rng() % kGroups);
    for (int g = 1; g <= groups; ++g) {
      for (int i = 0; i < static_cast<int>(rng() % 9); ++i) d.GroupName(g)[static_cast<std::size_t>(i)] = byte();
      const int n = static_cast<int>(rng() % (kSlots + 1));
      for (int c = 1; c <= n; ++c)
        for (int l = 1; l <= 3; ++l)
          for (int i = 0; i < static_cast<int>(rng() % 9); ++i)
            d.NameLine(g, c, l)[static_cast<std::size_t>(i)] = byte();
    }
    PackNames(d);
    PackLists(d);
    ASSERT_EQ(test::RosterRoundTripProblem(d), "") << "round " << round << "\n" << RosterCsv(d);
  }
}

// The fuzz target's seeds, as the target takes them: a roster read in comes back from
// its export, and so do the lists the same bytes give as a name list.
TEST(Roster, TheFuzzSeedsComeBack) {
  for (const auto& e : std::filesystem::directory_iterator(SLOPSTER_SOURCE_DIR "/tests/fuzz/corpus/fuzz_roster")) {
    const std::string bytes = test::ReadFile(e.path().string());
    const RosterImport r = ReadRoster(bytes);
    if (!r.refused) {
      EXPECT_EQ(test::RosterRoundTripProblem(r.lists), "") << e.path();
    }
    DerbyData list;
    ParseNameList(bytes, list);
    EXPECT_EQ(test::RosterRoundTripProblem(list), "") << e.path();
  }
}

}  // namespace
}  // namespace slop

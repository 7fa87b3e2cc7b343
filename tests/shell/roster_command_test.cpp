// slopster --import and --export as the operator runs them: the list written byte for
// byte, or nothing written; the report; the exit code.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "model/namelist.h"
#include "platform/files/datadir.h"
#include "support/fakes.h"

namespace slop {
namespace {

struct Outcome {
  int status = -1;
  std::string out, err;
};

// Runs the program in `dir` (so that the data directory is named as typed: D).
Outcome RunIn(const test::TempDir& dir, const std::string& args) {
  Outcome r;
  const std::string command = "cd '" + dir.path() + "' && " + SLOPSTER_BINARY + " " + args + " 2>err.txt </dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
  const int st = ::pclose(pipe);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.err = test::ReadFile(dir / "err.txt");
  return r;
}

std::optional<std::string> FileAt(const std::string& path) {
  if (::access(path.c_str(), F_OK) != 0) return std::nullopt;
  return test::ReadFile(path);
}

using Names = std::vector<std::array<const char*, 3>>;
// The name list file of these groups, packed as the program writes it.
std::string List(const std::vector<std::pair<const char*, Names>>& groups) {
  DerbyData d;
  int g = 0;
  for (const auto& [name, entrants] : groups) {
    d.GroupName(++g) = MakeField(name);
    int c = 0;
    for (const auto& lines : entrants) {
      ++c;
      for (int l = 1; l <= 3; ++l) d.NameLine(g, c, l) = MakeField(lines[static_cast<std::size_t>(l - 1)]);
    }
  }
  PackNames(d);
  PackLists(d);
  return NameListContents(d);
}

std::string Rows(int from, int to, const std::string& row) {
  std::string out;
  for (int i = from; i <= to; ++i) {
    std::string r = row;
    for (std::size_t at; (at = r.find('#')) != std::string::npos;) r.replace(at, 1, std::to_string(i));
    out += r;
  }
  return out;
}

Names Kids(int n) { return Names(static_cast<std::size_t>(n), {"KID", "", ""}); }

constexpr const char* kAccents =
    "Accented letters are kept in the lists, on the board, in the printed reports and in the results file; the "
    "block letters of the heat screen and the place pages have none and show a block of asterisks for each.\n";

TEST(RosterCommand, FixturesWriteTheExpectedListOrNothing) {
  const std::string oldList = List({{"OLD", {{"ANN", "", ""}}}});
  const std::string tabList = List({{"CUBS", {{"BOB", "SMITH", ""}}}, {"BEARS 2", {{"ANN-MARI", "E OHARA", ""}}}});
  const std::string tabReport =
      "line 2: \"Ann-Marie O'Hara\" is written ANN-MARI / E OHARA: ANN-MARIE is longer than a line of 8 and goes on "
      "at the start of the next; ' dropped\n";
  const std::string tabs = "CUBS\tBob Smith\rBEARS 2\tAnn-Marie O'Hara\r";
  const struct {
    const char* what;
    std::string roster, args;
    std::optional<std::string> before, bakBefore;
    bool locked;
    int exit;
    std::string out, err;
    std::optional<std::string> list, bak;
  } cases[] = {
      {"a spreadsheet's CSV: byte-order mark, semicolons, quoted commas, CR LF",
       "\xEF\xBB\xBF\"Den\";First name;LAST NAME\r\n"
       "Wolves;Zo\xC3\xAB;\xC5\x81ukasz\r\n"
       "Wolves;\xC3\x89lodie;\"N\xC3\xBA\xC3\xB1"
       "ez, Jr\"\r\n"
       "Bears;Alexandra;Dubois\r\n"
       "Bears;Maria del Carmen;Rodriguez Garcia\r\n",
       "", std::nullopt, std::nullopt, false, 0,
       "line 2: \"Zo\xC3\xAB \xC5\x81ukasz\" is written ZOE / LUKASZ: \xC3\xAB written as E; \xC5\x81 written as L\n"
       "line 3: \"\xC3\x89lodie N\xC3\xBA\xC3\xB1"
       "ez, Jr\" is written \xC3\x89LODIE / NU\xC3\x91"
       "EZ JR: \xC3\xBA written as U; , dropped\n"
       "line 4: \"Alexandra Dubois\" is written ALEXANDR / A DUBOIS: ALEXANDRA is longer than a line of 8 and goes on "
       "at the start of the next\n"
       "line 5: \"Maria del Carmen Rodriguez Garcia\" is written MARIA / DEL / CARMEN: does not fit in three lines of "
       "8: RODRIGUEZ GARCIA left out\n" +
           std::string(kAccents) + "Written D/slopster.lst: 4 entrants in 2 groups.\n",
       "",
       List({{"WOLVES",
              {{"ZOE", "LUKASZ", ""},
               {"\x90LODIE",
                "NU\xA5"
                "EZ JR",
                ""}}},
             {"BEARS", {{"ALEXANDR", "A DUBOIS", ""}, {"MARIA", "DEL", "CARMEN"}}}}),
       std::nullopt},
      {"a Windows-1252 file without a header",
       "Cubs,\xC9lodie Fran\xE7ois\nCubs,\x8A"
       "tefan Dvor\xE1k\n",
       "", std::nullopt, std::nullopt, false, 0,
       "line 2: \"\xC5\xA0tefan Dvor\xC3\xA1k\" is written STEFAN / DVORAK: \xC5\xA0 written as S; \xC3\xA1 written as "
       "A\n" +
           std::string(kAccents) + "Written D/slopster.lst: 2 entrants in 1 group.\n",
       "", List({{"CUBS", {{"\x90LODIE", "FRAN\x80OIS", ""}, {"STEFAN", "DVORAK", ""}}}}), std::nullopt},
      {"a tab file with lone CRs", tabs, "", std::nullopt, std::nullopt, false, 0,
       tabReport + "Written D/slopster.lst: 2 entrants in 2 groups.\n", "", tabList, std::nullopt},
      {"26 groups", Rows(1, 26, "Group #,Kid\n"), "", std::nullopt, std::nullopt, false, 5,
       "line 26: a 26th group, \"Group 26\": the lists hold 25\n",
       "slopster: the roster is refused: nothing was written\n", std::nullopt, std::nullopt},
      {"33 entrants", Rows(1, 33, "Cubs,Kid\n"), "", std::nullopt, std::nullopt, false, 5,
       "line 17: group CUBS has more than 16 entrants: it is written, but a group races with 1 to 16 (split it "
       "before the race)\nline 33: a 33rd entrant in group CUBS: a group holds 32\n",
       "slopster: the roster is refused: nothing was written\n", std::nullopt, std::nullopt},
      {"17 entrants are written, with a warning", Rows(1, 17, "Cubs,Kid\n"), "", std::nullopt, std::nullopt, false, 0,
       "line 17: group CUBS has more than 16 entrants: it is written, but a group races with 1 to 16 (split it "
       "before the race)\nWritten D/slopster.lst: 17 entrants in 1 group.\n",
       "", List({{"CUBS", Kids(17)}}), std::nullopt},
      {"two groups whose names become one", "Wolves Den 1,Bob\nWolves Den 2,Al\n", "", std::nullopt, std::nullopt,
       false, 5,
       "line 1: group \"Wolves Den 1\" is written WOLVES D: cut to 8 characters\n"
       "line 2: group \"Wolves Den 2\" is written WOLVES D: cut to 8 characters\n"
       "line 2: groups \"Wolves Den 1\" (line 1) and \"Wolves Den 2\" are both written WOLVES D: give them names that "
       "differ in their first 8 characters\n",
       "slopster: the roster is refused: nothing was written\n", std::nullopt, std::nullopt},
      {"an existing list without --replace", tabs, "", oldList, std::nullopt, false, 5, tabReport,
       "slopster: D/slopster.lst exists: nothing was written (--replace replaces it and keeps it as "
       "slopster.lst.bak)\n",
       oldList, std::nullopt},
      {"an existing list with --replace", tabs, "--replace", oldList, std::nullopt, false, 0,
       tabReport + "The list that was there is kept as D/slopster.lst.bak.\n"
                   "Written D/slopster.lst: 2 entrants in 2 groups.\n",
       "", tabList, oldList},
      {"--replace over an earlier backup says so", tabs, "--replace", oldList, "earlier", false, 0,
       tabReport + "The list that was there is kept as D/slopster.lst.bak, in place of the earlier one.\n"
                   "Written D/slopster.lst: 2 entrants in 2 groups.\n",
       "", tabList, oldList},
      {"a running copy holding the lock", tabs, "", std::nullopt, std::nullopt, true, 4, tabReport,
       "slopster: the data directory D is in use by process " + std::to_string(::getpid()) + ": nothing was written\n",
       std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    test::WriteFile(dir / "roster.txt", c.roster);
    ::mkdir((dir / "D").c_str(), 0755);
    if (c.before) test::WriteFile(dir / "D/slopster.lst", *c.before);
    if (c.bakBefore) test::WriteFile(dir / "D/slopster.lst.bak", *c.bakBefore);
    DataLock lock;  // a second process, as a running copy holds it
    if (c.locked) {
      ASSERT_EQ(lock.Take(dir / "D"), DataLock::State::Held);
    }
    const Outcome r = RunIn(dir, "--import=roster.txt " + c.args + " D");
    EXPECT_EQ(r.status, c.exit) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(FileAt(dir / "D/slopster.lst"), c.list) << c.what;
    EXPECT_EQ(FileAt(dir / "D/slopster.lst.bak"), c.bak ? c.bak : c.bakBefore) << c.what;
    if (c.exit != 0) continue;
    // What was written comes back from its export byte for byte.
    const Outcome out = RunIn(dir, "--export=lists.csv D");
    EXPECT_EQ(out.status, 0) << c.what << out.err;
    const Outcome in = RunIn(dir, "--import=lists.csv E");
    EXPECT_EQ(in.status, 0) << c.what << in.out << in.err;
    EXPECT_EQ(FileAt(dir / "E/slopster.lst"), c.list) << c.what;
  }
}

TEST(RosterCommand, RefusesWhatItCannotDo) {
  test::TempDir dir;
  const struct {
    const char* args;
    int exit;
    std::string err;
  } cases[] = {
      {"--import=missing.csv D", 5, "slopster: missing.csv: No such file or directory\n"},
      {"--export=out.csv D", 5, "slopster: there is no name list at D/slopster.lst\n"},
      {"--import=a --export=b D", 2, "slopster: --import and --export cannot be given together\n"},
      {"--replace D", 2, "slopster: --replace applies to --import only\n"},
  };
  for (const auto& c : cases) {
    const Outcome r = RunIn(dir, c.args);
    EXPECT_EQ(r.status, c.exit) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
  }
  EXPECT_FALSE(FileAt(dir / "D/slopster.lst")) << "nothing written";
}

}  // namespace
}  // namespace slop

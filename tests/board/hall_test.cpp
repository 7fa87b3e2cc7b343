// The board of a full hall (25 groups of up to 16): the phone page small enough to be
// fetched after every heat, the search that finds a child by part of its name, each
// entrant's next heat checked against the race that follows, the track's fairness
// against the records, the group pages whatever the case, and the export.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "board/derbyview.h"
#include "board/entrants.h"
#include "board/export.h"
#include "board/live.h"
#include "board/pagekit.h"
#include "board/pages.h"
#include "hallderby.h"
#include "model/lanesummary.h"
#include "platform/files/files.h"
#include "support/boardkit.h"
#include "support/fakes.h"

namespace slop::board {
namespace {

class Hall : public ::testing::Test {
 protected:
  void Write(bool full = false) {
    hall.full = full;
    ASSERT_NO_FATAL_FAILURE(hall.Write(dir / "DERBY"));
  }
  DerbyView View() { return BuildView(hall.d.DataDir); }

  test::TempDir dir;
  test::HallDerby hall;
};

// Every phone fetches / again after each saved heat: 25 groups of 16, from the first
// heat to the last, stay within 12 KB as sent compressed.
TEST_F(Hall, ThePhonePageOfAFullHallStaysSmallAtEveryPointOfTheRace) {
  ASSERT_NO_FATAL_FAILURE(Write(true));
  std::size_t largest = 0;
  for (int step = 0;; ++step) {
    const DerbyView v = View();
    const std::string html = HtmlPage(v);
    const std::size_t sent = Gzip(html).size();
    largest = std::max(largest, sent);
    EXPECT_LE(sent, 12u * 1024) << "after " << hall.raced << " heats";
    if (v.finished) {
      // Over: the places of every group come first.
      EXPECT_LT(html.find("<h2>Places</h2>"), html.find("<nav class=\"index\">"));
      for (const GroupView& g : v.groups) EXPECT_NE(html.find(HtmlEscape(*g.first)), std::string::npos) << g.name;
      break;
    }
    ASSERT_LT(step, 40);
    hall.Race(step == 0 ? 1 : 45);
  }
  EXPECT_GT(hall.raced, 25 * 44);
  RecordProperty("largest", static_cast<int>(largest));
}

TEST_F(Hall, AParentFindsAnEntrantByAnyPartOfItsNameInAnyGroup) {
  ASSERT_NO_FATAL_FAILURE(Write());
  const DerbyView v = View();
  // How many full names of the list hold a text, counted in the list's own code page.
  auto inList = [&](const std::string& cp437) {
    int n = 0;
    for (int g = 1; g <= hall.d.GroupCount; ++g)
      for (int e = 1; e <= CountEntrants(hall.d, g); ++e) n += FullName(hall.d, g, e).find(cp437) != std::string::npos;
    return n;
  };
  const std::pair<std::string, std::string> cases[] = {
      {"jose", "JOS\x90"},         // the accent left out
      {"Jos\xC3\xA9", "JOS\x90"},  // or typed, in small letters
      {"  muller ", "M\x9ALLER"},  // blanks around
      {"jose wu", "JOS\x90 WU"},   // across two name lines
      {"pena", "PE\xA5\x41"},     {"o'hara", "O'HARA"},
  };
  for (const auto& [query, cp437] : cases) {
    SCOPED_TRACE(query);
    const auto found = FindEntrants(v, query);
    EXPECT_EQ(static_cast<int>(found.size()), inList(cp437));
    EXPECT_GT(found.size(), 0u);
    std::set<std::string> groups;
    for (const Found& f : found) groups.insert(f.group->name);
    EXPECT_GT(groups.size(), 1u) << "in any group";
  }
  EXPECT_TRUE(FindEntrants(v, "zzz").empty());
  std::size_t everyone = 0;
  for (const GroupView& g : v.groups) everyone += g.entrants.size();
  EXPECT_EQ(FindEntrants(v, "").size(), everyone) << "every entrant";

  // The page of a query as the form sends it, each entrant linked with its group.
  const Pages pages = RenderPages(v);
  const std::string page = pages.Search("q=Jos%C3%A9+Wu").body;
  const auto found = FindEntrants(v, "jose wu");
  ASSERT_FALSE(found.empty());
  EXPECT_NE(page.find(std::to_string(found.size()) + (found.size() == 1 ? " entrant" : " entrants") + " found"),
            std::string::npos)
      << page;
  for (const Found& f : found) {
    EXPECT_NE(page.find(EntrantLink(*f.entrant)), std::string::npos);
    EXPECT_NE(pages.Find(f.entrant->path), nullptr) << f.entrant->path;
  }
  EXPECT_NE(page.find("value=\"Jos\xC3\xA9 Wu\""), std::string::npos) << "the box keeps the query";
  EXPECT_NE(pages.Search("q=%3Cb%3E").body.find("No entrant's name holds &ldquo;&lt;b&gt;&rdquo;"), std::string::npos);
}

// Each entrant's next heat in the middle of the derby, and the heats before it, against
// what the race then does.
TEST_F(Hall, AnEntrantsNextHeatIsTheOneItRacesAfterTheHeatsCountedBeforeIt) {
  ASSERT_NO_FATAL_FAILURE(Write());
  hall.Race(330);
  const DerbyView v = View();
  struct Run {
    int group, heat;
    std::int16_t blue, gold;
  };
  std::vector<Run> after;
  test::HallDerby rest = hall;
  for (test::HallDerby::Heat h; rest.NextHeat(h);) {
    after.push_back({h.ref.group, h.ref.heat, h.slot.Blue, h.slot.Gold});
    rest.model.Decide(h.slot);
    ++rest.raced;
  }
  int paired = 0, waiting = 0, done = 0;
  for (std::size_t g = 0; g < v.groups.size(); ++g)
    for (std::size_t e = 0; e < v.groups[g].entrants.size(); ++e) {
      const NextHeat n = NextHeatOf(v, g, e);
      const int group = static_cast<int>(g) + 1, slot = static_cast<int>(e) + 1;
      SCOPED_TRACE(v.groups[g].entrants[e].name + " of " + v.groups[g].name);
      std::size_t i = 0;
      while (i < after.size() && !(after[i].group == group && (after[i].blue == slot || after[i].gold == slot))) ++i;
      if (n.kind == NextHeat::Kind::None) {
        EXPECT_EQ(i, after.size()) << "it races again in heat " << after[i].heat;
        ++done;
        continue;
      }
      ASSERT_LT(i, after.size());
      EXPECT_EQ(after[i].heat, n.heat);
      if (n.kind == NextHeat::Kind::Waiting) {
        ++waiting;
        // Its opponent comes out of that heat, which races before it.
        const auto feeder = std::find_if(after.begin(), after.begin() + static_cast<long>(i),
                                         [&](const Run& r) { return r.group == group && r.heat == n.waitingFor; });
        EXPECT_NE(feeder, after.begin() + static_cast<long>(i)) << "waiting for heat " << n.waitingFor;
        continue;
      }
      ++paired;
      EXPECT_LE(n.before, static_cast<int>(i));
      EXPECT_GE(n.atMost, static_cast<int>(i));
      const int other = after[i].blue == slot ? after[i].gold : after[i].blue;
      EXPECT_EQ(n.opponent, v.groups[g].entrants[static_cast<std::size_t>(other) - 1].name);
    }
  EXPECT_GT(paired, 20);
  EXPECT_GT(waiting, 10);
  EXPECT_GT(done, 10);

  // The entrant's page says the same, and lists every heat it ran.
  const Pages pages = RenderPages(v);
  for (std::size_t g = 0; g < v.groups.size(); ++g)
    for (std::size_t e = 0; e < v.groups[g].entrants.size(); ++e) {
      const EntrantView& who = v.groups[g].entrants[e];
      const std::string& page = pages.Find(who.path)->body;
      const NextHeat n = NextHeatOf(v, g, e);
      if (n.kind == NextHeat::Kind::Waiting) {
        EXPECT_NE(page.find("waiting for heat " + std::to_string(n.waitingFor)), std::string::npos) << page;
      }
      if (n.kind == NextHeat::Kind::Paired && n.before == n.atMost) {
        // While nothing races, the heat the race takes next has none before it.
        const std::string count =
            n.before == 0 ? "no heat to run before it, it races next"
                          : std::to_string(n.before) + (n.before == 1 ? " heat" : " heats") + " still to run before it";
        EXPECT_NE(page.find(count), std::string::npos) << page;
      }
      int ran = 0;
      for (const HeatView& h : v.groups[g].heats) {
        if (h.blue != who.name && h.gold != who.name) continue;
        ++ran;
        const std::string row = "<tr><td class=\"n\">" + std::to_string(h.heat) + "</td><td class=\"" +
                                (h.blue == who.name ? "blue\">Blue" : "gold\">Gold") + "</td><td>";
        EXPECT_NE(page.find(row), std::string::npos) << who.name << " heat " << h.heat;
      }
      EXPECT_EQ(ran, who.wins + who.losses) << "byes are no heats run";
    }
}

// The fairness of a raced derby is what its records say, each heat once, manual results
// left out.
TEST_F(Hall, TheFairnessOfARacedDerbyIsTheRecordsCounted) {
  ASSERT_NO_FATAL_FAILURE(Write());
  hall.Race(2000);
  // One heat decided by hand, as a manual race saves it.
  HeatRecord manual;
  int why = 0;
  const std::string path = HeatRecordPath(hall.d, 5, 9);
  ASSERT_EQ(ReadHeatRecord(path, manual, why), RecordState::Found);
  manual.line[4] = " .000";
  manual.line[5] = "     ";
  ASSERT_EQ(SaveHeatRecord(path, manual), 0);

  int heats = 0, blue = 0, rematches = 0, sameCar = 0;
  for (int g = 1; g <= hall.d.GroupCount; ++g) {
    std::map<int, HeatRecord> saved;
    for (int h = 1; h <= 50; ++h) {
      HeatRecord r;
      if (ReadHeatRecord(HeatRecordPath(hall.d, g, h), r, why) != RecordState::Found) continue;
      saved[h] = r;
      if (r.Time() == " .000") continue;
      ++heats;
      blue += r.Winner() == r.Blue();
    }
    for (const auto& [first, again] : {std::pair{43, 49}, std::pair{44, 50}})
      if (saved.count(first) && saved.count(again)) {
        ++rematches;
        sameCar += saved[first].Winner() == saved[again].Winner();
      }
  }
  const DerbyView v = View();
  EXPECT_EQ(v.fairness.heats, heats);
  EXPECT_EQ(v.fairness.blue, blue);
  EXPECT_EQ(v.fairness.gold, heats - blue);
  EXPECT_EQ(v.fairness.rematches, rematches);
  EXPECT_GT(rematches, 3);
  EXPECT_EQ(v.fairness.sameCar, sameCar);
  EXPECT_EQ(v.fairness.sameLane, rematches - sameCar);

  const auto j = nlohmann::json::parse(JsonData(v))["fairness"];
  EXPECT_EQ(j["heats"], heats);
  EXPECT_EQ(j["blue"], blue);
  EXPECT_NEAR(j["p"].get<double>(), TwoSidedBinomialP(blue, heats), 1e-4);
  EXPECT_EQ(j["tellingWins"], SmallestTellingWins(heats));
  // On the phone page, outside any folded part.
  const std::string html = HtmlPage(v);
  const auto fair = html.find("<section class=\"fair\">");
  ASSERT_NE(fair, std::string::npos);
  EXPECT_EQ(html.find("<details", fair), std::string::npos);
  EXPECT_NE(html.find(PValueText(TwoSidedBinomialP(blue, heats)), fair), std::string::npos);
  EXPECT_NE(html.find("Average winning times", fair), std::string::npos);
  EXPECT_NE(RenderPages(v).Find("/show")->body.find("<h1>Track fairness</h1>"), std::string::npos);
}

TEST(BoardFairness, TheVerdictFollowsThePValue) {
  LaneFairness f;
  for (int i = 0; i < 420; ++i)
    f.Add(HeatRecord{{"A", "B", i < 231 ? "A" : "B", i < 231 ? "B" : "A", " 2.500", "280.0"}});
  std::string html = FairnessSection(f);
  EXPECT_NE(html.find("p = 0.045: Blue wins more often than chance"), std::string::npos) << html;
  EXPECT_NE(html.find("(95 % interval 50.2 % to 59.7 %)"), std::string::npos) << html;
  EXPECT_NE(html.find("only from 231 wins of one lane (55.0 %)"), std::string::npos) << html;
  f.Add(HeatRecord{{"A", "B", "B", "A", " 2.500", "280.0"}});
  f.Add(HeatRecord{{"A", "B", "B", "A", " 2.500", "280.0"}});
  html = FairnessSection(f);
  EXPECT_NE(html.find(": no sign that one lane is faster"), std::string::npos) << html;
  EXPECT_NE(FairnessSection(LaneFairness{}).find("no sign that one lane is faster"), std::string::npos);
}

// A group's page whatever the case of its letters, and a page of its own for an
// address the board does not have.
TEST_F(Hall, AGroupsPageIsFoundWhateverTheCaseAndAnUnknownPathLinksToTheBoard) {
  ASSERT_NO_FATAL_FAILURE(Write());
  test::BoardProcess board(SLOPSTER_BOARD_BINARY, "DERBY", dir.path());
  const auto page = test::HttpGet(board.port(), "/group/DEN%206");
  ASSERT_EQ(page.status, 200);
  for (const char* path : {"/group/den%206", "/GROUP/Den%206", "/group/DEN%206/1", "/group/den%206/1"}) {
    const auto r = test::HttpGet(board.port(), path);
    EXPECT_EQ(r.status, 200) << path;
    if (std::string(path).find("/1") == std::string::npos) {
      EXPECT_EQ(r.body, page.body) << path;
    }
  }
  const auto missing = test::HttpGet(board.port(), "/group/DEN%2099");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.headers.at("content-type"), "text/html; charset=utf-8");
  EXPECT_NE(missing.body.find("<a href=\"/\">"), std::string::npos) << missing.body;
  const auto search = test::HttpGet(board.port(), "/search?q=muller");
  EXPECT_EQ(search.status, 200);
  EXPECT_NE(search.body.find("found for &ldquo;muller&rdquo;"), std::string::npos);
  EXPECT_NE(search.headers.at("content-security-policy").find("form-action 'self'"), std::string::npos);
}

// The paths of the files that the links of an exported page lead to, decoded.
std::vector<std::string> LinkedFiles(const std::string& file, const std::string& body) {
  std::vector<std::string> out;
  const std::string base = file.substr(0, file.rfind('/') + 1);
  for (auto at = body.find("href=\""); at != std::string::npos; at = body.find("href=\"", at + 1)) {
    std::string link = body.substr(at + 6, body.find('"', at + 6) - at - 6);
    if (link.empty() || link[0] == '#') continue;
    link = link.substr(0, link.find('#'));
    std::string path = base;
    for (std::size_t i = 0; i < link.size(); ++i) {
      if (link[i] == '%' && i + 2 < link.size()) {
        path += static_cast<char>(std::stoi(link.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        path += link[i];
      }
    }
    // Resolve the "../" steps.
    std::vector<std::string> parts;
    for (std::size_t s = 0, e; s <= path.size(); s = e + 1) {
      e = path.find('/', s);
      if (e == std::string::npos) e = path.size();
      const std::string part = path.substr(s, e - s);
      if (part == "..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!part.empty()) {
        parts.push_back(part);
      }
    }
    std::string joined;
    for (const std::string& p : parts) joined += (joined.empty() ? "" : "/") + p;
    out.push_back(joined);
  }
  return out;
}

TEST_F(Hall, TheExportIsEveryPageAsFilesLinkedToEachOther) {
  ASSERT_NO_FATAL_FAILURE(Write());
  hall.Race(2000);
  const std::string into = dir / "site/derby";  // its parent made too
  ASSERT_EQ(ExportBoard(hall.d.DataDir, into), "");
  const std::map<std::string, std::string> files = ExportFiles(RenderPages(View()));
  EXPECT_EQ(files.size(), 5u + 25 + 244);  // board, show, search, json, csv, groups, entrants
  int links = 0;
  for (const auto& [file, body] : files) {
    std::string onDisk;
    ASSERT_EQ(ReadWholeFile(into + "/" + file, onDisk), 0) << file;
    EXPECT_EQ(onDisk, body) << file;
    if (file.size() < 5 || file.substr(file.size() - 5) != ".html") continue;
    EXPECT_EQ(body.find("live.js"), std::string::npos) << file;
    EXPECT_EQ(body.find("http-equiv=\"refresh\""), std::string::npos) << file;
    EXPECT_EQ(body.find("<form"), std::string::npos) << file;
    for (const std::string& target : LinkedFiles(file, body)) {
      ++links;
      EXPECT_TRUE(files.count(target)) << file << " links to " << target;
    }
  }
  EXPECT_GT(links, 3000);
  EXPECT_TRUE(files.count("group/DEN%206.html"));

  // Again into its own directory: written anew, a page that has gone removed, a file of
  // the user's left alone.
  ASSERT_EQ(ReplaceFile(into + "/group/OLD.html", "x"), 0);
  std::string list;
  ASSERT_EQ(ReadWholeFile(into + "/" + kExportList, list), 0);
  ASSERT_EQ(ReplaceFile(into + "/" + kExportList, list + "group/OLD.html\n"), 0);
  ASSERT_EQ(ReplaceFile(into + "/notes.txt", "mine"), 0);
  ASSERT_EQ(ExportBoard(hall.d.DataDir, into), "");
  FileKind kind;
  ASSERT_EQ(FileKindAt(into + "/group/OLD.html", kind), 0);
  EXPECT_EQ(kind, FileKind::None);
  ASSERT_EQ(FileKindAt(into + "/notes.txt", kind), 0);
  EXPECT_EQ(kind, FileKind::Regular);

  // A directory it did not write is refused, and nothing is written there.
  const std::string other = dir / "photos";
  ASSERT_EQ(CreateDirectory(other), 0);
  ASSERT_EQ(ReplaceFile(other + "/index.html", "my own page"), 0);
  const std::string why = ExportBoard(hall.d.DataDir, other);
  EXPECT_NE(why.find("not empty"), std::string::npos) << why;
  std::string kept;
  ASSERT_EQ(ReadWholeFile(other + "/index.html", kept), 0);
  EXPECT_EQ(kept, "my own page");
  ASSERT_EQ(FileKindAt(other + "/show.html", kind), 0);
  EXPECT_EQ(kind, FileKind::None);
  EXPECT_NE(ExportBoard(hall.d.DataDir, other + "/index.html").find("cannot make the directory"), std::string::npos);
}

}  // namespace
}  // namespace slop::board

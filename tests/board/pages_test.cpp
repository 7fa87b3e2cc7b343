// The board's documents from a data directory on disk: the replay of the records,
// escaping of every name, the code page, the CSV rows, and the entity tags.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "board/derbyview.h"
#include "board/pagekit.h"
#include "board/pages.h"
#include "derbyondisk.h"
#include "model/heatrecord.h"
#include "model/livestate.h"
#include "support/fakes.h"

namespace slop::board {
namespace {

// "<b>Jos" and the PC's e-acute (0x82): markup and a code page letter in one name.
const std::string kJose = "<b>Jos\x82";
// What an HTML page must show for kJose: the angle brackets become entities and the code page byte
// 0x82 becomes the two UTF-8 bytes C3 A9. The JSON converts the letter too but keeps the brackets
// as they are.
const std::string kJoseUtf8 = "&lt;b&gt;Jos\xC3\xA9";

class BoardPages : public ::testing::Test {
 protected:
  // The macro stops SetUp when a check inside the helper fails; googletest then skips the test
  // body instead of running it on half-written lists.
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(test::WriteGroups(d, dir / "DERBY", {{"CUBS", {"AMY", kJose}}})); }
  // Writes a record for group 1. A failed ASSERT in here returns from this helper only, so the
  // calling test carries on and fails at its later checks as well.
  void Save(int heat, const HeatRecord& r) { ASSERT_EQ(SaveHeatRecord(HeatRecordPath(d, 1, heat), r), 0); }
  // Builds the view afresh from the directory on each call, so a change made in `d` shows up only
  // after it has been saved. Malformed JSON makes parse throw, which fails the test.
  nlohmann::json Json() { return nlohmann::json::parse(JsonData(BuildView(d.DataDir))); }

  test::TempDir dir;
  DerbyData d;
};

// An entrant is out of its bracket with its third loss, not before: the board says so
// from that record on while the others race on.
TEST_F(BoardPages, AnEntrantIsOutWithExactlyThreeLosses) {
  d.NameLine(1, 3, 1) = MakeField("BEN");
  d.NameLine(1, 4, 1) = MakeField("CAL");
  d.NameLine(1, 2, 1) = MakeField("DAN");
  CountGroups(d);
  ASSERT_EQ(ReplaceFile(NameListPath(d), NameListContents(d)), 0);
  // AMY loses every heat she races; any other heat goes to its first entrant.
  int lossesSeen = 0;
  for (int step = 0; step < 20 && lossesSeen < 3; ++step) {
    const auto j = Json();
    ASSERT_FALSE(j["next"].empty()) << j.dump();
    const auto& next = j["next"][0];
    const std::string first = next["entrants"][0], second = next["entrants"][1];
    const bool amyRaces = first == "AMY" || second == "AMY";
    const std::string winner = !amyRaces ? first : first == "AMY" ? second : first;
    const std::string loser = winner == first ? second : first;
    Save(next["heat"], HeatRecord{{first, second, winner, loser, " 2.500", "272.7"}});
    if (!amyRaces) continue;
    ++lossesSeen;
    const auto after = Json();
    const auto& amy = after["groups"][0]["entrants"][0];
    ASSERT_EQ(amy["name"], "AMY");
    EXPECT_EQ(amy["losses"], lossesSeen);
    EXPECT_EQ(amy["out"], lossesSeen == 3) << "after loss " << lossesSeen;
    EXPECT_EQ(amy["place"], nullptr);
    EXPECT_EQ(after["finished"], false);
    const DerbyView view = BuildView(d.DataDir);
    const std::string page = BracketPage(view, view.groups[0]);
    EXPECT_EQ(page.find("<tr class=\"out\"><td><a class=\"who\" href=\"/group/CUBS/1\">AMY") != std::string::npos,
              lossesSeen == 3)
        << "after loss " << lossesSeen;
  }
  EXPECT_EQ(lossesSeen, 3);
}

TEST_F(BoardPages, ReplaysTheRecordsToTheNextHeatAndThePlaces) {
  auto j = Json();
  EXPECT_TRUE(j["now"].is_null()) << "no race program: nothing races";
  ASSERT_EQ(j["next"].size(), 1u);
  EXPECT_EQ(j["next"][0]["heat"], 9);  // two entrants: heats 1 to 8 are byes
  EXPECT_EQ(j["next"][0]["label"], "CUBS____.#09");
  EXPECT_EQ(j["next"][0]["entrants"], (nlohmann::json{"AMY", "<b>Jos\xC3\xA9"}));
  EXPECT_EQ(j["finished"], false);

  Save(9, HeatRecord{{kJose, "AMY", kJose, "AMY", " 2.345", "290.7"}});
  j = Json();
  ASSERT_EQ(j["next"].size(), 1u) << j.dump();
  EXPECT_EQ(j["next"][0]["heat"], 44);
  const auto& g = j["groups"][0];
  EXPECT_EQ(g["name"], "CUBS");
  EXPECT_EQ(
      g["entrants"][0],
      (nlohmann::json{
          {"name", "AMY"}, {"wins", 0}, {"losses", 1}, {"out", false}, {"path", "/group/CUBS/1"}, {"place", nullptr}}));
  EXPECT_EQ(g["entrants"][1]["wins"], 1);
  ASSERT_EQ(g["heats"].size(), 1u);
  EXPECT_EQ(g["heats"][0], (nlohmann::json{{"heat", 9},
                                           {"name", "CUBS heat 9"},
                                           {"label", "CUBS____.#09"},
                                           {"blue", "<b>Jos\xC3\xA9"},
                                           {"gold", "AMY"},
                                           {"winner", "<b>Jos\xC3\xA9"},
                                           {"loser", "AMY"},
                                           {"lane", "blue"},
                                           {"time", "2.345"},
                                           {"speed", "290.7"}}));
  EXPECT_EQ(g["places"], (nlohmann::json{{"first", nullptr}, {"second", nullptr}, {"third", nullptr}}));

  // The final, won on the other lanes by the unbeaten entrant: no heat 50.
  Save(44, HeatRecord{{"AMY", kJose, kJose, "AMY", " 2.100", "300.1"}});
  j = Json();
  EXPECT_TRUE(j["next"].empty());
  EXPECT_EQ(j["finished"], true);
  const auto& f = j["groups"][0];
  EXPECT_EQ(f["places"], (nlohmann::json{{"first", "<b>Jos\xC3\xA9"}, {"second", "AMY"}, {"third", nullptr}}));
  EXPECT_EQ(f["entrants"][1]["place"], 1);
  EXPECT_EQ(f["entrants"][0]["place"], 2);
  ASSERT_EQ(f["heats"].size(), 2u);
  EXPECT_EQ(f["heats"][0]["heat"], 44) << "newest first";
  EXPECT_EQ(f["heats"][0]["lane"], "gold");
  EXPECT_EQ(j["lanes"]["blue"]["victories"], 1);
  EXPECT_EQ(j["lanes"]["gold"]["victories"], 1);
  EXPECT_EQ(j["lanes"]["overall"]["average"], " 2.222");
}

TEST_F(BoardPages, ARecordOfAnotherPairingIsListedButNotRun) {
  Save(9, HeatRecord{{"ZED", "AMY", "ZED", "AMY", " 2.000", "300.0"}});
  const DerbyView v = BuildView(d.DataDir);
  ASSERT_FALSE(v.next.empty());
  EXPECT_EQ(v.next[0].heat, 9);
  EXPECT_TRUE(v.groups[0].heats.empty());
  const std::string csv = CsvRecords(v);
  EXPECT_EQ(csv,
            "group,heat,blue,gold,winner,loser,lane,time,speed\r\n"
            "CUBS,9,ZED,AMY,ZED,AMY,Blue,2.000,300.0\r\n");
}

TEST_F(BoardPages, EveryNameIsEscaped) {
  Save(9, HeatRecord{{kJose, "AMY", kJose, "AMY", " 2.345", "290.7"}});
  const DerbyView v = BuildView(d.DataDir);
  const std::string html = HtmlPage(v);
  EXPECT_EQ(html.find("<b>Jos"), std::string::npos);
  EXPECT_NE(html.find(kJoseUtf8), std::string::npos);
  EXPECT_NE(html.find("Next up"), std::string::npos);
  EXPECT_NE(html.find("CUBS heat 44"), std::string::npos);
  EXPECT_EQ(html.find("CUBS____"), std::string::npos) << "the record's name stays in the CSV";
  // A name with quotes and a backslash parses back.
  d.NameLine(1, 1, 1) = MakeField("A\"\\\x01");
  ASSERT_NO_FATAL_FAILURE(test::SaveLists(d));
  const auto j = nlohmann::json::parse(JsonData(BuildView(d.DataDir)));
  EXPECT_EQ(j["groups"][0]["entrants"][0]["name"], "A\"\\");  // control bytes read as blanks
}

// A comma, quote or line break puts the field in quotes, with inner quotes doubled. A leading =,
// +, @ or - gets an apostrophe, since a spreadsheet would otherwise evaluate the cell; this holds
// even for a plain number such as -1.
TEST(BoardCsv, FieldsAreQuotedAndNeverFormulas) {
  const std::pair<std::string, std::string> cases[] = {
      {"AMY", "AMY"},    {"A,B", "\"A,B\""}, {"say \"hi\"", "\"say \"\"hi\"\"\""}, {"=1+2", "'=1+2"}, {"+X", "'+X"},
      {"@SUM", "'@SUM"}, {"-1", "'-1"},      {"line\nbreak", "\"line\nbreak\""},   {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(CsvField(in), want) << in;
}

TEST_F(BoardPages, EntityTagsFollowTheContent) {
  const Pages a = RenderPages(BuildView(d.DataDir));
  const Pages b = RenderPages(BuildView(d.DataDir));
  // Two renderings of unchanged files must agree, or a client sending back its tag would be given
  // the full body again instead of a 304.
  EXPECT_EQ(a.json.etag, b.json.etag);
  EXPECT_EQ(a.html.etag, b.html.etag);
  Save(9, HeatRecord{{kJose, "AMY", kJose, "AMY", " 2.345", "290.7"}});
  const Pages c = RenderPages(BuildView(d.DataDir));
  EXPECT_NE(a.json.etag, c.json.etag);
  EXPECT_NE(a.html.etag, c.html.etag);
  EXPECT_NE(a.csv.etag, c.csv.etag);
  // The tag is stored with its quotes, the form in which HTTP sends and compares it.
  EXPECT_EQ(c.json.etag.front(), '"');
}

// Three entrants (CAL, BEN, AMY as seeded): heat 9 is CAL against BEN, heat 17 its
// winner against AMY, heat 13 the loser of 9 with a bye.
TEST_F(BoardPages, TheBracketShowsEveryHeatByItsStateAndTheHeatNowRacing) {
  d.NameLine(1, 2, 1) = MakeField("BEN");
  d.NameLine(1, 3, 1) = MakeField("CAL");
  ASSERT_NO_FATAL_FAILURE(test::SaveLists(d));
  Save(9, HeatRecord{{"BEN", "CAL", "CAL", "BEN", " 2.305", "290.1"}});
  {
    // Not at the gate yet: the pairing has no lanes, in the bracket as on deck.
    const auto j = Json();
    ASSERT_FALSE(j["next"].empty());
    EXPECT_EQ(j["next"][0]["heat"], 17);
    const auto& b = j["groups"][0]["bracket"];
    const auto h17 = std::find_if(b.begin(), b.end(), [](const auto& e) { return e["heat"] == 17; });
    ASSERT_NE(h17, b.end());
    EXPECT_EQ(*h17, (nlohmann::json{{"heat", 17},
                                    {"stage", 3},
                                    {"state", "paired"},
                                    {"entrants", {"CAL", "AMY"}},
                                    {"blue", nullptr},
                                    {"gold", nullptr},
                                    {"winner", nullptr}}));
  }
  // At the gate on the lanes the other way round from the bracket's order.
  LiveState gate;
  gate.writer = SelfProcess();
  gate.shows = LiveShows::Gate;
  gate.group = 1;
  gate.groupName = "CUBS";
  gate.heat = 17;
  gate.label = "CUBS____.#17";
  gate.blue = "AMY";
  gate.gold = "CAL";
  ASSERT_EQ(WriteLiveState(d.DataDir, gate), 0);
  const DerbyView v = BuildView(d.DataDir);
  ASSERT_TRUE(v.now.has_value());
  EXPECT_EQ(v.now->heat, 17);
  const GroupView& g = v.groups[0];
  EXPECT_EQ(g.path, "/group/CUBS");
  EXPECT_EQ(g.heatsRun, 1);
  EXPECT_EQ(g.mostToRace, 6);
  using State = BracketHeatView::State;
  auto heat = [&](int h) -> const BracketHeatView& {
    for (const BracketHeatView& b : g.bracket)
      if (b.heat == h) return b;
    ADD_FAILURE() << "no heat " << h;
    return g.bracket.front();
  };
  EXPECT_EQ(heat(1).state, State::Bye);
  EXPECT_EQ(heat(1).winner, "CAL");
  EXPECT_EQ(heat(9).state, State::Raced);
  EXPECT_EQ((std::vector<std::string>{heat(9).blue, heat(9).gold, heat(9).winner, heat(9).time}),
            (std::vector<std::string>{"BEN", "CAL", "CAL", "2.305"}))
      << "the lanes as the record has them";
  EXPECT_EQ(heat(9).lane, 'G');
  EXPECT_EQ(heat(17).state, State::Paired);
  EXPECT_EQ((std::vector<std::string>{heat(17).first, heat(17).second, heat(17).blue, heat(17).gold}),
            (std::vector<std::string>{"CAL", "AMY", "AMY", "CAL"}))
      << "the lanes as at the gate, the pairing as the bracket has it";
  EXPECT_EQ(heat(25).state, State::Waiting);
  EXPECT_EQ(std::make_pair(heat(25).blueFrom, heat(25).goldFrom), std::make_pair(17, 18));
  EXPECT_TRUE(heat(25).byeAhead) << "heat 18 has nobody to give";
  for (const BracketHeatView& b : g.bracket) EXPECT_NE(b.heat, 4) << "heat 4 is nobody against nobody";
  // The order of the stages: 43, then its rematch 49, then the final 44 and 50.
  std::vector<int> late;
  for (const BracketHeatView& b : g.bracket)
    if (b.heat >= 43) late.push_back(b.heat);
  EXPECT_EQ(late, (std::vector<int>{43, 49, 44, 50}));

  const Pages pages = RenderPages(v);
  const Document* page = pages.Find("/group/CUBS");
  ASSERT_NE(page, nullptr);
  const std::string& html = page->body;
  std::size_t highlighted = 0;
  for (std::size_t at = 0; (at = html.find(" now\">", at)) != std::string::npos; ++at) ++highlighted;
  EXPECT_EQ(highlighted, 1u);
  // The lanes of the heat at the gate, each name leading to the entrant's page.
  auto who = [](const char* name, int n) {
    return "<a class=\"who\" href=\"/group/CUBS/" + std::to_string(n) + "\">" + name + "</a>";
  };
  EXPECT_NE(html.find("Heat 17</span> <span class=\"tag\">Now racing</span><span class=\"e\"><span "
                      "class=\"blue\">Blue</span> " +
                      who("AMY", 1) + "</span><span class=\"e\"><span class=\"gold\">Gold</span> " + who("CAL", 3) +
                      "</span>"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("Winner of heat 17"), std::string::npos);
  EXPECT_NE(html.find("<span class=\"e lost\">" + who("BEN", 2) + "</span><span class=\"e won\">" + who("CAL", 3) +
                      "</span>"),
            std::string::npos)
      << html;
  // The losses at a glance.
  EXPECT_NE(html.find(
                who("BEN", 2) +
                "</td><td class=\"n\">0</td><td><span class=\"marks\" title=\"1 lost\">\u25CF\u25CB\u25CB</span>"),
            std::string::npos)
      << html;
  EXPECT_NE(pages.html.body.find("<a href=\"/group/CUBS\">CUBS</a>"), std::string::npos);
  EXPECT_NE(pages.html.body.find("1 heat run, at most 6 to go"), std::string::npos);
}

TEST(BoardPaths, AGroupsPageIsItsNameAsABrowserSendsIt) {
  const std::pair<std::string, std::string> cases[] = {{"CUBS", "/group/CUBS"},
                                                       {"BIG DOGS", "/group/BIG%20DOGS"},
                                                       {"A/B?", "/group/A%2FB%3F"},
                                                       {"JOS\xC3\xA9", "/group/JOS%C3%A9"}};
  // Escaping works on UTF-8 bytes, so the one letter é becomes %C3%A9, and a slash becomes %2F so
  // that it cannot split the path.
  for (const auto& [name, path] : cases) {
    DerbyView v;
    GroupView g;
    g.name = name;
    test::TempDir dir;
    DerbyData d;
    // Name lists on disk use the PC code page, so the accented name is written with 0x82 and is
    // expected back as UTF-8 in the path.
    ASSERT_NO_FATAL_FAILURE(
        test::WriteGroups(d, dir / "D", {{name == "JOS\xC3\xA9" ? std::string("JOS\x82") : name, {"AMY"}}}));
    const DerbyView built = BuildView(d.DataDir);
    ASSERT_EQ(built.groups.size(), 1u);
    EXPECT_EQ(built.groups[0].path, path) << name;
    EXPECT_NE(RenderPages(built).Find(path), nullptr) << path;
  }
}

// Every page keeps the contract with the live script and the refresh without it.
TEST_F(BoardPages, EveryPageCarriesTheLiveScriptAndItsPlaces) {
  const Pages pages = RenderPages(BuildView(d.DataDir), {"http://127.0.0.1:8080/", "http://192.168.1.20:8080/"});
  std::vector<std::pair<std::string, const Document*>> html = {{"/", &pages.html}};
  for (const auto& [path, doc] : pages.more) html.push_back({path, &doc});
  ASSERT_EQ(html.size(), 5u);  // the board, /show, one group and its two entrants
  for (const auto& [path, doc] : html) {
    SCOPED_TRACE(path);
    const std::string& b = doc->body;
    const auto head = b.find("</head>");
    EXPECT_LT(b.find("<script src=\"/live.js\" defer></script>"), head);
    EXPECT_LT(b.find("<noscript><meta http-equiv=\"refresh\" content=\"5\"></noscript>"), head);
    EXPECT_NE(b.find("<p id=\"live\"></p>"), std::string::npos);
    EXPECT_NE(b.find("<main id=\"board\">"), std::string::npos);
    EXPECT_EQ(b.find("<script>"), std::string::npos) << "no inline script";
    EXPECT_EQ(doc->type, "text/html; charset=utf-8");
    EXPECT_EQ(
        doc->etag,
        RenderPages(BuildView(d.DataDir), {"http://127.0.0.1:8080/", "http://192.168.1.20:8080/"}).Find(path)->etag);
  }
  // The projector offers the phones the hall's address, not the loopback one.
  EXPECT_NE(pages.Find("/show")->body.find("http://192.168.1.20:8080/</p>"), std::string::npos);
  EXPECT_NE(pages.Find("/show")->body.find("<svg"), std::string::npos);
  EXPECT_EQ(ShowAddress({"http://127.0.0.1:8080/"}), "http://127.0.0.1:8080/");
}

TEST_F(BoardPages, TheDataIsCompactAndCountsSkippedRecords) {
  const std::string json = JsonData(BuildView(d.DataDir));
  EXPECT_EQ(json.find('\n'), json.size() - 1) << "one line";
  EXPECT_EQ(json.find(": "), std::string::npos);
  const auto j = nlohmann::json::parse(json);
  EXPECT_EQ(j["skipped"], 0);
  EXPECT_EQ(j["next"][0]["name"], "CUBS heat 9");
  EXPECT_EQ(j["groups"][0]["path"], "/group/CUBS");
  EXPECT_EQ(j["groups"][0]["bracket"][0], (nlohmann::json{{"heat", 1},
                                                          {"stage", 1},
                                                          {"state", "bye"},
                                                          {"entrants", {"AMY", nullptr}},
                                                          {"blue", nullptr},
                                                          {"gold", nullptr},
                                                          {"winner", "AMY"}}))
      << "a bye is never at the gate: no lanes";
  DerbyView v = BuildView(d.DataDir);
  v.skipped = 2;
  EXPECT_NE(HtmlPage(v).find("2 heat records are not ordinary files"), std::string::npos);
  EXPECT_EQ(nlohmann::json::parse(JsonData(v))["skipped"], 2);
}

// The JSON is written by hand as the library writes its compact form: members in the
// byte order of their names, the library's escaping, every part of the view present.
TEST_F(BoardPages, TheDataIsWhatTheLibraryWouldWrite) {
  Save(9, HeatRecord{{kJose, "AMY", kJose, "AMY", " 2.345", "290.7"}});
  DerbyView v = BuildView(d.DataDir);
  ASSERT_FALSE(v.next.empty());
  v.now = v.next[0];
  v.now->blue = "A\"\\B";
  v.now->gold = "tab\there";
  v.now->state = "at the gate";
  v.now->rerun = true;
  v.last = ResultView{"CUBS", "CUBS____.#09", 9, "Jos\xC3\xA9", "bad \xFF byte", 'T', "2.345", "290.7", true};
  v.next.push_back(*v.now);
  v.groups[0].first = "\x7F";
  v.groups[0].entrants[0].place = 2;
  v.problem = "line\nbreak \x01";
  v.skipped = 3;
  const std::string json = JsonData(v);
  const auto j = nlohmann::json::parse(json);
  EXPECT_EQ(json, j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
  for (const char* key :
       {"fairness", "finished", "groups", "lanes", "last", "live", "next", "now", "problem", "skipped"})
    EXPECT_TRUE(j.contains(key)) << key;
  EXPECT_EQ(j["last"]["loser"], "bad \xEF\xBF\xBD byte") << "a bad byte is replaced";
  std::set<std::string> states;
  for (const auto& b : j["groups"][0]["bracket"]) states.insert(b["state"].get<std::string>());
  EXPECT_EQ(states, (std::set<std::string>{"bye", "not needed", "paired", "raced", "waiting"}));
}

TEST(BoardView, AMissingDirectoryOrListIsAnEmptyBoard) {
  test::TempDir dir;
  const DerbyView v = BuildView(dir / "nothing-here");
  EXPECT_TRUE(v.groups.empty());
  EXPECT_FALSE(v.now.has_value());
  EXPECT_FALSE(v.finished);
  // A directory that does not exist counts as a derby not yet set up, not as an error to show.
  EXPECT_EQ(v.problem, "");
}

}  // namespace
}  // namespace slop::board

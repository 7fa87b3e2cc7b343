// The projector view of a hall's derby in Debian's Chromium: 25 groups of 1 to 16
// entrants whose names run to 26 characters, raced to the end. At 1920x1080 and at
// 1280x720 the standings turn shows every entrant's whole name on one line with its
// wins, marks and "out" or place, within 150 seconds; "Now racing" only while the race
// program's screen shows a heat; a place page alone and large; on deck and the places
// in type readable across the hall. The turn's clock is driven through the page's
// animations, so no test waits for it. It takes the README's pictures of the projector
// (into BOARD_PICTURES when set).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "browserderby.h"
#include "model/livestate.h"
#include "support/boardkit.h"

namespace slop {
namespace {

class ProjectorInABrowser : public test::BoardInABrowser {
 protected:
  void SetUp() override {
    BoardInABrowser::SetUp();
    if (IsSkipped()) return;
    // Group g has 1 + 7g mod 16 entrants: every size from 1 to 16 comes up. Every
    // name fills its three lines of eight, wide letters first.
    static const char* const kFirst[] = {"MAXIMILI", "WOLFGANG", "GWENDOLY", "MARGUERI",
                                         "BARTHOLO", "WILHELMI", "MONTAGUE", "KATHERIN"};
    static const char* const kLast[] = {"MONTGOME", "WADSWORT", "MCMILLAN", "WORTHING"};
    d = DerbyData{};
    std::vector<test::GroupList> groups;
    for (int g = 1; g <= 25; ++g) {
      test::GroupList list{"DEN " + std::to_string(g), {}};
      for (int e = 0; e < 1 + (7 * g) % 16; ++e) list.second.push_back(kFirst[(e + g) % 8]);
      groups.push_back(list);
    }
    ASSERT_NO_FATAL_FAILURE(test::WriteGroups(d, dir / "DERBY", groups));
    for (int g = 1; g <= 25; ++g)
      for (int e = 1; e <= 1 + (7 * g) % 16; ++e) {
        d.NameLine(g, e, 2) = MakeField(kLast[(e + g) % 4]);
        d.NameLine(g, e, 3) = MakeField(std::string(e % 2 ? "WOODWAR" : "MACMAHO") + static_cast<char>('A' + e));
      }
    ASSERT_NO_FATAL_FAILURE(test::SaveLists(d));
    model = BracketModel::FromData(d);
  }

  void Publish(const LiveState& s) { ASSERT_EQ(WriteLiveState(d.DataDir, s), 0); }
  // What the operator's screen shows, written as the race program writes it.
  LiveState Showing(LiveShows shows) {
    LiveState s;
    s.writer = SelfProcess();
    s.shows = shows;
    return s;
  }
  // Waits until the open page's board says `expr` of its /derby.json.
  void WaitForData(const std::string& page, const std::string& expr) {
    ASSERT_GE(WaitFor(page, "fetch('/derby.json').then(r => r.json()).then(j => " + expr + ")", 5000), 0) << expr;
  }

  // Every screen of the turn in the open projector view: the page's animations are
  // paused and set into each screen's turn in order. Answers the entrants seen whole,
  // as "GROUP|line text", and "fairness|whole" (or CLIPPED) for the track's fairness,
  // and checks the turn's timing on the way.
  std::set<std::string> EveryScreen(const std::string& page) {
    std::set<std::string> seen;
    const int hold = std::stoi(Eval(page, "document.querySelector('.turnbox').dataset.hold").get<std::string>());
    const int screens = Eval(page, "document.querySelectorAll('.turnbox > section').length");
    EXPECT_GE(hold, 8) << "each screen at least 8 s";
    EXPECT_LE(hold * screens, 150) << "the turn reaches every group within 150 s";
    if (screens > 1) {
      EXPECT_EQ(Eval(page, "document.getAnimations()[0].effect.getComputedTiming().duration"), hold * screens * 1000);
    }
    for (int k = 0; k < screens; ++k) {
      const std::string at = std::to_string(k * hold * 1000 + hold * 500);
      const auto lines = Eval(page, R"JS((() => {
        document.getAnimations().forEach(a => { a.pause(); a.currentTime = )JS" +
                                        at + R"JS(; });
        const side = document.querySelector('#board > .col').getBoundingClientRect().left;
        const shown = [...document.querySelectorAll('.turnbox > section')]
          .filter(s => getComputedStyle(s).visibility === 'visible');
        const out = [shown.length === 1 && shown[0] === document.querySelectorAll('.turnbox > section')[)JS" +
                                        std::to_string(k) + R"JS(]];
        for (const st of shown.flatMap(s => [...s.querySelectorAll('.standing')])) {
          const group = st.querySelector('h1').firstChild.textContent;
          for (const li of st.querySelectorAll('li')) {
            const cells = [...li.children], r = cells.map(c => c.getBoundingClientRect());
            const line = parseFloat(getComputedStyle(cells[0]).fontSize) * 1.25;
            const whole = r.every(x => x.left >= -0.5 && x.top >= -0.5 && x.right <= side + 0.5 &&
                                       x.bottom <= innerHeight + 0.5 && Math.abs(x.top - r[0].top) < 1) &&
                          r[0].height < 1.5 * line && cells[0].scrollWidth <= cells[0].clientWidth + 1;
            out.push(group + '|' + cells.map(c => c.textContent).join('|') + (whole ? '' : '|CLIPPED'));
          }
        }
        for (const f of shown.flatMap(s => [...s.querySelectorAll('.fairshow')])) {
          const whole = [...f.children].filter(c => c.tagName !== 'STYLE').every(c => {
            const x = c.getBoundingClientRect();
            return x.left >= -0.5 && x.top >= -0.5 && x.right <= side + 0.5 && x.bottom <= innerHeight + 0.5 &&
                   c.scrollWidth <= c.clientWidth + 1;
          });
          out.push('fairness|' + (whole ? 'whole' : 'CLIPPED'));
        }
        return out;
      })())JS");
      EXPECT_TRUE(lines.is_array() && !lines.empty() && lines[0] == true) << "screen " << k << " alone: " << lines;
      if (!lines.is_array()) continue;
      for (std::size_t i = 1; i < lines.size(); ++i) seen.insert(lines[i].get<std::string>());
    }
    return seen;
  }

  // The lines every group's standings must show: name, wins, marks, and "out" or the
  // place, from the board's own data.
  std::set<std::string> Expected(const nlohmann::json& j) {
    std::set<std::string> out;
    for (const auto& g : j["groups"])
      for (const auto& e : g["entrants"]) {
        std::string marks;
        for (int i = 0; i < 3; ++i) marks += i < e["losses"].get<int>() ? "\u25CF" : "\u25CB";
        static const char* const kPlace[] = {"", "First place", "Second place", "Third place"};
        const std::string status = e["place"].is_number() ? kPlace[e["place"].get<int>()] : e["out"] ? "out" : "";
        out.insert(g["name"].get<std::string>() + "|" + e["name"].get<std::string>() + "|" +
                   std::to_string(e["wins"].get<int>()) + "|" + marks + "|" + status);
      }
    return out;
  }

  // The size of capitals in px of the text of each element `selector` selects.
  nlohmann::json Capitals(const std::string& page, const std::string& selector) {
    return Eval(page, "[...document.querySelectorAll(" + test::JsonQuote(selector) +
                          ")].map(e => { const c = document.createElement('canvas').getContext('2d');"
                          " c.font = getComputedStyle(e).font; return c.measureText('H').actualBoundingBoxAscent; })");
  }
  nlohmann::json Data(const std::string& page) { return Eval(page, "fetch('/derby.json').then(r => r.json())"); }
  void EveryNameWhole(const std::string& page) {
    const auto j = Data(page);
    const std::set<std::string> want = Expected(j);
    ASSERT_EQ(want.size(), 220u) << "every entrant of the 25 groups";
    const std::set<std::string> seen = EveryScreen(page);
    std::vector<std::string> missing;
    for (const std::string& line : want)
      if (!seen.count(line)) missing.push_back(line);
    EXPECT_TRUE(missing.empty()) << missing.size() << " not seen whole, such as " << missing.front();
    // The round ends with the track's fairness, all of it on the screen.
    EXPECT_TRUE(seen.count("fairness|whole"));
    EXPECT_FALSE(seen.count("fairness|CLIPPED"));
  }
};

TEST_F(ProjectorInABrowser, FollowsTheRaceScreenAndShowsEveryGroupWhole) {
  Race(250);  // the middle of the derby
  test::BoardProcess board(SLOPSTER_BOARD_BINARY, "DERBY", dir.path());
  std::string why;
  ASSERT_TRUE(browser.Start(why)) << why;

  // A heat at the gate on the lanes the other way round from its pairing.
  while (model.Next() && model.SettleNextBye()) {
  }
  ASSERT_TRUE(model.Next());
  const HeatRef next = *model.Next();
  const HeatSlot& slot = model.Slot(next.group, next.heat);
  LiveState gate = Showing(LiveShows::Gate);
  gate.group = next.group;
  gate.groupName = "DEN " + std::to_string(next.group);
  gate.heat = next.heat;
  gate.label = HeatLabel(d.GroupName(next.group), next.heat);
  gate.blue = FullName(d, next.group, slot.Gold);
  gate.gold = FullName(d, next.group, slot.Blue);
  Publish(gate);
  ASSERT_TRUE(Open("show", board.Url("/show"), 1920, 1080));
  WaitForData("show", "j.now && j.now.blue === " + test::JsonQuote(gate.blue));
  ASSERT_TRUE(Open("show", board.Url("/show"), 1920, 1080));
  {
    // Lanes only where they are drawn: the heat at the gate, and the heats raced.
    const auto j = Data("show");
    EXPECT_EQ(j["now"]["gold"], gate.gold);
    int paired = 0;
    for (const auto& g : j["groups"])
      for (const auto& b : g["bracket"]) {
        const bool atGate = g["name"] == gate.groupName && b["heat"] == gate.heat;
        if (atGate) {
          EXPECT_EQ(b["blue"], gate.blue);
          EXPECT_EQ(b["gold"], gate.gold);
          EXPECT_EQ(b["entrants"], (nlohmann::json{gate.gold, gate.blue})) << "its pairing as the bracket has it";
        } else if (b["state"] == "raced") {
          EXPECT_TRUE(b["blue"].is_string() && b["gold"].is_string()) << b;
        } else {
          paired += b["state"] == "paired";
          EXPECT_TRUE(b["blue"].is_null() && b["gold"].is_null()) << g["name"] << " " << b;
        }
      }
    EXPECT_GT(paired, 0) << "heats not yet at the gate are there to check";
    for (const auto& n : j["next"]) EXPECT_FALSE(n.contains("blue")) << n;
  }
  EXPECT_EQ(Eval("show", "document.querySelector('.nowbox .kicker').textContent.startsWith('Now racing: ')"), true);
  const auto racing = Eval("show",
                           "[...document.querySelectorAll('.nowbox .name')].map(e => "
                           "parseFloat(getComputedStyle(e).fontSize))");
  ASSERT_EQ(racing.size(), 2u);
  const double racingPx = racing[0].get<double>();
  EXPECT_GE(racingPx, 80.0);
  for (const auto& caps : Capitals("show", ".entry")) EXPECT_GE(caps.get<double>(), 36.0) << "on deck, places";
  // Everything on the screen, and what does not fit a list hidden whole, never cut.
  EXPECT_EQ(Eval("show",
                 "[...document.querySelectorAll('#board *')].filter(e => { const r = e.getBoundingClientRect(),"
                 " f = e.parentElement.closest('.fit'); if (!f) return r.bottom > innerHeight + 0.5 || r.right >"
                 " innerWidth + 0.5; const b = f.getBoundingClientRect(); const inside = r.left >= b.left - 0.5 &&"
                 " r.right <= b.right + 0.5 && r.bottom <= b.bottom + 0.5; return !inside && r.left < b.right; })"
                 ".map(e => e.textContent).join(' / ')"),
            "");

  // End Race: the operator's screen is back at the menu. Then no race program at all.
  Publish(Showing(LiveShows::Ended));
  for (const bool program : {true, false}) {
    SCOPED_TRACE(program ? "after End Race" : "without a race program");
    if (!program) {
      ASSERT_EQ(RemoveFile(LiveStatePath(d.DataDir)), 0);
    }
    WaitForData("show", std::string("j.now === null && j.live === ") + (program ? "true" : "false"));
    for (const std::string path : {"/show", "/"}) {
      ASSERT_TRUE(Open("show", board.Url(path), 1920, 1080));
      EXPECT_EQ(Eval("show", "document.body.innerText.includes('Now racing')"), false) << path;
    }
    ASSERT_TRUE(Open("show", board.Url("/show"), 1920, 1080));
    EXPECT_NE(Eval("show", "document.querySelector('.col .heat').textContent"), nullptr) << "the heat next up";
    for (const auto& caps : Capitals("show", ".col .entry")) EXPECT_GE(caps.get<double>(), 36.0);
    if (program) {
      // The same state written again is a new build of the same board: the page
      // fetches it and leaves its board, and so the turn, as it was.
      Eval("show",
           "window.fetched = performance.getEntriesByType('resource').filter(e => e.name.endsWith('/show')).length;"
           " window.redrawn = false; new MutationObserver(() => { window.redrawn = true; })"
           ".observe(document.getElementById('board'), {childList: true}); true");
      Publish(Showing(LiveShows::Ended));
      ASSERT_GE(WaitFor("show",
                        "performance.getEntriesByType('resource').filter(e => e.name.endsWith('/show')).length > "
                        "window.fetched",
                        5000),
                0);
      EXPECT_LT(WaitFor("show", "window.redrawn", 300), 0) << "the turn started over";
    }
  }
  for (const auto& [w, h] : {std::pair{1920, 1080}, std::pair{1280, 720}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " in the middle of the derby");
    ASSERT_TRUE(Open("show", board.Url("/show"), w, h));
    EveryNameWhole("show");
  }

  // Raced to the end, the last group's first place page up on the operator's screen:
  // the award alone, its name as large as a racing heat's at least, and nothing that
  // would move it away before the operator's screen moves on.
  Race(100000);
  ASSERT_FALSE(model.Next().has_value());
  LiveState place = Showing(LiveShows::Place);
  place.group = 25;
  place.groupName = "DEN 25";
  place.place = 1;
  place.placed = FullName(d, 25, model.PlacesOf(25).first);
  for (int g = 1; g <= 25; ++g)
    for (int p = 3; p >= 1; --p) place.announced.push_back({g, p});
  Publish(place);
  WaitForData("show", "j.live === true && j.finished");
  ASSERT_TRUE(Open("show", board.Url("/show"), 1920, 1080));
  EXPECT_EQ(Eval("show", "document.querySelector('.placepage .what').textContent"), "First place");
  EXPECT_EQ(Eval("show", "document.querySelector('.placepage .who').textContent"), place.placed);
  const double awardPx =
      Eval("show", "parseFloat(getComputedStyle(document.querySelector('.placepage .who')).fontSize)");
  EXPECT_GE(awardPx, racingPx);
  EXPECT_GE(awardPx, 80.0);
  EXPECT_EQ(Eval("show", "document.getAnimations().length"), 0) << "no turn takes the award away";
  EXPECT_EQ(Eval("show", "!!document.querySelector('.turnbox, .nowbox')"), false) << "the award alone";
  Shot("show", "board-show-award.png", false);

  // No race program and no heat left: every group's final standings and places.
  ASSERT_EQ(RemoveFile(LiveStatePath(d.DataDir)), 0);
  WaitForData("show", "j.live === false");
  for (const auto& [w, h] : {std::pair{1920, 1080}, std::pair{1280, 720}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " with the derby over");
    ASSERT_TRUE(Open("show", board.Url("/show"), w, h));
    EveryNameWhole("show");
  }
  ASSERT_TRUE(Open("show", board.Url("/show"), 1920, 1080));
  const auto places = Capitals("show", ".placeline");
  EXPECT_FALSE(places.empty());
  for (const auto& caps : places) EXPECT_GE(caps.get<double>(), 36.0) << "the places";
  EXPECT_EQ(Eval("show", "document.getAnimations().forEach(a => { a.pause(); a.currentTime = 1000; })"), nullptr);
  Shot("show", "board-show-standings.png", false);
}

}  // namespace
}  // namespace slop

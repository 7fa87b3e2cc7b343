// The board's pages as a browser lays them out, in Debian's Chromium: a phone of 360
// and of 390 px never scrolls sideways on the board or on a bracket, and the projector
// view fills 1920 by 1080 without scrolling, its names big enough for the back of the
// hall and its QR code readable. The test takes the README's pictures of a bracket and
// of the projector (into BOARD_PICTURES when set; scripts/board-picture.sh does that).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "browserderby.h"
#include "model/livestate.h"
#include "support/boardkit.h"

namespace slop {
namespace {

using test::BoardInABrowser;
using test::Value;

// Nothing wider than the window: the document's width is the viewport's.
constexpr char kNoSideways[] = "document.documentElement.scrollWidth <= window.innerWidth";

TEST_F(BoardInABrowser, PhonesScrollDownOnlyAndTheProjectorViewFitsItsScreen) {
  Race(17);  // CUBS in its third stage, WOLF past its second
  test::BoardProcess board(SLOPSTER_BOARD_BINARY, "DERBY", dir.path());
  std::string why;
  ASSERT_TRUE(browser.Start(why)) << why;

  for (const auto& [w, h] : {std::pair{360, 740}, std::pair{390, 844}})
    for (const std::string path : {"/", "/group/CUBS", "/group/WOLF"}) {
      SCOPED_TRACE(path + " at " + std::to_string(w) + "x" + std::to_string(h));
      ASSERT_TRUE(Open("phone", board.Url(path), w, h));
      EXPECT_EQ(Eval("phone", kNoSideways), true) << Eval("phone", "document.documentElement.scrollWidth");
      if (path == "/group/CUBS") {
        EXPECT_EQ(Eval("phone", "document.body.innerText.includes('MARY-ANN BETHANY OSULLIVA')"), true);
      }
    }
  // The next heat at the gate, as the race program says: the bracket of its group
  // names it as now racing and marks it.
  while (model.Next() && model.SettleNextBye()) {
  }
  ASSERT_TRUE(model.Next());
  const HeatRef next = *model.Next();
  const HeatSlot& slot = model.Slot(next.group, next.heat);
  LiveState gate;
  gate.writer = SelfProcess();
  gate.shows = LiveShows::Gate;
  gate.group = next.group;
  gate.groupName = next.group == 1 ? "CUBS" : "WOLF";
  gate.heat = next.heat;
  gate.label = HeatLabel(d.GroupName(next.group), next.heat);
  gate.blue = FullName(d, next.group, slot.Blue);
  gate.gold = FullName(d, next.group, slot.Gold);
  ASSERT_EQ(WriteLiveState(d.DataDir, gate), 0);
  ASSERT_TRUE(Open("phone", board.Url("/"), 390, 844));
  ASSERT_GE(WaitFor("phone", "!!document.querySelector('.now .heat')", 5000), 0);
  const std::string now = Eval("phone", "document.querySelector('.now .heat').textContent");
  EXPECT_EQ(now.rfind("CUBS heat ", 0), 0u) << now;
  EXPECT_EQ(Eval("phone", "[...document.querySelectorAll('ol.deck li')].every(li => !/vs\\s*$/.test(li.textContent))"),
            true)
      << "a heat on deck without its entrants";
  ASSERT_TRUE(Open("phone", board.Url("/group/CUBS"), 390, 844));
  EXPECT_EQ(Eval("phone", "document.querySelector('.h.now .no').textContent"), "Heat " + now.substr(10));
  Shot("phone", "board-bracket.png", true);

  // The projector: no scrolling either way, the names of the heat now racing 80 px
  // high at least, and its QR code reads as the board's address.
  ASSERT_TRUE(Open("show", board.Url("/show"), 1920, 1080));
  EXPECT_EQ(
      Eval(
          "show",
          "document.documentElement.scrollHeight <= innerHeight && document.documentElement.scrollWidth <= innerWidth"),
      true);
  const auto heights = Eval("show",
                            "[...document.querySelectorAll('.nowbox .name')].map(e => "
                            "Math.min(e.getBoundingClientRect().height, parseFloat(getComputedStyle(e).fontSize)))");
  ASSERT_TRUE(heights.is_array());
  EXPECT_EQ(heights.size(), 2u);
  for (const auto& px : heights) EXPECT_GE(px.get<double>(), 80.0);
  const std::string shot = Shot("show", "board-show.png", false);
  if (std::system("command -v zbarimg >/dev/null 2>&1") == 0) {
    std::string read;
    if (FILE* p = ::popen(("zbarimg --raw -q " + shot).c_str(), "r")) {
      char buf[256];
      for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) read.append(buf, n);
      ::pclose(p);
    }
    EXPECT_EQ(read, board.Url("/") + "\n");
  }

  // With the derby over and no race program nothing races: two groups this small
  // share one screen of standings, clear of the side column, the group placed last
  // first.
  ASSERT_EQ(RemoveFile(LiveStatePath(d.DataDir)), 0);
  Race(200);
  ASSERT_FALSE(model.Next().has_value());
  const std::string wait =
      R"j({"cmd":"waitFor","page":"show","timeoutMs":5000,"expr":"fetch('/derby.json').then(r => r.json()).then(j => j.finished)"})j";
  ASSERT_TRUE(Value(browser.Call(wait)).is_object());
  ASSERT_TRUE(Open("show", board.Url("/show"), 1920, 1080));
  EXPECT_EQ(Eval("show", "document.documentElement.scrollHeight <= innerHeight"), true);
  EXPECT_EQ(Eval("show",
                 "[...document.querySelectorAll('.turnbox > section h1')].map(h => h.firstChild.textContent).join()"),
            "WOLF,CUBS,Track fairness")
      << "the track's fairness ends the turn";
  const std::string rows = "[...document.querySelectorAll('.standing li > span')]";
  EXPECT_EQ(Eval("show", rows + ".length"), 4 * 11);
  EXPECT_EQ(Eval("show",
                 rows + ".every(c => { const r = c.getBoundingClientRect();"
                        " return r.right <= document.querySelector('#board > .col').getBoundingClientRect().left &&"
                        " r.bottom <= innerHeight; })"),
            true);
}

}  // namespace
}  // namespace slop

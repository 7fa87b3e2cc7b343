// The board's pages as a browser lays them out, in Debian's Chromium: a phone of 360
// and of 390 px never scrolls sideways on the board or on a bracket, and the projector
// view fills 1920 by 1080 without scrolling, its names big enough for the back of the
// hall and its QR code readable. The test takes the README's pictures of a bracket and
// of the projector (into BOARD_PICTURES when set; scripts/board-picture.sh does that).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "browserderby.h"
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
  // The bracket of a group names the heat now racing and marks it.
  ASSERT_TRUE(Open("phone", board.Url("/"), 390, 844));
  const std::string now = Eval("phone", "document.querySelector('.now .heat').textContent");
  EXPECT_EQ(now.rfind("CUBS heat ", 0), 0u) << now;
  EXPECT_EQ(Eval("phone", "[...document.querySelectorAll('ol.deck li')].every(li => !/vs\\s*$/.test(li.textContent))"),
            true)
      << "a heat on deck without its entrants";
  ASSERT_TRUE(Open("phone", board.Url("/group/CUBS"), 390, 844));
  EXPECT_EQ(Eval("phone", "document.querySelector('.h.now .no').textContent"), "Heat " + now.substr(10));
  Shot("phone", "board-bracket.png", true);

  // The projector: no scrolling either way, the names of the heat now racing 64 px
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
  for (const auto& px : heights) EXPECT_GE(px.get<double>(), 64.0);
  // Every box stays inside the screen.
  EXPECT_EQ(Eval("show",
                 "[...document.querySelectorAll('main *')].every(e => { const r = e.getBoundingClientRect();"
                 " return r.bottom <= innerHeight + 0.5 && r.right <= innerWidth + 0.5; })"),
            true);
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

  // With the derby over nothing races: the groups' standings take turns.
  Race(200);
  ASSERT_FALSE(model.Next().has_value());
  const std::string wait =
      R"j({"cmd":"waitFor","page":"show","timeoutMs":5000,"expr":"fetch('/derby.json').then(r => r.json()).then(j => j.finished)"})j";
  ASSERT_TRUE(Value(browser.Call(wait)).is_object());
  ASSERT_TRUE(Open("show", board.Url("/show"), 1920, 1080));
  EXPECT_EQ(Eval("show", "document.documentElement.scrollHeight <= innerHeight"), true);
  const std::string shown =
      "[...document.querySelectorAll('.cycle > section')].filter(s => getComputedStyle(s).visibility === 'visible')"
      ".map(s => s.querySelector('h1').textContent).join()";
  EXPECT_EQ(Eval("show", shown), "CUBS");
  // Each entrant's row stays on the screen and clear of the QR code's column, its name
  // in at most two lines.
  const std::string rows = "[...document.querySelectorAll('.cycle > section:first-child li')]";
  EXPECT_EQ(Eval("show", rows + ".length"), 7);
  EXPECT_EQ(Eval("show", rows + ".every(li => { const r = li.getBoundingClientRect();"
                                " return r.right <= document.querySelector('aside').getBoundingClientRect().left &&"
                                " r.bottom <= innerHeight; })"),
            true);
  EXPECT_EQ(Eval("show", rows + ".every(li => li.firstChild.getBoundingClientRect().height <="
                                " 2.5 * parseFloat(getComputedStyle(li).lineHeight === 'normal' ? 1.3 *"
                                " parseFloat(getComputedStyle(li).fontSize) : getComputedStyle(li).lineHeight))"),
            true)
      << Eval("show", rows + ".map(li => li.firstChild.getBoundingClientRect().height).join()");
  const auto turned = Value(browser.Call(R"({"cmd":"waitFor","page":"show","timeoutMs":15000,"expr":)" +
                                         test::JsonQuote(shown + " === 'WOLF'") + "}"));
  ASSERT_TRUE(turned.is_object()) << "the standings never turned to the second group";
  EXPECT_GT(turned["ms"].get<int>(), 8000);
}

}  // namespace
}  // namespace slop

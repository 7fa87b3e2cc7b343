// The board of a full hall in Debian's Chromium, on a phone of 390x844: in the middle of
// a 25-group derby the phone page is at most 8 screens tall and 12 KB as sent; its
// search, submitted without scripts, finds a child by part of its name with the accent
// left out; the child's page gives its heats and its next heat with the heats before it,
// which the race then bears out. The export of the finished derby, opened from the
// disk, links only to files it has and shows what the live board shows. The test takes
// the README's pictures of the phone index and an entrant's page.
#include <gtest/gtest.h>

#include <string>

#include "board/derbyview.h"
#include "board/entrants.h"
#include "board/export.h"
#include "browserderby.h"
#include "hallderby.h"
#include "model/livestate.h"
#include "platform/files/files.h"
#include "support/boardkit.h"

namespace slop {
namespace {

using test::Value;

class HallInABrowser : public test::BoardInABrowser {
 protected:
  void SetUp() override {
    if (const std::string why = test::BrowserProbe::Unavailable(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_NO_FATAL_FAILURE(hall.Write(dir / "DERBY"));
  }
  nlohmann::json Call(const std::string& command) { return Value(browser.Call(command)); }

  test::HallDerby hall;
};

TEST_F(HallInABrowser, AParentFindsTheirChildInTwoTapsInTheMiddleOfTheDerby) {
  hall.Race(520);
  test::BoardProcess board(SLOPSTER_BOARD_BINARY, "DERBY", dir.path());
  std::string why;
  ASSERT_TRUE(browser.Start(why)) << why;

  ASSERT_TRUE(Open("phone", board.Url("/"), 390, 844));
  const auto tall = Eval("phone", "document.documentElement.scrollHeight");
  EXPECT_LE(tall.get<int>(), 8 * 844);
  RecordProperty("height", tall.get<int>());
  EXPECT_EQ(Eval("phone", "document.documentElement.scrollWidth <= innerWidth"), true);
  EXPECT_EQ(Eval("phone", "document.querySelector('details.deck').open"), false) << "on deck folded";
  EXPECT_EQ(Eval("phone", "document.querySelectorAll('nav.index a[href^=\"#g\"]').length"), 25);
  EXPECT_EQ(Eval("phone", "document.querySelectorAll('section.group').length"), 25);
  const auto sent = test::HttpGet(board.port(), "/", "Accept-Encoding: gzip\r\n");
  ASSERT_EQ(sent.status, 200);
  EXPECT_EQ(sent.headers.at("content-encoding"), "gzip");
  EXPECT_LE(sent.body.size(), 12u * 1024);
  RecordProperty("sent", static_cast<int>(sent.body.size()));
  Shot("phone", "board-phone.png", false);

  // A JOSÉ whose next heat is paired, with the heats that the race runs before it.
  const board::DerbyView v = board::BuildView(hall.d.DataDir);
  test::HallDerby rest = hall;
  std::vector<std::pair<int, int>> after;  // (group, heat) in the order raced
  std::vector<test::HallDerby::Heat> heats;
  for (test::HallDerby::Heat h; rest.NextHeat(h);) {
    heats.push_back(h);
    rest.model.Decide(h.slot);
    ++rest.raced;
  }
  std::size_t group = 0, entrant = 0;
  board::NextHeat next;
  for (const board::Found& f : board::FindEntrants(v, "jose"))
    for (std::size_t g = 0; g < v.groups.size(); ++g)
      for (std::size_t e = 0; e < v.groups[g].entrants.size(); ++e)
        if (&v.groups[g].entrants[e] == f.entrant && next.kind == board::NextHeat::Kind::None) {
          const board::NextHeat n = board::NextHeatOf(v, g, e);
          if (n.kind == board::NextHeat::Kind::Paired && n.before == n.atMost && n.before > 2) {
            next = n;
            group = g;
            entrant = e;
          }
        }
  ASSERT_EQ(next.kind, board::NextHeat::Kind::Paired) << "no JOSÉ waits for a paired heat";
  const board::EntrantView& child = v.groups[group].entrants[entrant];
  const std::string last = child.name.substr(child.name.rfind(' ') + 1);

  // Without scripts: type "jose" and the start of the last name, press Enter.
  ASSERT_TRUE(Call(R"({"cmd":"open","page":"plain","javascript":false,"width":390,"height":844,"url":)" +
                   test::JsonQuote(board.Url("/")) + "}")
                  .is_object());
  ASSERT_TRUE(Call(R"({"cmd":"type","page":"plain","selector":"form.find input","text":)" +
                   test::JsonQuote("jose " + last.substr(0, 3)) + "}")
                  .is_null());
  const auto results = Call(R"({"cmd":"follow","page":"plain","selector":"form.find input","key":"Enter"})");
  ASSERT_TRUE(results.is_object()) << "the form was not sent";
  EXPECT_EQ(results["status"], 200);
  EXPECT_NE(results["url"].get<std::string>().find("/search?q=jose+"), std::string::npos) << results;
  const std::string link = "a.who[href=\"" + child.path + "\"]";
  ASSERT_EQ(Eval("plain", "!!document.querySelector('" + link + "')"), true)
      << Eval("plain", "document.body.innerText");
  const auto page = Call(R"({"cmd":"follow","page":"plain","selector":)" + test::JsonQuote(link) + "}");
  ASSERT_TRUE(page.is_object());
  EXPECT_EQ(page["status"], 200);
  const std::string text = Eval("plain", "document.querySelector('main').innerText");
  EXPECT_NE(text.find(std::to_string(next.before) + " heats still to run before it"), std::string::npos) << text;
  EXPECT_EQ(Eval("plain", "document.querySelectorAll('table.runs tbody tr').length"), child.wins + child.losses);
  ASSERT_TRUE(Open("phone", board.Url(child.path), 390, 844));
  Shot("phone", "board-entrant.png", false);

  // The race bears it out: after that many heats, the child's heat is the next. A
  // phone with the heats on deck unfolded keeps them so as the board moves on.
  ASSERT_TRUE(Open("deck", board.Url("/"), 390, 844));
  Eval("deck", "document.querySelector('details.deck summary').click()");
  ASSERT_EQ(Eval("deck", "document.querySelector('details.deck').open"), true);
  const std::string before = Eval("deck", "document.querySelector('main').textContent");
  hall.Race(next.before);
  // No race program runs, so nothing races: its heat is the first on deck.
  const std::string now =
      "fetch('/derby.json').then(r => r.json()).then(j => j.now === null && j.next.length > 0 && j.next[0].heat === " +
      std::to_string(next.heat) + " && j.next[0].group === " + test::JsonQuote(v.groups[group].name) +
      " && j.next[0].entrants.includes(" + test::JsonQuote(child.name) + "))";
  EXPECT_GE(WaitFor("phone", now, 5000), 0) << "its heat is not the next after " << next.before << " heats";
  ASSERT_GE(WaitFor("deck", "document.querySelector('main').textContent !== " + test::JsonQuote(before), 5000), 0);
  EXPECT_EQ(Eval("deck", "document.querySelector('details.deck').open"), true);
}

TEST_F(HallInABrowser, TheExportOpenedFromTheDiskLinksOnlyToItsFilesAndShowsTheBoard) {
  hall.Race(5000);
  // The race program showed every place page before it ended.
  LiveState ended;
  ended.writer = SelfProcess();
  ended.shows = LiveShows::Ended;
  for (int g = 1; g <= test::HallDerby::kGroups; ++g)
    for (int p = 3; p >= 1; --p) ended.announced.push_back({g, p});
  ASSERT_EQ(WriteLiveState(hall.d.DataDir, ended), 0);
  const std::string site = dir / "site";
  ASSERT_EQ(board::ExportBoard(hall.d.DataDir, site), "");
  test::BoardProcess board(SLOPSTER_BOARD_BINARY, "DERBY", dir.path());
  std::string why;
  ASSERT_TRUE(browser.Start(why)) << why;
  const board::DerbyView v = board::BuildView(hall.d.DataDir);
  const board::GroupView& g = v.groups[5];
  const std::pair<std::string, std::string> pages[] = {
      {"/", "index.html"},
      {g.path, "group/" + g.path.substr(7) + ".html"},
      {g.entrants[0].path, "group/" + g.entrants[0].path.substr(7) + ".html"},
      {"/show", "show.html"},
  };
  auto fileUrl = [&](const std::string& file) {
    std::string url = "file://" + site + "/";
    for (char c : file) url += c == '%' ? std::string("%25") : c == ' ' ? std::string("%20") : std::string(1, c);
    return url;
  };
  // The text as written, whatever turn of the projector is up; the export has no
  // address to offer the phones.
  const std::string mainText =
      "document.querySelector('main').textContent.replace(/On your phone: http:[/][/][^/]+[/]/, '')"
      ".replace(/\\s+/g, ' ')";
  for (const auto& [live, file] : pages) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(
        Call(R"({"cmd":"open","page":"disk","width":390,"height":844,"url":)" + test::JsonQuote(fileUrl(file)) + "}")
            .is_object());
    if (file == "index.html") {
      // Over, the board starts with every group's places and still fits 8 screens.
      EXPECT_EQ(Eval("disk", "document.querySelectorAll('ol.final li').length"), 25);
      EXPECT_LE(Eval("disk", "document.documentElement.scrollHeight").get<int>(), 8 * 844);
    }
    const auto links = Eval("disk", "[...document.querySelectorAll('a')].map(a => a.href)");
    ASSERT_TRUE(links.is_array());
    if (file != "show.html") {
      EXPECT_GT(links.size(), 2u);
    }
    for (const auto& l : links) {
      std::string url = l.get<std::string>();
      url = url.substr(0, url.find('#'));
      ASSERT_EQ(url.rfind("file://", 0), 0u) << url;
      const auto decoded = Eval("disk", "decodeURIComponent(" + test::JsonQuote(url.substr(7)) + ")");
      FileKind kind;
      ASSERT_EQ(FileKindAt(decoded.get<std::string>(), kind), 0);
      EXPECT_EQ(kind, FileKind::Regular) << url;
    }
    ASSERT_TRUE(Open("live", board.Url(live), 390, 844));
    EXPECT_EQ(Eval("disk", mainText), Eval("live", mainText)) << "the same as the live board";
  }
}

}  // namespace
}  // namespace slop

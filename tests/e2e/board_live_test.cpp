// The board follows the operator's screen: a derby raced in a real terminal on the
// script track while the built board serves the same directory. A place is not on the
// board (its JSON, and its page in a real browser) before the place page shows it; a
// saved heat raced again is the heat racing; the lanes are on the board at the gate.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "boardrace.h"
#include "derbysetup.h"
#include "model/derbydata.h"
#include "support/boardkit.h"
#include "support/browserprobe.h"
#include "support/fakes.h"
#include "ui/bigtext.h"
#include "vtharness.h"

namespace slop {
namespace {

nlohmann::json Json(int port) {
  const auto r = test::HttpGet(port, "/derby.json");
  if (r.status != 200) return nullptr;
  return nlohmann::json::parse(r.body, nullptr, false);
}

// Waits (up to 3 s) until the board's JSON satisfies `ok`; the last JSON read.
template <typename Ok>
nlohmann::json AwaitBoard(int port, Ok ok) {
  nlohmann::json j;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!ok(j = Json(port)) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return j;
}

// The places the board shows for the one group: "third second first", "-" for none.
std::string Places(const nlohmann::json& j) {
  if (!j.is_object() || j["groups"].empty()) return "?";
  std::string out;
  for (const char* key : {"third", "second", "first"}) {
    const auto& p = j["groups"][0]["places"][key];
    out += (out.empty() ? "" : " ") + (p.is_string() ? p.get<std::string>() : std::string("-"));
  }
  return out;
}

// True when the lane starting at `col` shows `name` in block letters, as the heat
// screen draws a one-line name.
bool LaneShows(const vt::PtySession& s, const std::string& name, int col) {
  test::TestKit t;
  BlockText(t.kit, CentreLine(name), 9, col, 31);  // the lists keep names centred
  for (int r = 9; r <= 13; ++r)
    for (int c = col; c < col + 40; ++c)
      if (t.kit.screen.at(r, c).ch != ' ' && s.Cp437(r, c) != t.kit.screen.at(r, c).ch) return false;
  return true;
}

std::string Text(const nlohmann::json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

// A member of `now` or `last`, or null when there is none.
nlohmann::json Of(const nlohmann::json& j, const char* part, const char* key) {
  if (!j.is_object() || !j.contains(part) || !j[part].is_object() || !j[part].contains(key)) return nullptr;
  return j[part][key];
}

// The place lines of the page in the browser, as the page reads to a person.
std::string PagePlaces(test::BrowserProbe& b) {
  const auto reply = nlohmann::json::parse(
      b.Call(
          R"j({"cmd":"eval","page":"p","expr":"(document.body.innerText.match(/(First|Second|Third): *\\S+/g)||[]).join(', ')"})j"),
      nullptr, false);
  return reply.is_object() && reply.value("ok", false) ? Text(reply["value"]) : "?";
}

TEST(BoardFollowsTheOperator, PlacesWaitForTheirPagesAndARerunHeatIsTheOneRacing) {
  test::TempDir dir;
  ASSERT_NO_FATAL_FAILURE(test::WriteOneGroup(dir / "DERBY", "CUBS", {"AMY", "BEN", "CAL"}));
  std::string script = "# Blue wins every heat, each in a time of its own\n";
  for (int i = 0; i < 40; ++i) script += "B 2." + std::to_string(100 + i) + "\n";
  test::WriteFile(dir / "heats.txt", script);
  test::WriteFile(dir / "none.txt", "# no heats: the track waits at the gate\n");

  test::BoardProcess board(SLOPSTER_BOARD_BINARY, "DERBY", dir.path());
  test::BrowserProbe browser;
  std::string why = test::BrowserProbe::Unavailable();
  const bool browsing = why.empty() && browser.Start(why);
  if (!browsing) std::printf("no browser check of the page: %s\n", why.c_str());
  if (browsing) {
    const auto opened = browser.Call(R"({"cmd":"open","page":"p","url":)" + test::JsonQuote(board.Url()) +
                                     R"(,"width":390,"height":844})");
    ASSERT_NE(opened.find("\"ok\":true"), std::string::npos) << opened;
  }

  vt::PtyOptions options;
  options.cwd = dir.path();
  {
    vt::PtySession s({SLOPSTER_BINARY, "--track=script:heats.txt", "--seed=3", "--sound=off", "DERBY"}, options);
    ASSERT_NO_FATAL_FAILURE(test::OpenRunDerbyUncalibrated(s));
    s.PressChar(' ');
    int pages = 0;
    test::RaceOperator op;
    op.done = [&] { return pages >= 3; };
    op.shown = [&](test::RaceStep step, const test::RaceScreen& screen) {
      if (step == test::RaceStep::Result) {
        // A result on the screen: the board names that heat, finished, and has no place
        // the operator has not shown.
        const std::string label = screen.status.substr(1, 12);
        const auto j = AwaitBoard(board.port(), [&](const nlohmann::json& b) {
          return b.is_object() && Text(Of(b, "now", "label")) == label;
        });
        EXPECT_EQ(Text(Of(j, "now", "label")), label) << j.dump();
        EXPECT_EQ(Text(Of(j, "now", "state")), "finished");
        EXPECT_EQ(Text(Of(j, "last", "label")), label);
        EXPECT_EQ(j["live"], true);
        const std::string shown = Places(j);
        EXPECT_EQ(std::count(shown.begin(), shown.end(), '-'), 3 - pages) << shown;
        return;
      }
      if (step != test::RaceStep::Page) return;
      // A place page: its place is on the board now, and no place after it.
      std::string name;
      // A page still being drawn on a busy machine is looked at again a little later.
      for (int look = 0; look < 20 && name.empty(); ++look) {
        if (look > 0) {
          s.Pump(100);
          ASSERT_TRUE(s.WaitStable()) << s.Dump();
        }
        const auto [place, who] = test::PlaceShown(s, {"AMY", "BEN", "CAL"});
        if (place == (pages == 0 ? "THIRD" : pages == 1 ? "SECOND" : "FIRST")) name = who;
      }
      ASSERT_FALSE(name.empty()) << "place pages come third, second, first\n" << s.Dump();
      ++pages;
      const auto j = AwaitBoard(board.port(), [&](const nlohmann::json& b) {
        const std::string p = Places(b);
        return std::count(p.begin(), p.end(), '-') == 3 - pages;
      });
      const std::string shown = Places(j);
      EXPECT_EQ(std::count(shown.begin(), shown.end(), '-'), 3 - pages) << shown;
      const std::string mine = shown.substr(0, shown.find(' '));
      if (pages == 1) {
        EXPECT_EQ(shown, name + " - -");
      } else if (pages == 2) {
        EXPECT_EQ(shown, mine + " " + name + " -");
      } else {
        EXPECT_EQ(shown.substr(shown.rfind(' ') + 1), name);
      }
      if (browsing) {
        // The page in the browser says the same within a few seconds, and no more.
        const std::string want = pages == 1 ? "Third: " + name : pages == 2 ? "Second: " + name : "First: " + name;
        const auto waited =
            browser.Call(R"({"cmd":"waitFor","page":"p","expr":)" +
                             test::JsonQuote("document.body.innerText.includes(" + test::JsonQuote(want) + ")") +
                             R"(,"timeoutMs":5000})",
                         8000);
        EXPECT_NE(waited.find("\"ok\":true"), std::string::npos) << want << ": " << waited;
        const std::string onPage = PagePlaces(browser);
        if (pages < 3) {
          EXPECT_EQ(onPage.find("First:"), std::string::npos) << onPage;
        }
        if (pages < 2) {
          EXPECT_EQ(onPage.find("Second:"), std::string::npos) << onPage;
        }
      }
    };
    ASSERT_NO_FATAL_FAILURE(test::OperateRace(s, 200, op));
    ASSERT_EQ(pages, 3) << s.Dump();
    ASSERT_NO_FATAL_FAILURE(test::LeaveProgram(s));
  }
  // Its program has ended: the board is back on the records alone.
  auto j = AwaitBoard(board.port(), [](const nlohmann::json& b) { return b.is_object() && b["live"] == false; });
  EXPECT_EQ(j["live"], false);
  EXPECT_EQ(j["finished"], true);
  const std::string final = Places(j);

  // Again, over the saved heats: the first is offered, and raced again.
  vt::PtySession s({SLOPSTER_BINARY, "--track=script:none.txt", "--seed=3", "--sound=off", "DERBY"}, options);
  ASSERT_NO_FATAL_FAILURE(test::OpenRunDerbyUncalibrated(s));
  s.PressChar(' ');
  ASSERT_TRUE(s.WaitForText("An existing heat record was found for this heat!")) << s.Dump();
  const std::string label = test::Trimmed(s.RowText(25)).substr(1, 12);
  EXPECT_EQ(label, "CUBS____.#09");
  j = AwaitBoard(board.port(),
                 [&](const nlohmann::json& b) { return b.is_object() && Text(Of(b, "now", "label")) == label; });
  EXPECT_EQ(Text(Of(j, "now", "state")), "saved heat offered") << j.dump();
  EXPECT_EQ(Places(j), "- - -") << "the places wait to be shown again";
  s.Press(VTERM_KEY_RIGHT);  // "Rerun this heat"
  s.Press(VTERM_KEY_ENTER);
  ASSERT_TRUE(s.WaitForText("Track READY!")) << s.Dump();
  ASSERT_TRUE(s.WaitStable()) << s.Dump();
  j = AwaitBoard(board.port(), [&](const nlohmann::json& b) { return b.is_object() && Of(b, "now", "rerun") == true; });
  EXPECT_EQ(Text(Of(j, "now", "label")), label) << j.dump();
  EXPECT_EQ(Of(j, "now", "rerun"), true);
  EXPECT_EQ(Text(Of(j, "now", "state")), "at the gate");
  const std::string blue = Text(Of(j, "now", "blue")), gold = Text(Of(j, "now", "gold"));
  ASSERT_FALSE(blue.empty() || gold.empty()) << j.dump();
  EXPECT_TRUE(LaneShows(s, blue, 1)) << "Blue on the board: " << blue << "\n" << s.Dump();
  EXPECT_TRUE(LaneShows(s, gold, 41)) << "Gold on the board: " << gold << "\n" << s.Dump();
  EXPECT_NE(blue, gold);

  // Ended at the gate: the race is over and its places are back.
  ASSERT_NO_FATAL_FAILURE(test::EndRaceFromTheHeat(s));
  j = AwaitBoard(board.port(), [&](const nlohmann::json& b) { return Places(b) == final; });
  EXPECT_EQ(Places(j), final);
  EXPECT_EQ(j["live"], true);
  ASSERT_NO_FATAL_FAILURE(test::LeaveProgram(s));
  EXPECT_EQ(board.Stop(), 0);
}

}  // namespace
}  // namespace slop

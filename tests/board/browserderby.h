#pragma once
// A derby on disk for the board's tests in a real browser (Debian's Chromium through
// the probe): two groups, their heats saved as the race saves them, with the longest
// names an entrant can have (three lines of eight), and the probe's commands as calls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "derbyondisk.h"
#include "model/bracketmodel.h"
#include "model/heatrecord.h"
#include "support/browserprobe.h"
#include "support/fakes.h"

namespace slop::test {

// The value of a probe's answer, or null when it failed or never came.
inline nlohmann::json Value(const std::string& reply) {
  const auto j = nlohmann::json::parse(reply, nullptr, false);
  if (!j.is_object() || !j.value("ok", false)) return nullptr;
  return j["value"];
}

class BoardInABrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = BrowserProbe::Unavailable(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_NO_FATAL_FAILURE(WriteGroups(d, dir / "DERBY",
                                        {{"CUBS", {"AMY", "MARY-ANN", "CAL", "DAN", "EVE", "FAY", "GUS"}},
                                         {"WOLF", {"HAL", "IDA", "JOS\x82", "KIM"}}}));
    d.NameLine(1, 2, 2) = MakeField("BETHANY");
    d.NameLine(1, 2, 3) = MakeField("OSULLIVA");
    ASSERT_NO_FATAL_FAILURE(SaveLists(d));
    model = BracketModel::FromData(d);
  }

  // The next heat to race with its result; Decide() records it as run.
  using Heat = ScriptedHeat;
  bool NextHeat(Heat& h) { return NextScriptedHeat(model, d, raced, h); }
  void Decide(const Heat& h) {
    model.Decide(h.slot);
    ++raced;
  }
  // Saves the next `count` heats of the derby as the race does.
  void Race(int count) {
    Heat h;
    for (int n = 0; n < count && NextHeat(h); ++n) {
      ASSERT_EQ(SaveHeatRecord(HeatRecordPath(d, h.ref.group, h.ref.heat), h.record), 0);
      Decide(h);
    }
  }

  nlohmann::json Eval(const std::string& page, const std::string& expr) {
    return Value(browser.Call(R"({"cmd":"eval","page":)" + JsonQuote(page) + R"(,"expr":)" + JsonQuote(expr) + "}"));
  }
  // Milliseconds until `expr` held on the page, or -1 when it did not within `timeoutMs`.
  int WaitFor(const std::string& page, const std::string& expr, int timeoutMs) {
    const auto v = Value(browser.Call(R"({"cmd":"waitFor","pollMs":5,"page":)" + JsonQuote(page) + R"(,"expr":)" +
                                          JsonQuote(expr) + ",\"timeoutMs\":" + std::to_string(timeoutMs) + "}",
                                      timeoutMs + 5000));
    return v.is_object() ? v.value("ms", -1) : -1;
  }
  bool Open(const std::string& page, const std::string& url, int width, int height) {
    const std::string reply =
        browser.Call(R"({"cmd":"open","page":)" + JsonQuote(page) + R"(,"url":)" + JsonQuote(url) + R"(,"width":)" +
                     std::to_string(width) + R"(,"height":)" + std::to_string(height) + "}");
    const auto v = Value(reply);
    // A page opened again may come from the browser's cache, confirmed by a 304.
    const bool ok = v.is_object() && (v["status"] == 200 || v["status"] == 304);
    EXPECT_TRUE(ok) << url << ": " << reply;
    return ok;
  }
  // A screenshot of the page into BOARD_PICTURES when set (scripts/board-picture.sh),
  // else into the test's directory; its path.
  std::string Shot(const std::string& page, const std::string& name, bool fullPage) {
    const char* into = std::getenv("BOARD_PICTURES");
    const std::string path = (into ? std::string(into) : dir.path()) + "/" + name;
    const auto v = Value(browser.Call(R"({"cmd":"screenshot","page":)" + JsonQuote(page) + R"(,"path":)" +
                                      JsonQuote(path) + R"(,"fullPage":)" + (fullPage ? "true" : "false") + "}"));
    EXPECT_TRUE(v.is_object()) << name;
    return path;
  }

  TempDir dir;
  DerbyData d;
  BracketModel model{std::vector<BracketModel::Entrants>{}};
  int raced = 0;
  BrowserProbe browser;
};

}  // namespace slop::test

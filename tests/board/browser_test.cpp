// The board's page in a real browser: Debian's Chromium, driven through its DevTools
// protocol, loads the page the built board serves and reads back what it laid out.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "browserderby.h"
#include "support/boardkit.h"

namespace slop {
namespace {

using test::Value;

TEST(BrowserProbe, LoadsTheBoardAndReadsItsLayoutBack) {
  if (const std::string why = test::BrowserProbe::Unavailable(); !why.empty()) GTEST_SKIP() << why;
  test::TempDir dir;
  DerbyData d;
  ASSERT_NO_FATAL_FAILURE(test::WriteGroups(d, dir / "DERBY", {{"CUBS", {"AMY", "BEN"}}}));
  test::BoardProcess board(SLOPSTER_BOARD_BINARY, "DERBY", dir.path());

  test::BrowserProbe browser;
  std::string why;
  ASSERT_TRUE(browser.Start(why)) << why;
  const auto opened = Value(browser.Call(R"({"cmd":"open","page":"p","url":)" + test::JsonQuote(board.Url()) +
                                         R"(,"width":390,"height":844})"));
  ASSERT_TRUE(opened.is_object());
  EXPECT_EQ(opened["status"], 200);
  // The page was laid out at the phone's width, and it names the heat now racing.
  EXPECT_EQ(Value(browser.Call(R"({"cmd":"eval","page":"p","expr":"window.innerWidth"})")), 390);
  const auto waited = Value(browser.Call(
      R"j({"cmd":"waitFor","page":"p","expr":"document.body.innerText.includes('AMY')","timeoutMs":5000})j"));
  ASSERT_TRUE(waited.is_object());
  // An expression that fails is answered as a failure, not as a value.
  const auto bad = nlohmann::json::parse(browser.Call(R"({"cmd":"eval","page":"p","expr":"no_such_name.x"})"));
  EXPECT_FALSE(bad.value("ok", true));
}

}  // namespace
}  // namespace slop

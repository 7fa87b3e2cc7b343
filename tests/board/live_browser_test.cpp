// The page script in a real browser (Debian's Chromium through the probe), against the
// server in-process so that builds are published at known moments and the server can
// be stopped and started again on its port: a published change is on the open page
// within half a second; with the server gone the page says so within 5 seconds and
// comes back by itself, with what changed meanwhile, once it is up again. The page
// follows the pages' contract (the script from /live.js, #live, #board), under the
// server's Content-Security-Policy.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "board/live.h"
#include "board/server.h"
#include "support/browserprobe.h"

namespace slop::board {
namespace {

std::shared_ptr<const Pages> PageOf(int heat) {
  auto p = std::make_shared<Pages>();
  const std::string n = std::to_string(heat);
  p->html = {"<!doctype html><html><head><meta charset=\"utf-8\"><title>Board " + n +
                 "</title><script src=\"/live.js\" defer></script>"
                 "<noscript><meta http-equiv=\"refresh\" content=\"5\"></noscript></head>"
                 "<body><p id=\"live\"></p><main id=\"board\"><p id=\"heat\">heat " + n + "</p></main></body></html>",
             "\"h" + n + "\"", "text/html; charset=utf-8", ""};
  p->json = {"{}", "\"j" + n + "\"", "application/json", ""};
  p->csv = {"group\r\n", "\"c" + n + "\"", "text/csv; charset=utf-8", ""};
  FinishPages(*p);
  return p;
}

// The server on its own event loop thread, started and stopped as a whole.
class Running {
 public:
  Running(PageStore& store, unsigned short port) : server_(io_, store) {
    why = server_.Listen({boost::asio::ip::make_address("127.0.0.1"), port});
    if (!why.empty()) return;
    server_.Start();
    thread_ = std::thread([this] { io_.run(); });
  }
  ~Running() {
    server_.Stop();
    io_.stop();
    if (thread_.joinable()) thread_.join();
  }
  unsigned short port() const { return server_.Endpoints().at(0).port(); }
  Server& server() { return server_; }
  std::string why;

 private:
  boost::asio::io_context io_;
  Server server_;
  std::thread thread_;
};

nlohmann::json Value(const std::string& reply) {
  const auto j = nlohmann::json::parse(reply, nullptr, false);
  if (!j.is_object() || !j.value("ok", false)) return nullptr;
  return j["value"];
}

// Milliseconds until `expr` held on the page, or -1 when it did not within `timeoutMs`.
int WaitFor(test::BrowserProbe& browser, const std::string& expr, int timeoutMs) {
  const auto v = Value(browser.Call(R"({"cmd":"waitFor","page":"p","pollMs":5,"expr":)" + test::JsonQuote(expr) +
                                        ",\"timeoutMs\":" + std::to_string(timeoutMs) + "}",
                                    timeoutMs + 5000));
  return v.is_object() ? v.value("ms", -1) : -1;
}

TEST(LivePage, ShowsEachChangeAndSaysWhenUpdatesStop) {
  if (const std::string why = test::BrowserProbe::Unavailable(); !why.empty()) GTEST_SKIP() << why;
  // The browser first: started later, it would inherit the server's listening socket.
  test::BrowserProbe browser;
  std::string why;
  ASSERT_TRUE(browser.Start(why)) << why;
  PageStore store;
  store.Set(PageOf(1));
  auto running = std::make_unique<Running>(store, 0);
  ASSERT_EQ(running->why, "");
  const unsigned short port = running->port();
  const auto opened = Value(browser.Call(R"({"cmd":"open","page":"p","url":"http://127.0.0.1:)" + std::to_string(port) +
                                         R"(/","width":390,"height":844})"));
  ASSERT_TRUE(opened.is_object());
  // The script is running once its stream is open.
  for (int i = 0; i < 200 && running->server().counts().streams.load() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(running->server().counts().streams.load(), 1u) << "the page opened no stream";

  const std::string heat = "(document.getElementById('heat')||{}).textContent";
  for (int n = 2; n <= 4; ++n) {
    const auto published = std::chrono::steady_clock::now();
    store.Set(PageOf(n));
    ASSERT_GE(WaitFor(browser, heat + "==='heat " + std::to_string(n) + "'", 3000), 0) << "change " << n;
    const auto shown = std::chrono::steady_clock::now() - published;
    EXPECT_LT(shown, std::chrono::milliseconds(500)) << "change " << n;
    std::printf("live page: change %d shown after %.0f ms\n", n,
                std::chrono::duration<double, std::milli>(shown).count());
    EXPECT_EQ(Value(browser.Call(R"({"cmd":"eval","page":"p","expr":"document.title"})")), "Board " + std::to_string(n));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  EXPECT_EQ(Value(browser.Call(R"({"cmd":"eval","page":"p","expr":"document.getElementById('live').textContent"})")), "");

  // The board stops: within 5 seconds of the last word from it the page says so.
  running.reset();
  const auto stopped = std::chrono::steady_clock::now();
  ASSERT_GE(WaitFor(browser,
                    "/^Not updated since \\d\\d:\\d\\d:\\d\\d, reconnecting$/.test("
                    "document.getElementById('live').textContent)",
                    8000),
            0);
  const auto told = std::chrono::steady_clock::now() - stopped;
  EXPECT_LE(told, std::chrono::milliseconds(5200));
  std::printf("live page: stop told after %.0f ms\n", std::chrono::duration<double, std::milli>(told).count());
  EXPECT_EQ(Value(browser.Call("{\"cmd\":\"eval\",\"page\":\"p\",\"expr\":" + test::JsonQuote(heat) + "}")), "heat 4");

  // Something changes while it is down; it starts again on its port: the page clears
  // its notice and shows the change without a reload.
  store.Set(PageOf(5));
  running = std::make_unique<Running>(store, port);
  ASSERT_EQ(running->why, "");
  const auto restarted = std::chrono::steady_clock::now();
  ASSERT_GE(WaitFor(browser, heat + "==='heat 5' && document.getElementById('live').textContent===''", 10000), 0);
  std::printf("live page: back %.0f ms after the restart\n",
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - restarted).count());
  // And it is live again.
  const auto published = std::chrono::steady_clock::now();
  store.Set(PageOf(6));
  ASSERT_GE(WaitFor(browser, heat + "==='heat 6'", 3000), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - published, std::chrono::milliseconds(500));
}

}  // namespace
}  // namespace slop::board

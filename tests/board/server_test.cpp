// The server in-process with short limits: a kept connection that falls silent is
// closed after the idle time, two requests sent at once get two answers in order, and
// a head split over a pause within the deadline is still served.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <thread>

#include "board/server.h"
#include "support/boardkit.h"

namespace slop::board {
namespace {

class ShortLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    auto p = std::make_shared<Pages>();
    p->html = {"<p>page</p>", "\"h\"", "text/html; charset=utf-8", ""};
    p->json = {"{}", "\"j\"", "application/json", ""};
    p->csv = {"group\r\n", "\"c\"", "text/csv; charset=utf-8", ""};
    store.Set(p);
    ServerLimits limits;
    limits.headDeadline = std::chrono::milliseconds(800);
    limits.idle = std::chrono::milliseconds(300);
    server = std::make_unique<Server>(io, store, limits);
    ASSERT_EQ(server->Listen({boost::asio::ip::make_address("127.0.0.1"), 0}), "");
    server->Start();
    port = server->Endpoints().at(0).port();
    thread = std::thread([this] { io.run(); });
  }
  void TearDown() override {
    io.stop();
    thread.join();
  }

  PageStore store;
  boost::asio::io_context io;
  std::unique_ptr<Server> server;
  std::thread thread;
  int port = 0;
};

TEST_F(ShortLimits, AKeptConnectionThatFallsSilentIsClosed) {
  const int fd = test::ConnectLoopback(port);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(test::SendAll(fd, "GET /derby.json HTTP/1.1\r\nHost: x\r\n\r\n"));
  bool closed = false;
  const auto start = std::chrono::steady_clock::now();
  const std::string raw = test::ReadUntilClosed(fd, 3000, &closed);
  const auto waited = std::chrono::steady_clock::now() - start;
  ::close(fd);
  EXPECT_EQ(test::ParseReply(raw).status, 200);
  EXPECT_EQ(test::ParseReply(raw).body, "{}");
  EXPECT_TRUE(closed);
  EXPECT_GE(waited, std::chrono::milliseconds(250)) << "closed before the idle time";
  EXPECT_GE(server->counts().timedOut.load(), 1u);
}

TEST_F(ShortLimits, RequestsSentTogetherAreAnsweredInOrder) {
  const int fd = test::ConnectLoopback(port);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(test::SendAll(fd, "GET /results.csv HTTP/1.1\r\nHost: x\r\n\r\n"
                                "GET /nothing HTTP/1.1\r\nHost: x\r\n\r\n"
                                "GET / HTTP/1.1\r\nHost: x\r\nIf-None-Match: \"h\"\r\nConnection: close\r\n\r\n"));
  std::string raw = test::ReadUntilClosed(fd, 3000);
  ::close(fd);
  std::vector<int> statuses;
  std::size_t used = 0;
  while (!raw.empty()) {
    const auto r = test::ParseReply(raw, &used);
    if (r.status == 0) break;
    statuses.push_back(r.status);
    raw.erase(0, used);
  }
  EXPECT_EQ(statuses, (std::vector<int>{200, 404, 304}));
}

TEST_F(ShortLimits, AHeadSplitWithinTheDeadlineIsServed) {
  const int fd = test::ConnectLoopback(port);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(test::SendAll(fd, "GET / HTTP/1.1\r\nHo"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(test::SendAll(fd, "st: x\r\nConnection: close\r\n\r\n"));
  const auto r = test::ParseReply(test::ReadUntilClosed(fd, 3000));
  ::close(fd);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "<p>page</p>");
  EXPECT_EQ(r.Header("content-type"), "text/html; charset=utf-8");
}

}  // namespace
}  // namespace slop::board

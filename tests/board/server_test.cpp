// The server in-process with short limits: a kept connection that falls silent is
// closed after the idle time, two requests sent at once get two answers in order, a
// head split over a pause within the deadline is still served; the connection table
// shared among addresses; the /events stream; the compressed answers.
#include <gtest/gtest.h>

#include <zlib.h>
#include <boost/asio/io_context.hpp>

#include <thread>

#include "board/live.h"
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
    limits.headDeadline = std::chrono::milliseconds(800);
    limits.idle = std::chrono::milliseconds(300);
    limits.connections = 24;
    limits.perAddress = 6;
    limits.heartbeat = std::chrono::milliseconds(200);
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

  // Opens `n` connections from 127.0.0.`from`; waits until the server has taken them.
  std::vector<int> Crowd(std::uint32_t from, int n) {
    std::vector<int> fds;
    for (int i = 0; i < n; ++i) fds.push_back(test::ConnectLoopback(port, from));
    Settle();
    return fds;
  }
  void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }
  // True once `done` holds (within `ms`).
  template <class Done>
  static bool WaitFor(Done done, int ms = 2000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  // An /events stream from 127.0.0.`from`.
  int OpenStream(std::uint32_t from) {
    const int fd = test::ConnectLoopback(port, from);
    EXPECT_TRUE(test::SendAll(fd, "GET /events HTTP/1.1\r\nHost: x\r\n\r\n"));
    return fd;
  }
  // How many of `streams` are still open and get a heartbeat after what they hold
  // already (the heartbeats reach every stream at once).
  static int Beating(const std::vector<int>& streams) {
    std::vector<bool> open(streams.size(), true);
    char buf[4096];
    for (std::size_t i = 0; i < streams.size(); ++i)
      for (;;) {
        const ssize_t n = ::recv(streams[i], buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) open[i] = false;
        if (n <= 0) break;
      }
    int beating = 0;
    for (std::size_t i = 0; i < streams.size(); ++i) {
      std::string got;
      beating += open[i] && test::ReadUntil(streams[i], "event: beat", 1000, got);
    }
    return beating;
  }
  static bool Beating(int fd) { return Beating(std::vector<int>{fd}) == 1; }
  static void CloseAll(const std::vector<int>& fds) {
    for (int fd : fds) ::close(fd);
  }

  ServerLimits limits;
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
  ASSERT_TRUE(test::SendAll(fd,
                            "GET /results.csv HTTP/1.1\r\nHost: x\r\n\r\n"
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

// A table filled with idle connections from many addresses: a new client is answered
// at once, in the place of the connection idle longest.
TEST_F(ShortLimits, AFullTableMakesRoomForANewClient) {
  std::vector<int> crowd;
  for (std::uint32_t from = 2; from < 6; ++from)
    for (int fd : Crowd(from, limits.perAddress)) crowd.push_back(fd);
  ASSERT_EQ(crowd.size(), limits.connections);
  EXPECT_EQ(server->counts().open.load(), limits.connections);
  const auto start = std::chrono::steady_clock::now();
  const auto r = test::HttpGet(port, "/derby.json");
  EXPECT_EQ(r.status, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_TRUE(test::PeerClosed(crowd.front(), 1000)) << "the oldest idle connection was kept";
  EXPECT_FALSE(test::PeerClosed(crowd.back(), 100)) << "a younger one was closed";
  EXPECT_GE(server->counts().evicted.load(), 1u);
  CloseAll(crowd);
}

// One address holds its share and no more: its own idle connections, oldest first,
// make room for its new ones, and nobody else's are touched.
TEST_F(ShortLimits, OneAddressHoldsOnlyItsShare) {
  const std::vector<int> other = Crowd(3, 2);
  const std::vector<int> greedy = Crowd(2, 20);
  EXPECT_LE(server->counts().open.load(), limits.perAddress + other.size());
  int open = 0;
  for (int fd : greedy) open += !test::PeerClosed(fd, 20);
  EXPECT_EQ(open, static_cast<int>(limits.perAddress));
  EXPECT_FALSE(test::PeerClosed(greedy.back(), 20)) << "the newest was closed";
  for (int fd : other) EXPECT_FALSE(test::PeerClosed(fd, 20)) << "another address lost a connection";
  CloseAll(greedy);
  CloseAll(other);
}

// A live stream is not idle: with the table full, the idle connections give way first,
// and the stream goes on getting its heartbeats.
TEST_F(ShortLimits, AStreamOutlastsIdleConnections) {
  const int events = test::ConnectLoopback(port, 2);
  ASSERT_TRUE(test::SendAll(events, "GET /events HTTP/1.1\r\nHost: x\r\n\r\n"));
  std::string got;
  ASSERT_TRUE(test::ReadUntil(events, "event: beat", 1000, got)) << got;
  std::vector<int> crowd;
  for (std::uint32_t from = 3; from < 7; ++from)
    for (int fd : Crowd(from, limits.perAddress)) crowd.push_back(fd);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(test::HttpGet(port, "/").status, 200);
  got.clear();
  EXPECT_TRUE(test::ReadUntil(events, "event: beat", 1000, got)) << "the stream was closed";
  EXPECT_EQ(server->counts().streams.load(), 1u);
  ::close(events);
  CloseAll(crowd);
}

// A table full of streams, four from each of six addresses: a newcomer from another
// address takes the place of one of them, and then the clients that come back (the one
// that lost its stream among them) find no place fairly made for them and are turned
// away, again and again, without closing anyone's stream.
TEST_F(ShortLimits, AStreamGivesWayOnlyToAnAddressThatHoldsFewer) {
  std::vector<int> streams;
  for (std::uint32_t from = 2; from < 8; ++from)
    for (int i = 0; i < 4; ++i) streams.push_back(OpenStream(from));
  ASSERT_TRUE(WaitFor([&] { return server->counts().streams.load() == limits.connections; }));
  const int newcomer = OpenStream(20);
  EXPECT_TRUE(Beating(newcomer)) << "a newcomer from an address with no connection was kept out";
  EXPECT_EQ(server->counts().evicted.load(), 1u);
  for (int round = 0; round < 3; ++round) {
    for (std::uint32_t from = 2; from < 8; ++from) {
      const int back = OpenStream(from);
      EXPECT_FALSE(Beating(back)) << "127.0.0." << from << " came back into a full table";
      ::close(back);
    }
  }
  EXPECT_EQ(server->counts().evicted.load(), 1u) << "the clients that came back pushed out their neighbours";
  EXPECT_EQ(server->counts().turnedAway.load(), 18u);
  EXPECT_EQ(Beating(streams), static_cast<int>(limits.connections) - 1);
  EXPECT_TRUE(Beating(newcomer));
  ::close(newcomer);
  CloseAll(streams);
}

// Phones behind one address that holds its share in streams: one more from there (a
// phone whose page opens its stream again) is turned away, and none of theirs closes.
TEST_F(ShortLimits, AClientAtItsSharesEndKeepsItsNeighboursStreams) {
  std::vector<int> hall;
  for (std::size_t i = 0; i < limits.perAddress; ++i) hall.push_back(OpenStream(2));
  ASSERT_TRUE(WaitFor([&] { return server->counts().streams.load() == limits.perAddress; }));
  for (int i = 0; i < 10; ++i) {
    const int again = OpenStream(2);
    EXPECT_FALSE(Beating(again));
    ::close(again);
  }
  EXPECT_EQ(server->counts().evicted.load(), 0u);
  EXPECT_EQ(Beating(hall), static_cast<int>(hall.size())) << "a neighbour's stream was closed";
  CloseAll(hall);
}

// A client that sends request after request and reads no answer: once the answers it
// leaves unsent reach the bound, its further requests are not read, and everyone else is
// served as before.
TEST_F(ShortLimits, AClientThatTakesNoAnswerIsNotReadFurther) {
  auto pages = std::make_shared<Pages>(*store.Get());
  pages->html.body = std::string(512 * 1024, 'x');  // far more than the system buffers
  store.Set(pages);
  const int flood = test::ConnectLoopback(port, 2);
  std::string requests;
  for (int i = 0; i < 40; ++i) requests += "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
  ASSERT_TRUE(test::SendAll(flood, requests));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(test::HttpGet(port, "/derby.json").status, 200);
  EXPECT_FALSE(WaitFor([&] { return server->counts().requests.load() > 3 + 2; }, 300))
      << server->counts().requests.load() - 3 << " answers made for a client that takes none";
  ::close(flood);
}

// The stream: its head, a heartbeat at once and every heartbeat interval, and a change
// as soon as a build is published, with its version; a stream that comes back with an
// older build's id hears of the change at once.
TEST_F(ShortLimits, EventsAnnounceEachBuildAndBeatBetween) {
  const int fd = test::ConnectLoopback(port);
  ASSERT_TRUE(test::SendAll(fd, "GET /events HTTP/1.1\r\nHost: x\r\n\r\n"));
  std::string got;
  ASSERT_TRUE(test::ReadUntil(fd, "\n\n", 500, got));
  const auto head = test::ParseReply(got);
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.Header("content-type"), "text/event-stream; charset=utf-8");
  EXPECT_EQ(head.Header("cache-control"), "no-cache");
  ASSERT_TRUE(test::ReadUntil(fd, "event: beat\nid: 1\ndata: {\"version\":1}\n\n", 500, got)) << got;
  got.clear();
  const auto beatStart = std::chrono::steady_clock::now();
  ASSERT_TRUE(test::ReadUntil(fd, "event: beat", 1000, got));
  EXPECT_LT(std::chrono::steady_clock::now() - beatStart, std::chrono::milliseconds(400));

  got.clear();
  const auto published = std::chrono::steady_clock::now();
  store.Set(store.Get());
  ASSERT_TRUE(test::ReadUntil(fd, "event: change\nid: 2\ndata: {\"version\":2,", 1000, got)) << got;
  EXPECT_LT(std::chrono::steady_clock::now() - published, std::chrono::milliseconds(100));
  ::close(fd);

  const int back = test::ConnectLoopback(port);
  ASSERT_TRUE(test::SendAll(back, "GET /events HTTP/1.1\r\nHost: x\r\nLast-Event-ID: 1\r\n\r\n"));
  got.clear();
  EXPECT_TRUE(test::ReadUntil(back, "event: change\nid: 2\n", 500, got)) << got;
  ::close(back);
}

std::string Gunzip(const std::string& in) {
  z_stream z{};
  if (inflateInit2(&z, 15 + 16) != Z_OK) return "(no inflate)";
  std::string out(1 << 20, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  return rc == Z_STREAM_END ? out : "(broken: " + std::to_string(rc) + ")";
}

// The compressed copy goes to a client that takes gzip, the plain body to others; both
// vary by Accept-Encoding and share the entity tag, so the 304s work as before.
TEST_F(ShortLimits, CompressedToClientsThatTakeIt) {
  auto pages = std::make_shared<Pages>(*store.Get());
  std::string body;
  for (int i = 0; i < 200; ++i) body += "{\"name\":\"AMY\",\"heat\":" + std::to_string(i) + "}\n";
  pages->json.body = body;
  pages->json.gzip = Gzip(body);
  ASSERT_LT(pages->json.gzip.size(), body.size());
  store.Set(pages);
  const struct {
    const char* accept;
    bool gzip;
  } cases[] = {{"", false},
               {"Accept-Encoding: gzip\r\n", true},
               {"Accept-Encoding: br, GZip;q=0.5\r\n", true},
               {"Accept-Encoding: gzip;q=0\r\n", false},
               {"Accept-Encoding: identity\r\n", false},
               {"Accept-Encoding: *\r\n", true}};
  for (const auto& c : cases) {
    const auto r = test::HttpGet(port, "/derby.json", c.accept);
    EXPECT_EQ(r.status, 200) << c.accept;
    EXPECT_EQ(r.Header("vary"), "Accept-Encoding") << c.accept;
    EXPECT_EQ(r.Header("content-encoding"), c.gzip ? "gzip" : "") << c.accept;
    EXPECT_EQ(c.gzip ? Gunzip(r.body) : r.body, body) << c.accept;
    EXPECT_EQ(r.Header("etag"), "\"j\"");
    const auto again = test::HttpGet(port, "/derby.json", std::string(c.accept) + "If-None-Match: \"j\"\r\n");
    EXPECT_EQ(again.status, 304) << c.accept;
    EXPECT_EQ(again.Header("vary"), "Accept-Encoding") << c.accept;
  }
  // A document without a compressed copy is sent as it is.
  const auto page = test::HttpGet(port, "/", "Accept-Encoding: gzip\r\n");
  EXPECT_EQ(page.body, "<p>page</p>");
  EXPECT_EQ(page.Header("content-encoding"), "");
}

}  // namespace
}  // namespace slop::board

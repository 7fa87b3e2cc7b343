// The built board against requests meant to break it: each is refused, and the board
// answers an ordinary request afterwards (and meanwhile).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "derbyondisk.h"
#include "model/heatrecord.h"
#include "support/boardkit.h"
#include "support/fakes.h"

namespace slop {
namespace {

// DIR/DERBY with the name list of one group, CUBS: AMY and BEN.
void WriteCubs(const test::TempDir& dir, DerbyData& d) {
  test::WriteGroups(d, dir / "DERBY", {{"CUBS", {"AMY", "BEN"}}});
}

void ExpectServingOn(int port) {
  const auto r = test::HttpGet(port, "/derby.json");
  EXPECT_EQ(r.status, 200);
  EXPECT_NE(r.body.find("\"AMY\""), std::string::npos);
}

class HostileRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    DerbyData d;
    ASSERT_NO_FATAL_FAILURE(WriteCubs(dir, d));
    test::WriteFile(dir / "DERBY.txt", "results beside the directory\r\n");
    board = std::make_unique<test::BoardProcess>(SLOPSTER_BOARD_BINARY, "DERBY", dir.path());
  }
  void ExpectServing() { ExpectServingOn(board->port()); }
  // Sends raw bytes on a connection of their own; the answer up to the close.
  std::string Raw(const std::string& bytes, bool* closed = nullptr) {
    const int fd = test::ConnectLoopback(board->port());
    EXPECT_GE(fd, 0);
    test::SendAll(fd, bytes);
    const std::string out = test::ReadUntilClosed(fd, 8000, closed);
    ::close(fd);
    return out;
  }

  test::TempDir dir;
  std::unique_ptr<test::BoardProcess> board;
};

TEST_F(HostileRequests, OnlyTheThreeDocumentsExist) {
  const std::pair<std::string, int> cases[] = {
      {"/", 200},
      {"/derby.json", 200},
      {"/results.csv", 200},
      {"/?refresh=1", 200},
      {"/../DERBY.txt", 404},
      {"/..%2fDERBY.txt", 404},
      {"/%2e%2e/DERBY.txt", 404},
      {"/%2E%2E%2Fslopster.lst", 404},
      {"/slopster.lst", 404},
      {"/DERBY/slopster.lst", 404},
      {"//etc/passwd", 404},
      {"/derby.json/", 404},
      {"/index.html", 404},
      {"/derby.json%00", 404},
      {"http://127.0.0.1/derby.json", 404},
  };
  for (const auto& [path, status] : cases) {
    const auto r = test::HttpGet(board->port(), path);
    EXPECT_EQ(r.status, status) << path;
    if (status == 404) {
      EXPECT_EQ(r.body.find("results beside"), std::string::npos) << path;
    }
  }
  const auto head = test::HttpGet(board->port(), "/", "", "HEAD");
  EXPECT_EQ(head.status, 200);
  EXPECT_TRUE(head.body.empty());
  EXPECT_EQ(test::HttpGet(board->port(), "/", "", "POST").status, 405);
  EXPECT_EQ(test::HttpGet(board->port(), "/", "", "DELETE").status, 405);
  ExpectServing();
}

// A record replaced by a link to another file (a system file, say) is never read
// through nor served: the board counts it as skipped and lists the rest.
TEST(HostileFiles, ALinkInARecordsPlaceIsSkippedNotServed) {
  test::TempDir dir;
  DerbyData d;
  ASSERT_NO_FATAL_FAILURE(WriteCubs(dir, d));
  ASSERT_EQ(SaveHeatRecord(HeatRecordPath(d, 1, 9), HeatRecord{{"AMY", "BEN", "AMY", "BEN", " 2.000", "300.0"}}), 0);
  test::WriteFile(dir / "private", "PRIVATE\r\nTEXT\r\nPRIVATE\r\nTEXT\r\n 1.000\r\n\r\n");
  ASSERT_EQ(::symlink((dir / "private").c_str(), HeatRecordPath(d, 1, 10).c_str()), 0);
  test::BoardProcess board(SLOPSTER_BOARD_BINARY, "DERBY", dir.path());
  const auto csv = test::HttpGet(board.port(), "/results.csv");
  EXPECT_EQ(csv.status, 200);
  EXPECT_NE(csv.body.find("CUBS,9,AMY,BEN"), std::string::npos) << csv.body;
  EXPECT_EQ(csv.body.find("PRIVATE"), std::string::npos) << csv.body;
  EXPECT_EQ(csv.body.find("CUBS,10,"), std::string::npos) << csv.body;
  const auto json = test::HttpGet(board.port(), "/derby.json");
  EXPECT_EQ(json.body.find("PRIVATE"), std::string::npos);
  EXPECT_EQ(nlohmann::json::parse(json.body).value("skipped", -1), 1) << json.body;
}

TEST_F(HostileRequests, AnUnchangedBoardCostsANotModified) {
  const auto first = test::HttpGet(board->port(), "/derby.json");
  ASSERT_EQ(first.status, 200);
  const std::string tag = first.Header("etag");
  ASSERT_FALSE(tag.empty());
  const auto again = test::HttpGet(board->port(), "/derby.json", "If-None-Match: " + tag + "\r\n");
  EXPECT_EQ(again.status, 304);
  EXPECT_TRUE(again.body.empty());
  EXPECT_EQ(test::HttpGet(board->port(), "/derby.json", "If-None-Match: \"x\", W/" + tag + "\r\n").status, 304);
  EXPECT_EQ(test::HttpGet(board->port(), "/derby.json", "If-None-Match: \"other\"\r\n").status, 200);
  EXPECT_EQ(first.Header("content-type"), "application/json");
  EXPECT_EQ(first.Header("x-content-type-options"), "nosniff");
}

TEST_F(HostileRequests, OversizedAndMalformedHeadsAreRefused) {
  const std::string big(20000, 'a');
  EXPECT_EQ(test::ParseReply(Raw("GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + big + "\r\n\r\n")).status, 431);
  EXPECT_EQ(test::ParseReply(Raw("GET /" + big + " HTTP/1.1\r\nHost: x\r\n\r\n")).status, 431);
  std::string many = "GET / HTTP/1.1\r\nHost: x\r\n";
  for (int i = 0; i < 2000; ++i) many += "X-" + std::to_string(i) + ": y\r\n";
  EXPECT_EQ(test::ParseReply(Raw(many + "\r\n")).status, 431);
  EXPECT_EQ(test::ParseReply(Raw("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello")).status, 413);
  EXPECT_EQ(test::ParseReply(Raw("GET / HTTP/9.9\r\n\r\n")).status, 400);
  EXPECT_EQ(test::ParseReply(Raw("GET / HTTP/1.1\r\nBad Header\r\n\r\n")).status, 400);
  EXPECT_EQ(test::ParseReply(
                Raw("GET / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"))
                .status,
            413);
  std::mt19937 bytes(11);
  for (int round = 0; round < 20; ++round) {
    std::string junk;
    for (int i = 0; i < 300; ++i) junk += static_cast<char>(bytes() % 256);
    bool closed = false;
    const auto r = test::ParseReply(Raw(junk + "\r\n\r\n", &closed));
    EXPECT_TRUE(r.status == 400 || r.status == 0) << r.status;
    EXPECT_TRUE(closed) << "round " << round;
  }
  ExpectServing();
  EXPECT_TRUE(board->Running());
}

// A head that trickles in at a byte a second, and a connection that never says
// anything, are both closed once the head deadline passes; meanwhile others are served.
TEST_F(HostileRequests, SlowAndSilentClientsAreCutOff) {
  const int silent = test::ConnectLoopback(board->port());
  const int slow = test::ConnectLoopback(board->port());
  ASSERT_GE(silent, 0);
  ASSERT_GE(slow, 0);
  const std::string head = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
  const auto start = std::chrono::steady_clock::now();
  bool cut = false;
  for (std::size_t i = 0; i < 12; ++i) {
    if (!test::SendAll(slow, std::string(1, i < head.size() ? head[i] : 'z'))) {
      cut = true;
      break;
    }
    ExpectServing();
    pollfd p{slow, POLLIN, 0};
    if (::poll(&p, 1, 1000) > 0) {
      char c;
      if (::recv(slow, &c, 1, 0) <= 0) {
        cut = true;
        break;
      }
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(cut) << "a head at a byte a second was still open after " << seconds << " s";
  EXPECT_LT(seconds, 8.0);
  bool closed = false;
  test::ReadUntilClosed(silent, 3000, &closed);
  EXPECT_TRUE(closed) << "a silent connection was kept";
  ::close(silent);
  ::close(slow);
  ExpectServing();
}

TEST_F(HostileRequests, ManyIdleConnectionsDoNotStopTheBoard) {
  std::vector<int> idle;
  for (int i = 0; i < 300; ++i) {
    const int fd = test::ConnectLoopback(board->port());
    if (fd >= 0) idle.push_back(fd);
  }
  EXPECT_EQ(idle.size(), 300u);
  const auto start = std::chrono::steady_clock::now();
  ExpectServing();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  for (int fd : idle) ::close(fd);
  ExpectServing();
}

// The built board's table filled with idle connections from many addresses of
// 127.0.0.0/8: a new client is still answered within a second, and one address alone
// keeps no more than its share however many it opens.
TEST(HostileCrowd, IdleConnectionsFromManyAddressesGiveWayToANewClient) {
  test::TempDir dir;
  DerbyData d;
  ASSERT_NO_FATAL_FAILURE(WriteCubs(dir, d));
  // 200 descriptors: a table of 136 connections, 17 for each address.
  test::BoardProcess board(SLOPSTER_BOARD_BINARY, "DERBY", dir.path(), 200);
  std::vector<int> crowd;
  for (std::uint32_t from = 10; from < 20; ++from)
    for (int i = 0; i < 17; ++i) crowd.push_back(test::ConnectLoopback(board.port(), from));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  int open = 0;
  for (int fd : crowd) open += fd >= 0 && !test::PeerClosed(fd, 5);
  EXPECT_EQ(open, 136) << "the table was not full";
  for (int round = 0; round < 3; ++round) {
    const auto start = std::chrono::steady_clock::now();
    const auto r = test::HttpGet(board.port(), "/derby.json");
    EXPECT_EQ(r.status, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  }
  std::vector<int> greedy;
  for (int i = 0; i < 60; ++i) greedy.push_back(test::ConnectLoopback(board.port(), 99));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  int kept = 0;
  for (int fd : greedy) kept += fd >= 0 && !test::PeerClosed(fd, 5);
  EXPECT_EQ(kept, 17);
  for (int fd : crowd) ::close(fd);
  for (int fd : greedy) ::close(fd);
  EXPECT_TRUE(board.Running());
}

// A board started with the common soft limit of 1024 descriptors raises it as far as
// the hard limit goes and holds far more than a thousand connections from a crowd of
// addresses, none of them closed to make room.
TEST(HostileCrowd, TheTableGrowsToTheHardDescriptorLimit) {
  constexpr int kCrowd = 1600;
  rlimit own{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
  if (own.rlim_max != RLIM_INFINITY && own.rlim_max < 2 * kCrowd) GTEST_SKIP() << "the hard limit is too low";
  test::TempDir dir;
  DerbyData d;
  ASSERT_NO_FATAL_FAILURE(WriteCubs(dir, d));
  rlimit low = own;
  low.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  test::BoardProcess board(SLOPSTER_BOARD_BINARY, "DERBY", dir.path());
  // This process needs its own descriptor for each client.
  own.rlim_cur = own.rlim_max == RLIM_INFINITY ? 4 * kCrowd : own.rlim_max;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &own), 0);
  std::vector<pollfd> crowd;
  for (int i = 0; i < kCrowd; ++i) {
    const int fd = test::ConnectLoopback(board.port(), 1000u + static_cast<std::uint32_t>(i / 16));
    ASSERT_GE(fd, 0) << i;
    crowd.push_back({fd, POLLIN | POLLRDHUP, 0});
  }
  ExpectServingOn(board.port());
  // Well within the head deadline: any closed now was closed to make room.
  EXPECT_EQ(::poll(crowd.data(), crowd.size(), 0), 0) << "connections were closed";
  for (const pollfd& p : crowd) ::close(p.fd);
  EXPECT_TRUE(board.Running());
}

// More clients than the board has descriptors for: the surplus is turned away, and the
// board still reads a record saved meanwhile and serves it.
TEST(HostileCrowd, TooManyConnectionsNeverStopTheReadingOfRecords) {
  test::TempDir dir;
  DerbyData d;
  ASSERT_NO_FATAL_FAILURE(WriteCubs(dir, d));
  test::BoardProcess board(SLOPSTER_BOARD_BINARY, "DERBY", dir.path(), 100);
  std::vector<int> crowd;
  for (int i = 0; i < 150; ++i) {
    const int fd = test::ConnectLoopback(board.port());
    if (fd >= 0) crowd.push_back(fd);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(SaveHeatRecord(HeatRecordPath(d, 1, 9), HeatRecord{{"AMY", "BEN", "AMY", "BEN", " 2.000", "300.0"}}), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  for (int fd : crowd) ::close(fd);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto r = test::HttpGet(board.port(), "/results.csv");
  EXPECT_EQ(r.status, 200);
  EXPECT_NE(r.body.find("CUBS,9,AMY,BEN"), std::string::npos) << r.body;
  EXPECT_TRUE(board.Running());
}

}  // namespace
}  // namespace slop

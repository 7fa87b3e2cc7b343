// The live board's load run, bounded in clients and time: the soak derby (25 groups of
// 16 on the script track, test_soak) races again and again in one data directory while
// the built board serves it on loopback to many clients, each from an address of its
// own in 127.0.0.0/8 as the phones of a hall would be: each polls / and /derby.json as a
// page without the live script does (If-None-Match with the last entity tag), and holds
// an /events stream as the live script does. Derbies beside the board take turns with
// derbies alone (the board stopped, the clients waiting; one after every third beside
// it), so a machine that gets busier or quieter meanwhile moves both figures alike.
// Every heat record saved beside the board is timed (inotify) until each stream hears of
// a build that read the directory after it. One further address opens a crowd of idle
// connections meanwhile, which must get no more than its share and cost no stream.
// Prints the requests served, the latency percentiles, the delivery of the changes and
// the soak's times. Fails when a request fails, a stream is lost, a saved heat never
// reaches a stream, the crowd holds more than its share, or the board dies; never on a
// figure.
//   board_load BOARD TEST_SOAK [--clients=N] [--seconds=S] [--interval-ms=MS]
#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/boardkit.h"
#include "support/fakes.h"

namespace {

using Clock = std::chrono::steady_clock;
using slop::test::BoardProcess;

struct Totals {
  std::mutex m;
  std::vector<double> latencyMs;
  long ok = 0, notModified = 0, failed = 0, reconnects = 0;
  std::string firstFailure;
};

// Removes the heat records, as "Delete Saved Heats" does, so the next derby races anew.
void DeleteRecords(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.find(".#") != std::string::npos) ::unlink((dir + "/" + name).c_str());
  }
  ::closedir(d);
}

// One soak derby in `base`; its seconds as it reports them, or -1.
double Soak(const std::string& testSoak, const std::string& base) {
  DeleteRecords(base + "/DERBY");
  const std::string cmd = "SLOPSTER_SOAK_DIR='" + base + "' '" + testSoak + "' --gtest_brief=1 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return -1;
  double seconds = -1;
  char line[512];
  while (std::fgets(line, sizeof line, p)) {
    const std::string l = line;
    const auto at = l.find(" key waits, ");
    if (l.rfind("soak:", 0) == 0 && at != std::string::npos) seconds = std::atof(l.c_str() + at + 12);
  }
  return ::pclose(p) == 0 ? seconds : -1;
}

// Reads one answer off a kept connection.
bool ReadAnswer(int fd, std::string& pending, slop::test::HttpReply& out) {
  for (;;) {
    const auto end = pending.find("\r\n\r\n");
    if (end != std::string::npos) {
      slop::test::HttpReply head = slop::test::ParseReply(pending.substr(0, end + 4));
      const std::size_t length = head.headers.count("content-length") ? std::stoul(head.headers["content-length"]) : 0;
      if (pending.size() >= end + 4 + length) {
        out = head;
        out.body = pending.substr(end + 4, length);
        pending.erase(0, end + 4 + length);
        return true;
      }
    }
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) return false;
    char buf[65536];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    pending.append(buf, static_cast<std::size_t>(n));
  }
}

std::atomic<bool> gActive{false}, gDone{false};
// Requests under way: the board is stopped for a derby alone only when none is, so no
// request waits for it.
std::atomic<int> gInFlight{0};

// Client `id`'s own address, 127.1.x.y.
std::uint32_t AddressOf(int id) { return (1u << 16) + 2u + static_cast<std::uint32_t>(id); }

void Client(int port, int id, std::chrono::milliseconds interval, Totals& t) {
  std::mt19937 jitter(static_cast<unsigned>(id));
  std::this_thread::sleep_for(std::chrono::milliseconds(jitter() % static_cast<unsigned>(interval.count())));
  int fd = -1;
  std::string pending, jsonTag, htmlTag;
  std::vector<double> mine;
  long ok = 0, notModified = 0, failed = 0, reconnects = 0;
  std::string failure;
  for (long n = 0; !gDone; ++n) {
    ++gInFlight;
    if (!gActive) {
      --gInFlight;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    const auto next = Clock::now() + interval;
    const bool page = n % 5 == 0;  // the page now and then, its data every time
    const std::string& tag = page ? htmlTag : jsonTag;
    const std::string request = std::string("GET ") + (page ? "/" : "/derby.json") +
                                " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                                (tag.empty() ? "" : "If-None-Match: " + tag + "\r\n") + "\r\n";
    const auto start = Clock::now();
    if (fd < 0) {
      fd = slop::test::ConnectLoopback(port, AddressOf(id));
      pending.clear();
      ++reconnects;
    }
    slop::test::HttpReply r;
    if (fd < 0 || !slop::test::SendAll(fd, request) || !ReadAnswer(fd, pending, r) ||
        (r.status != 200 && r.status != 304)) {
      ++failed;
      if (failure.empty()) failure = "client " + std::to_string(id) + ": status " + std::to_string(r.status);
      if (fd >= 0) ::close(fd);
      fd = -1;
    } else {
      mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      (r.status == 200 ? ok : notModified)++;
      if (r.status == 200) (page ? htmlTag : jsonTag) = r.Header("etag");
      if (r.Header("connection") == "close") {
        ::close(fd);
        fd = -1;
      }
    }
    --gInFlight;
    std::this_thread::sleep_until(next);
  }
  if (fd >= 0) ::close(fd);
  std::lock_guard<std::mutex> lock(t.m);
  t.latencyMs.insert(t.latencyMs.end(), mine.begin(), mine.end());
  t.ok += ok;
  t.notModified += notModified;
  t.failed += failed;
  t.reconnects += reconnects;
  if (t.firstFailure.empty()) t.firstFailure = failure;
}

double Ms(Clock::time_point t) { return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count(); }

// The heat records saved while the board serves, each with its time on the monotonic
// clock (which the board's notices use too).
struct Saves {
  std::mutex m;
  std::vector<double> atMs;
};

void WatchSaves(const std::string& dir, Saves& saves) {
  const int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd < 0 || ::inotify_add_watch(fd, dir.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
    std::fprintf(stderr, "board_load: cannot watch %s\n", dir.c_str());
    return;
  }
  alignas(inotify_event) char buf[65536];
  while (!gDone) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const double now = Ms(Clock::now());
    const ssize_t n = ::read(fd, buf, sizeof buf);
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
      const std::string name = e->len ? e->name : "";
      if (gActive && name.find(".#") != std::string::npos && name[0] != '.') {
        std::lock_guard<std::mutex> lock(saves.m);
        saves.atMs.push_back(now);
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
  ::close(fd);
}

// The /events streams of all clients on one thread: when each heard of which build.
struct Streams {
  std::vector<int> fds;
  std::vector<std::string> pending;
  std::vector<std::vector<std::pair<std::uint64_t, double>>> heard;  // (version, arrival ms)
  std::map<std::uint64_t, double> readAt;                            // each build: when it began reading
  long lost = 0, beats = 0;
};

void FollowStreams(int port, int clients, Streams& s) {
  s.fds.assign(static_cast<std::size_t>(clients), -1);
  s.pending.assign(s.fds.size(), {});
  s.heard.assign(s.fds.size(), {});
  for (int i = 0; i < clients; ++i) {
    const int fd = slop::test::ConnectLoopback(port, AddressOf(i));
    if (fd < 0 ||
        !slop::test::SendAll(fd, "GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n")) {
      ++s.lost;
      if (fd >= 0) ::close(fd);
      continue;
    }
    s.fds[static_cast<std::size_t>(i)] = fd;
  }
  std::vector<pollfd> polls;
  char buf[16384];
  while (!gDone) {
    polls.clear();
    for (int fd : s.fds)
      if (fd >= 0) polls.push_back({fd, POLLIN, 0});
    if (::poll(polls.data(), polls.size(), 50) <= 0) continue;
    const double now = Ms(Clock::now());
    for (std::size_t i = 0; i < s.fds.size(); ++i) {
      const int fd = s.fds[i];
      if (fd < 0) continue;
      const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (n <= 0) {
        ++s.lost;
        ::close(fd);
        s.fds[i] = -1;
        continue;
      }
      std::string& p = s.pending[i];
      p.append(buf, static_cast<std::size_t>(n));
      for (std::size_t end; (end = p.find("\n\n")) != std::string::npos; p.erase(0, end + 2)) {
        const std::string message = p.substr(0, end);
        if (message.find("event: beat") != std::string::npos) ++s.beats;
        if (message.find("event: change") == std::string::npos) continue;
        const auto v = message.find("\"version\":"), r = message.find("\"read\":");
        if (v == std::string::npos || r == std::string::npos) continue;
        const std::uint64_t version = std::stoull(message.substr(v + 10));
        s.heard[i].emplace_back(version, now);
        s.readAt[version] = std::stod(message.substr(r + 7));
      }
    }
  }
  for (int fd : s.fds)
    if (fd >= 0) ::close(fd);
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p / 100.0 * static_cast<double>(v.size())))];
}

double Mean(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x;
  return v.empty() ? 0 : s / static_cast<double>(v.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: board_load BOARD TEST_SOAK [--clients=N] [--seconds=S] [--interval-ms=MS]\n");
    return 2;
  }
  // Absolute: the board is started in the data directory's parent.
  char* boardPath = ::realpath(argv[1], nullptr);
  char* soakPath = ::realpath(argv[2], nullptr);
  if (!boardPath || !soakPath) {
    std::fprintf(stderr, "board_load: no program at %s\n", boardPath ? argv[2] : argv[1]);
    return 2;
  }
  const std::string board = boardPath, soak = soakPath;
  std::free(boardPath);
  std::free(soakPath);
  int clients = 200, seconds = 30, intervalMs = 500;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--clients=", 0) == 0)
      clients = std::atoi(a.c_str() + 10);
    else if (a.rfind("--seconds=", 0) == 0)
      seconds = std::atoi(a.c_str() + 10);
    else if (a.rfind("--interval-ms=", 0) == 0)
      intervalMs = std::atoi(a.c_str() + 14);
  }
  clients = std::clamp(clients, 1, 400);  // two connections each and the crowd's share fit the table
  seconds = std::clamp(seconds, 1, 120);
  intervalMs = std::clamp(intervalMs, 10, 10000);
  slop::test::TempDir dir;

  std::vector<double> alone, beside;
  alone.push_back(Soak(soak, dir.path()));  // the first run also warms the disk's caches

  Totals totals;
  Streams streams;
  Saves saves;
  // The board starts with 1064 descriptors: a table of 1000 connections, of which one
  // address may hold 125.
  constexpr int kDescriptors = 1064, kShare = 125, kCrowd = 300;
  std::vector<int> crowd;
  int crowdKept = 0;
  int failures = 0;
  double loaded = 0;
  {
    BoardProcess b(board, "DERBY", dir.path(), kDescriptors);
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i)
      threads.emplace_back(Client, b.port(), i, std::chrono::milliseconds(intervalMs), std::ref(totals));
    threads.emplace_back(FollowStreams, b.port(), clients, std::ref(streams));
    threads.emplace_back(WatchSaves, dir.path() + "/DERBY", std::ref(saves));
    // The crowd: one address opens far more idle connections than its share.
    for (int i = 0; i < kCrowd; ++i) crowd.push_back(slop::test::ConnectLoopback(b.port(), 2u << 16));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int fd : crowd) crowdKept += fd >= 0 && !slop::test::PeerClosed(fd, 1);
    loaded = 0;
    while (loaded < seconds) {
      gActive = true;
      const auto start = Clock::now();
      beside.push_back(Soak(soak, dir.path()));
      gActive = false;
      loaded += std::chrono::duration<double>(Clock::now() - start).count();
      while (gInFlight > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // Every third derby beside the board, one alone: enough turns to follow the
      // machine's drift, few enough to keep the run short.
      // The last heats' notices go out before the board is stopped or the run ends.
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      if (beside.size() % 3 != 0) continue;
      b.Pause(true);
      alone.push_back(Soak(soak, dir.path()));
      b.Pause(false);
    }
    gDone = true;
    for (auto& t : threads) t.join();
    for (int fd : crowd)
      if (fd >= 0) ::close(fd);
    if (!b.Running()) {
      std::fprintf(stderr, "board_load: the board died\n");
      ++failures;
    }
    if (b.Stop() != 0) ++failures;
  }

  for (double s : alone) failures += s < 0;
  for (double s : beside) failures += s < 0;
  const long served = totals.ok + totals.notModified;
  std::printf("board load: %d clients for %.1f s, one request each %d ms (the page every fifth)\n", clients, loaded,
              intervalMs);
  std::printf("board load: %ld requests served (%ld full, %ld not modified), %ld failed, %ld connections\n", served,
              totals.ok, totals.notModified, totals.failed, totals.reconnects);
  std::printf("board load: latency p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", Percentile(totals.latencyMs, 50),
              Percentile(totals.latencyMs, 99), Percentile(totals.latencyMs, 100));
  // Each save against each stream: the first build that began reading after it, and
  // when the stream heard of that build (or of a later one, which includes it).
  std::vector<std::pair<double, std::uint64_t>> builds;  // (read at, version)
  for (const auto& [version, at] : streams.readAt) builds.emplace_back(at, version);
  std::sort(builds.begin(), builds.end());
  std::vector<double> delivery;
  long undelivered = 0;
  for (double saved : saves.atMs) {
    const auto b = std::lower_bound(builds.begin(), builds.end(), std::make_pair(saved, std::uint64_t{0}));
    for (const auto& heard : streams.heard) {
      if (b == builds.end()) {
        ++undelivered;
        continue;
      }
      const auto h = std::find_if(heard.begin(), heard.end(), [&](const auto& e) { return e.first >= b->second; });
      if (h == heard.end())
        ++undelivered;
      else
        delivery.push_back(h->second - saved);
    }
  }
  std::printf(
      "board load: %d live streams, %zu builds announced, %zu heats saved: %zu deliveries, %ld never delivered, %ld "
      "streams lost, %ld heartbeats\n",
      clients, builds.size(), saves.atMs.size(), delivery.size(), undelivered, streams.lost, streams.beats);
  std::printf("board load: a saved heat reached the streams in p50 %.1f ms, p99 %.1f ms, max %.1f ms\n",
              Percentile(delivery, 50), Percentile(delivery, 99), Percentile(delivery, 100));
  std::printf("board load: one address opened %d idle connections beside the streams and kept %d\n", kCrowd, crowdKept);
  if (undelivered > 0 || streams.lost > 0 || saves.atMs.empty()) ++failures;
  if (crowdKept > kShare) {
    std::fprintf(stderr, "board_load: one address kept %d connections\n", crowdKept);
    ++failures;
  }
  const double a = Mean(alone), w = Mean(beside);
  std::printf("board load: soak derby %.2f s alone (%zu runs), %.2f s beside the board (%zu runs): %+.1f %%\n", a,
              alone.size(), w, beside.size(), a > 0 ? (w / a - 1) * 100 : 0.0);
  if (totals.failed > 0) std::fprintf(stderr, "board_load: first failure: %s\n", totals.firstFailure.c_str());
  return failures == 0 && totals.failed == 0 && served > 0 ? 0 : 1;
}

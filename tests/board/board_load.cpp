// The live board's load run, bounded in clients and time: the soak derby (25 groups of
// 16 on the script track, test_soak) races again and again in one data directory while
// the built board serves it on loopback to many clients that poll / and /derby.json as
// the page's script does (If-None-Match with the last entity tag). Derbies beside the
// board take turns with derbies alone (the board stopped, the clients waiting; one after
// every third beside it), so a machine that gets busier or quieter meanwhile moves both
// figures alike. Prints the
// requests served, the latency percentiles and the soak's times. Fails only when a
// request fails or the board dies, never on a figure.
//   board_load BOARD TEST_SOAK [--clients=N] [--seconds=S] [--interval-ms=MS]
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
                                " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + (tag.empty() ? "" : "If-None-Match: " + tag + "\r\n") + "\r\n";
    const auto start = Clock::now();
    if (fd < 0) {
      fd = slop::test::ConnectLoopback(port);
      pending.clear();
      ++reconnects;
    }
    slop::test::HttpReply r;
    if (fd < 0 || !slop::test::SendAll(fd, request) || !ReadAnswer(fd, pending, r) || (r.status != 200 && r.status != 304)) {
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
    if (a.rfind("--clients=", 0) == 0) clients = std::atoi(a.c_str() + 10);
    else if (a.rfind("--seconds=", 0) == 0) seconds = std::atoi(a.c_str() + 10);
    else if (a.rfind("--interval-ms=", 0) == 0) intervalMs = std::atoi(a.c_str() + 14);
  }
  clients = std::clamp(clients, 1, 1000);
  seconds = std::clamp(seconds, 1, 120);
  intervalMs = std::clamp(intervalMs, 10, 10000);
  slop::test::TempDir dir;

  std::vector<double> alone, beside;
  alone.push_back(Soak(soak, dir.path()));  // the first run also warms the disk's caches

  Totals totals;
  int failures = 0;
  double loaded = 0;
  {
    BoardProcess b(board, "DERBY", dir.path());
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i)
      threads.emplace_back(Client, b.port(), i, std::chrono::milliseconds(intervalMs), std::ref(totals));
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
      if (beside.size() % 3 != 0) continue;
      b.Pause(true);
      alone.push_back(Soak(soak, dir.path()));
      b.Pause(false);
    }
    gDone = true;
    for (auto& t : threads) t.join();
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
  const double a = Mean(alone), w = Mean(beside);
  std::printf("board load: soak derby %.2f s alone (%zu runs), %.2f s beside the board (%zu runs): %+.1f %%\n", a,
              alone.size(), w, beside.size(), a > 0 ? (w / a - 1) * 100 : 0.0);
  if (totals.failed > 0) std::fprintf(stderr, "board_load: first failure: %s\n", totals.firstFailure.c_str());
  return failures == 0 && totals.failed == 0 && served > 0 ? 0 : 1;
}

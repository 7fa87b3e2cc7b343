// The live board's connections under a crowd, on loopback, each client from an address
// of its own in 127.0.0.0/8 (the client binds it before it connects). The built board
// serves the soak's derby (25 groups of 16 raced to the end).
//
//   board_crowd BOARD streams [--others=N] [--phones=N] [--seconds=S] [--descriptors=N]
//     N live /events streams from N addresses (1000), and a hall of phones behind one
//     address (30, as behind an access point or a NAT): each phone holds a stream and a
//     kept connection on which it fetches / every few seconds, and does what the page
//     script does when its stream breaks (a new one a second later, or after five
//     quiet seconds). Prints for the phones the longest time any went without a message
//     and how often their streams were dropped, and the same for the others.
//     --descriptors starts the board with that descriptor limit (a full table).
//
//   board_crowd BOARD flood [--addresses=N] [--per-address=N] [--pipelined=N] [--seconds=S]
//     N addresses (30) with 32 connections each that send 200 requests for / at once
//     and never read an answer (opened again when the board closes them), while one
//     phone asks for / on a connection of its own every 100 ms. Prints the phone's
//     answer times (connect to the whole answer).
//
// It measures; it fails (exit 1) only when the board dies or no phone was answered.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "soakderby.h"
#include "support/boardkit.h"

namespace {

using Clock = std::chrono::steady_clock;
using slop::test::ConnectLoopback;
using slop::test::SendAll;

std::atomic<bool> gDone{false};

double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

int IntOption(int argc, char** argv, const char* name, int fallback) {
  const std::size_t n = std::strlen(name);
  for (int i = 3; i < argc; ++i)
    if (std::strncmp(argv[i], name, n) == 0 && argv[i][n] == '=') return std::atoi(argv[i] + n + 1);
  return fallback;
}

// The board's resident memory now and at its peak, in KiB, from /proc.
std::pair<long, long> Memory(pid_t pid) {
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
  long rss = 0, peak = 0;
  char line[256];
  while (f && std::fgets(line, sizeof line, f)) {
    std::sscanf(line, "VmRSS: %ld", &rss);
    std::sscanf(line, "VmHWM: %ld", &peak);
  }
  if (f) std::fclose(f);
  return {rss, peak};
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p / 100.0 * static_cast<double>(v.size())))];
}

constexpr char kStreamRequest[] = "GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n";
constexpr char kPageRequest[] = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept-Encoding: gzip\r\n\r\n";

// One client's /events stream as the page script keeps it: a message resets its
// watch; a broken stream is opened again a second later, a quiet one after five.
struct Stream {
  std::uint32_t from = 0;
  int fd = -1;
  Clock::time_point heard{}, retryAt{};
  double longestQuietMs = 0;
  long drops = 0, opened = 0;
  std::string pending;

  void Open(int port) {
    fd = ConnectLoopback(port, from);
    ++opened;
    if (fd >= 0 && !SendAll(fd, kStreamRequest)) Close(false);
    if (fd < 0) retryAt = Clock::now() + std::chrono::seconds(1);
  }
  void Close(bool dropped) {
    if (fd >= 0) ::close(fd);
    fd = -1;
    drops += dropped;
    retryAt = Clock::now() + std::chrono::seconds(1);
  }
  // Reads what came; true when a whole message did.
  bool Read() {
    char buf[4096];
    const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    if (n <= 0) {
      Close(true);
      return false;
    }
    pending.append(buf, static_cast<std::size_t>(n));
    bool whole = false;
    for (std::size_t end; (end = pending.find("\n\n")) != std::string::npos; pending.erase(0, end + 2)) whole = true;
    return whole;
  }
  void Heard() {
    longestQuietMs = std::max(longestQuietMs, MsSince(heard));
    heard = Clock::now();
  }
  void Tick(int port) {
    const auto now = Clock::now();
    if (fd < 0 && now >= retryAt) Open(port);
    if (fd >= 0 && now - heard > std::chrono::seconds(5)) Close(true);
  }
};

// A phone's kept connection for its page: / every few seconds, a new connection when
// the board has closed the old one.
struct PageFetcher {
  std::uint32_t from = 0;
  int fd = -1;
  Clock::time_point next{};
  std::string pending;
  long fetched = 0, failed = 0;

  void Tick(int port, std::mt19937& rng) {
    if (Clock::now() < next) return;
    next = Clock::now() + std::chrono::milliseconds(2000 + rng() % 3000);
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (fd < 0) fd = ConnectLoopback(port, from);
      pending.clear();
      slop::test::HttpReply r;
      if (fd >= 0 && SendAll(fd, kPageRequest) && ReadAnswer(r) && r.status == 200) {
        ++fetched;
        return;
      }
      if (fd >= 0) ::close(fd);
      fd = -1;  // a kept connection closed by the board: once more on a new one
    }
    ++failed;
  }
  bool ReadAnswer(slop::test::HttpReply& out) {
    for (;;) {
      const auto end = pending.find("\r\n\r\n");
      if (end != std::string::npos) {
        out = slop::test::ParseReply(pending.substr(0, end + 4));
        const std::size_t length = std::stoul("0" + out.Header("content-length"));
        if (pending.size() >= end + 4 + length) return true;
      }
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 2000) <= 0) return false;
      char buf[65536];
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return false;
      pending.append(buf, static_cast<std::size_t>(n));
    }
  }
};

// Follows every stream in `streams` on one thread until the end.
void Follow(int port, std::vector<Stream>& streams) {
  for (auto& s : streams) {
    s.heard = Clock::now();
    s.Open(port);
  }
  std::vector<pollfd> polls;
  std::vector<std::size_t> which;
  while (!gDone) {
    polls.clear();
    which.clear();
    for (std::size_t i = 0; i < streams.size(); ++i)
      if (streams[i].fd >= 0) {
        polls.push_back({streams[i].fd, POLLIN, 0});
        which.push_back(i);
      }
    if (::poll(polls.data(), polls.size(), 20) > 0)
      for (std::size_t k = 0; k < polls.size(); ++k)
        if (polls[k].revents && streams[which[k]].Read()) streams[which[k]].Heard();
    for (auto& s : streams) s.Tick(port);
  }
  for (auto& s : streams) {
    s.Heard();  // the quiet time up to the end counts too
    s.Close(false);
  }
}

// Prints what the streams went through; the streams dropped.
long Report(const char* who, const std::vector<Stream>& streams) {
  double quiet = 0;
  long drops = 0, opened = 0;
  for (const auto& s : streams) {
    quiet = std::max(quiet, s.longestQuietMs);
    drops += s.drops;
    opened += s.opened;
  }
  std::printf("board crowd: %zu %s: longest without a message %.0f ms, %ld streams dropped, %ld opened\n",
              streams.size(), who, quiet, drops, opened);
  return drops;
}

int Streams(const std::string& board, const std::string& dir, int argc, char** argv) {
  const int others = IntOption(argc, argv, "--others", 1000);
  const int phones = IntOption(argc, argv, "--phones", 30);
  const int seconds = IntOption(argc, argv, "--seconds", 60);
  const int descriptors = IntOption(argc, argv, "--descriptors", 0);
  slop::test::BoardProcess b(board, "DERBY", dir, descriptors);
  std::vector<Stream> crowd(static_cast<std::size_t>(others)), hall(static_cast<std::size_t>(phones));
  std::vector<PageFetcher> pages(hall.size());
  for (std::size_t i = 0; i < crowd.size(); ++i) crowd[i].from = (2u << 16) + 2u + static_cast<std::uint32_t>(i);
  for (std::size_t i = 0; i < hall.size(); ++i) hall[i].from = pages[i].from = 3u << 16;
  std::thread others_([&] { Follow(b.port(), crowd); });
  // The hall comes in once the others hold their streams.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  std::thread hall_([&] { Follow(b.port(), hall); });
  std::thread pages_([&] {
    std::mt19937 rng(7);
    while (!gDone) {
      for (auto& p : pages) p.Tick(b.port(), rng);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const auto [rss, peak] = Memory(b.pid());
  gDone = true;
  others_.join();
  hall_.join();
  pages_.join();
  std::printf("board crowd: %d streams from %d addresses and %d phones behind one address for %d s%s\n", others, others,
              phones, seconds, descriptors ? (" (descriptor limit " + std::to_string(descriptors) + ")").c_str() : "");
  std::printf("board crowd: the board's memory at the end %ld KiB (peak %ld KiB)\n", rss, peak);
  const long dropped = Report("phones", hall) + Report("others", crowd);
  long fetched = 0, failed = 0;
  for (const auto& p : pages) {
    fetched += p.fetched;
    failed += p.failed;
    if (p.fd >= 0) ::close(p.fd);
  }
  std::printf("board crowd: the phones fetched / %ld times, %ld failed\n", fetched, failed);
  const bool alive = b.Running();
  std::fprintf(stderr, "%s", alive ? "" : "board crowd: the board died\n");
  // With room in the table for everyone, a dropped stream is a fault, not a figure.
  if (descriptors == 0 && dropped > 0) std::fprintf(stderr, "board crowd: streams were dropped\n");
  return alive && fetched > 0 && (descriptors > 0 || dropped == 0) ? 0 : 1;
}

int Flood(const std::string& board, const std::string& dir, int argc, char** argv) {
  const int addresses = IntOption(argc, argv, "--addresses", 30);
  const int perAddress = IntOption(argc, argv, "--per-address", 32);
  const int pipelined = IntOption(argc, argv, "--pipelined", 200);
  const int seconds = IntOption(argc, argv, "--seconds", 20);
  slop::test::BoardProcess b(board, "DERBY", dir);
  std::string burst;
  for (int i = 0; i < pipelined; ++i) burst += kPageRequest;
  std::atomic<long> floods{0};
  std::thread flood([&] {
    std::vector<int> fds(static_cast<std::size_t>(addresses * perAddress), -1);
    while (!gDone) {
      for (std::size_t i = 0; i < fds.size() && !gDone; ++i) {
        if (fds[i] >= 0) {
          // Closed by the board? Look without reading what it sent.
          pollfd p{fds[i], POLLRDHUP, 0};
          if (::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLRDHUP | POLLHUP | POLLERR))) continue;
          ::close(fds[i]);
        }
        fds[i] = ConnectLoopback(b.port(), (4u << 16) + 2u + static_cast<std::uint32_t>(i) / perAddress);
        if (fds[i] >= 0) {
          SendAll(fds[i], burst);
          ++floods;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (int fd : fds)
      if (fd >= 0) ::close(fd);
  });
  std::vector<double> answered;
  double worstAt = 0;
  long failed = 0;
  // The flood's first connections are made before the phone starts measuring.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const auto begin = Clock::now(), end = begin + std::chrono::seconds(seconds);
  while (Clock::now() < end) {
    const auto start = Clock::now();
    const auto r = slop::test::HttpGet(b.port(), "/", "Accept-Encoding: gzip\r\n");
    if (r.status == 200) {
      answered.push_back(MsSince(start));
      if (answered.back() >= Percentile(answered, 100)) worstAt = MsSince(begin) / 1000;
    } else
      ++failed;
    std::this_thread::sleep_until(start + std::chrono::milliseconds(100));
  }
  const auto [rss, peak] = Memory(b.pid());
  gDone = true;
  flood.join();
  std::printf(
      "board crowd: %d addresses with %d connections each pipelining %d requests for / and reading nothing, %d s: "
      "%ld flood connections made\n",
      addresses, perAddress, pipelined, seconds, floods.load());
  std::printf(
      "board crowd: a phone's GET /: %zu answered, %ld failed, p50 %.1f ms, p99 %.1f ms, max %.1f ms (%.1f s in)\n",
      answered.size(), failed, Percentile(answered, 50), Percentile(answered, 99), Percentile(answered, 100), worstAt);
  std::printf("board crowd: the board's memory at the end %ld KiB (peak %ld KiB)\n", rss, peak);
  const bool alive = b.Running();
  std::fprintf(stderr, "%s", alive ? "" : "board crowd: the board died\n");
  return alive && !answered.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || (std::strcmp(argv[2], "streams") != 0 && std::strcmp(argv[2], "flood") != 0)) {
    std::fprintf(stderr, "usage: board_crowd BOARD streams|flood [options]\n");
    return 2;
  }
  char* path = ::realpath(argv[1], nullptr);
  if (!path) {
    std::fprintf(stderr, "board_crowd: no program at %s\n", argv[1]);
    return 2;
  }
  const std::string board = path;
  std::free(path);
  // Every client is a descriptor of this process too.
  rlimit r{};
  if (::getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
    r.rlim_cur = r.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &r);
  }
  char base[] = "/tmp/board-crowd-XXXXXX";
  if (!::mkdtemp(base)) return 1;
  const std::string dir = base;
  if (slop::bench::WriteSoakDerby(dir + "/DERBY") < 0) {
    std::fprintf(stderr, "board_crowd: could not write the derby in %s\n", dir.c_str());
    return 1;
  }
  const int rc = std::strcmp(argv[2], "streams") == 0 ? Streams(board, dir, argc, argv) : Flood(board, dir, argc, argv);
  std::system(("rm -rf '" + dir + "'").c_str());
  return rc;
}

// What one rebuild of the live board costs: reading the data directory (BuildView),
// drawing every document (RenderPages: the phone page, the JSON, the CSV, /show and a
// bracket page per group) and compressing them (FinishPages), for a derby of the soak's
// size: 25 groups of 16 entrants raced to the end, saved as the race saves its heat
// records. Prints each step's median, p90 and worst time over the runs.
//   board_rebuild [--runs N] [--dir DATADIR]
// With --dir it measures that data directory (the soak's, say), writing the derby there
// first when it does not exist yet and keeping it (for a profiler's runs).
#include <sys/stat.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/live.h"
#include "board/pages.h"
#include "soakderby.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Option(int argc, char** argv, const std::string& name, const std::string& fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (name == argv[i]) return argv[i + 1];
  return fallback;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The processor time this thread has used, in ms: steadier than the wall clock on a
// machine that others share.
double CpuMs() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void Print(const char* what, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  const auto at = [&](double q) {
    return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * static_cast<double>(ms.size())))];
  };
  std::printf("%-28s median %7.2f ms  p90 %7.2f ms  max %7.2f ms\n", what, at(0.5), at(0.9), ms.back());
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = std::max(1, std::atoi(Option(argc, argv, "--runs", "20").c_str()));
  std::string dir = Option(argc, argv, "--dir", "");
  std::string made;
  struct stat st {};
  if (dir.empty() || ::stat(dir.c_str(), &st) != 0) {
    if (dir.empty()) {
      char base[] = "/tmp/board-rebuild-XXXXXX";
      if (!::mkdtemp(base)) return 1;
      made = base;
      dir = made + "/DERBY";
    }
    const int saved = slop::bench::WriteSoakDerby(dir);
    if (saved < 0) {
      std::fprintf(stderr, "could not write the derby in %s\n", dir.c_str());
      return 1;
    }
  }
  const std::vector<std::string> addresses = {"http://192.168.1.20:8080/"};
  std::vector<double> view, render, gzip, total, cpu;
  std::size_t bytes = 0, packed = 0, documents = 0, records = 0;
  for (int i = 0; i < runs; ++i) {
    const double c0 = CpuMs();
    const auto t0 = Clock::now();
    const slop::board::DerbyView v = slop::board::BuildView(dir);
    const auto t1 = Clock::now();
    slop::board::Pages pages = slop::board::RenderPages(v, addresses);
    const auto t2 = Clock::now();
    slop::board::FinishPages(pages);
    const auto t3 = Clock::now();
    view.push_back(Ms(t1 - t0));
    render.push_back(Ms(t2 - t1));
    gzip.push_back(Ms(t3 - t2));
    total.push_back(Ms(t3 - t0));
    cpu.push_back(CpuMs() - c0);
    records = v.records.size();
    bytes = packed = 0;
    documents = 3 + pages.more.size();
    for (const auto* doc : {&pages.html, &pages.json, &pages.csv}) {
      bytes += doc->body.size();
      packed += doc->gzip.size();
    }
    for (const auto& [path, doc] : pages.more) {
      bytes += doc.body.size();
      packed += doc.gzip.size();
    }
  }
  std::printf("board rebuild: %zu records, %zu documents, %zu KB drawn, %zu KB compressed, %d runs\n", records,
              documents, bytes / 1024, packed / 1024, runs);
  Print("read (BuildView)", view);
  Print("draw (RenderPages)", render);
  Print("compress (FinishPages)", gzip);
  Print("one rebuild", total);
  Print("one rebuild, processor time", cpu);
  if (!made.empty()) std::system(("rm -rf '" + made + "'").c_str());
  return 0;
}

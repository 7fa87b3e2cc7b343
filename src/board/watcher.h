#pragma once
// Keeps the board's pages current: a thread of its own watches the data directory
// (inotify, with a once-a-second look at the directory as a fallback), gathers a burst
// of changes into one rebuild, and publishes the new pages for the server to hand out.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/pages.h"
#include "platform/dirwatch.h"

namespace slop::board {

class PageStore {
 public:
  std::shared_ptr<const Pages> Get() const {
    std::lock_guard<std::mutex> lock(m_);
    return pages_;
  }
  void Set(std::shared_ptr<const Pages> p) {
    std::lock_guard<std::mutex> lock(m_);
    pages_ = std::move(p);
  }

 private:
  mutable std::mutex m_;
  std::shared_ptr<const Pages> pages_;
};

class Watcher {
 public:
  Watcher(std::string dataDir, PageStore& store);
  ~Watcher();
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  // Where the board can be reached, for the pages that show it; before Start.
  void SetAddresses(std::vector<std::string> urls) { addresses_ = std::move(urls); }
  // Builds the pages once, then follows the directory until Stop.
  void Start();
  void Stop();
  std::uint64_t Rebuilds() const { return rebuilds_.load(); }

 private:
  void Run();
  void Rebuild();
  bool Watch();  // (re)adds the inotify watch; false while the directory is missing
  std::string Signature() const;

  const std::string dir_;
  PageStore& store_;
  std::vector<std::string> addresses_;
  DirectoryWatch watch_;
  std::string signature_;
  bool incomplete_ = false;
  std::chrono::steady_clock::time_point lastBuild_{};
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> rebuilds_{0};
  std::thread thread_;
};

}  // namespace slop::board

#pragma once
// Keeps the board's pages current: a thread of its own watches the data directory
// (inotify, with a once-a-second look at the directory as a fallback), gathers a burst
// of changes into one rebuild, and publishes the new pages (with /live.js, every
// document compressed once) for the server to hand out and announce.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/pages.h"
#include "platform/files/dirwatch.h"

namespace slop::board {

// The pages now published, handed from the watcher's thread to the server's.
class PageStore {
 public:
  using Clock = std::chrono::steady_clock;
  struct Published {
    std::shared_ptr<const Pages> pages;
    std::uint64_t version = 0;   // counts the builds published
    Clock::time_point readAt{};  // when the build began reading the data directory
  };

  std::shared_ptr<const Pages> Get() const {
    std::lock_guard<std::mutex> lock(m_);
    return now_.pages;
  }
  Published Current() const {
    std::lock_guard<std::mutex> lock(m_);
    return now_;
  }
  // Publishes a build and tells the listener (on this thread, after the swap).
  void Set(std::shared_ptr<const Pages> p, Clock::time_point readAt = Clock::now()) {
    std::function<void()> tell;
    {
      std::lock_guard<std::mutex> lock(m_);
      now_.pages = std::move(p);
      ++now_.version;
      now_.readAt = readAt;
      tell = listener_;
    }
    if (tell) tell();
  }
  // One listener, called after every Set; an empty function removes it.
  void OnPublish(std::function<void()> listener) {
    std::lock_guard<std::mutex> lock(m_);
    listener_ = std::move(listener);
  }

 private:
  mutable std::mutex m_;
  Published now_;
  std::function<void()> listener_;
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
  std::chrono::steady_clock::time_point lastBuild_{};  // when the last build ended
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> rebuilds_{0};
  std::thread thread_;
};

}  // namespace slop::board

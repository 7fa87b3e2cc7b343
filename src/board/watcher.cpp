#include "board/watcher.h"

#include <algorithm>
#include <chrono>

#include "board/live.h"
#include "model/derbydata.h"
#include "model/namelist.h"
#include "platform/files/dirwatch.h"

namespace slop::board {

namespace {

// A change waits this long for the rest of its burst (a record and the name list
// saved together, a rename's several steps), so that one rebuild covers them.
constexpr int kGatherMs = 20;
// And a rebuild starts at least this long after the last one ended, so a derby that
// writes without pause costs the board a few rebuilds a second, not one per record,
// while a saved heat still reaches an open page well within half a second.
constexpr auto kRest = std::chrono::milliseconds(50);
constexpr int kFallbackMs = 1000;

}  // namespace

Watcher::Watcher(std::string dataDir, PageStore& store) : dir_(std::move(dataDir)), store_(store) {}

Watcher::~Watcher() { Stop(); }

std::string Watcher::Signature() const {
  DerbyData d;
  d.DataDir = dir_;
  return FileSignature(dir_) + "|" + FileSignature(NameListPath(d));
}

bool Watcher::Watch() { return watch_.Watch(dir_); }

void Watcher::Rebuild() {
  const auto readAt = std::chrono::steady_clock::now();
  signature_ = Signature();
  const DerbyView view = BuildView(dir_);
  incomplete_ = view.incomplete;
  auto pages = std::make_shared<Pages>(RenderPages(view, addresses_));
  FinishPages(*pages);
  store_.Set(std::move(pages), readAt);
  ++rebuilds_;
  lastBuild_ = std::chrono::steady_clock::now();
}

void Watcher::Start() {
  watch_.Open();
  Watch();
  Rebuild();
  thread_ = std::thread([this] { Run(); });
}

void Watcher::Stop() {
  if (!thread_.joinable()) return;
  stop_ = true;
  watch_.Wake();
  thread_.join();
  watch_.Close();
}

void Watcher::Run() {
  while (!stop_) {
    const DirectoryWatch::Heard heard = watch_.Wait(kFallbackMs);
    if (stop_) return;
    if (heard == DirectoryWatch::Heard::Change) {
      // The rest of the burst: whatever arrives while we wait is part of this rebuild.
      const auto since = std::chrono::steady_clock::now() - lastBuild_;
      const auto wait =
          std::max<std::chrono::steady_clock::duration>(std::chrono::milliseconds(kGatherMs), kRest - since);
      watch_.Pause(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count()));
      if (stop_) return;
      watch_.Drain();
      // A directory replaced or removed drops its watch; take it up again.
      if (!watch_.Watching() || FileSignature(dir_) != signature_.substr(0, signature_.find('|'))) Watch();
      Rebuild();
      continue;
    }
    // Nothing heard: a cheap look catches what inotify cannot (a missing directory that
    // appears, a lost watch, a system without inotify); a build that could not read
    // every record is made again.
    if (incomplete_ || Signature() != signature_) {
      Watch();
      Rebuild();
    }
  }
}

}  // namespace slop::board

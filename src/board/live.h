#pragma once
// What keeps an open page live: the page script served at /live.js, the messages of the
// /events stream it listens to, and the compressed copies of the documents that the
// watcher makes once per rebuild.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "board/pages.h"

namespace slop::board {

inline constexpr char kLiveScriptPath[] = "/live.js";
inline constexpr char kEventsPath[] = "/events";

// The script every page loads: it listens on /events, fetches its own page again on a
// change and puts the new board in place, and says when updates have stopped.
const std::string& LiveScript();

// The /events messages (Server-Sent Events). `version` counts the published builds;
// `readAt` is when that build began reading the data directory.
std::string ChangeEvent(std::uint64_t version, std::chrono::steady_clock::time_point readAt);
std::string BeatEvent(std::uint64_t version);
// How soon a browser tries again after the stream breaks.
inline constexpr int kRetryMs = 1000;

// The gzip form of `body` (zlib, one pass), or "" when it would not be smaller.
std::string Gzip(std::string_view body);

// Adds /live.js to freshly rendered pages and compresses every document once.
void FinishPages(Pages& pages);

}  // namespace slop::board

// The page script and the compressed documents.
#include "board/live.h"

#include <zlib.h>

namespace slop::board {

namespace {

// Listens on /events; on "change" fetches this page again and swaps #board's content
// (when it differs, keeping unfolded lists open) and the title. A heartbeat comes every
// second: five seconds without one (the board stopped, the network gone) writes "Not
// updated since HH:MM:SS, reconnecting" into #live and starts a new stream; the first
// message after that clears it and fetches the page, so whatever changed meanwhile is
// shown.
const char kScript[] = R"JS((function () {
  'use strict';
  if (!window.EventSource || !window.fetch || !window.DOMParser) return;
  var STALE_MS = 5000;
  var source = null, stale = false, lastUpdate = new Date(), watchdog = null;
  var fetching = false, again = false;
  var first = document.getElementById('board'), shown = first ? first.innerHTML : null;
  function two(n) { return (n < 10 ? '0' : '') + n; }
  function clock(d) { return two(d.getHours()) + ':' + two(d.getMinutes()) + ':' + two(d.getSeconds()); }
  function say(text) { var p = document.getElementById('live'); if (p) p.textContent = text; }
  function refresh() {
    if (fetching) { again = true; return; }
    fetching = true;
    fetch(location.pathname + location.search, { cache: 'no-cache', credentials: 'same-origin' })
      .then(function (r) { if (!r.ok) throw new Error('status ' + r.status); return r.text(); })
      .then(function (text) {
        var doc = new DOMParser().parseFromString(text, 'text/html');
        var fresh = doc.getElementById('board'), board = document.getElementById('board');
        // The same board again is left in place: redrawing it would start the
        // projector's turn of standings over. It is compared with the board as served,
        // since a list the reader unfolded changes the page's own.
        if (fresh && board && fresh.innerHTML !== shown) {
          shown = fresh.innerHTML;
          // A list the reader unfolded stays open across the swap.
          var open = [].map.call(board.querySelectorAll('details'), function (d) { return d.open; });
          board.innerHTML = shown;
          [].forEach.call(board.querySelectorAll('details'), function (d, i) { if (open[i]) d.open = true; });
        }
        if (doc.title) document.title = doc.title;
        lastUpdate = new Date();
      })
      .catch(function () {})
      .then(function () { fetching = false; if (again) { again = false; refresh(); } });
  }
  function heard() {
    lastUpdate = new Date();
    if (stale) { stale = false; say(''); refresh(); }
    clearTimeout(watchdog);
    watchdog = setTimeout(lost, STALE_MS);
  }
  function lost() {
    stale = true;
    say('Not updated since ' + clock(lastUpdate) + ', reconnecting');
    connect();
    watchdog = setTimeout(lost, STALE_MS);
  }
  function connect() {
    if (source) source.close();
    source = new EventSource('/events');
    source.addEventListener('change', function () { heard(); refresh(); });
    source.addEventListener('beat', heard);
    source.onerror = function () {
      // A refused stream is not retried by the browser: start a new one soon.
      if (source.readyState === EventSource.CLOSED) setTimeout(function () { if (stale) connect(); }, 1000);
    };
  }
  // A page left for another (kept by the browser for its back button) gives its stream
  // up: a browser holds only a few connections to one server, and streams kept by
  // pages out of sight would leave none for the page in view.
  window.addEventListener('pagehide', function () {
    clearTimeout(watchdog);
    if (source) source.close();
    source = null;
  });
  window.addEventListener('pageshow', function (e) {
    if (!e.persisted) return;
    connect();
    refresh();
    watchdog = setTimeout(lost, STALE_MS);
  });
  connect();
  watchdog = setTimeout(lost, STALE_MS);
})();
)JS";

void Compress(Document& doc) {
  if (doc.gzip.empty()) doc.gzip = Gzip(doc.body);
}

}  // namespace

const std::string& LiveScript() {
  static const std::string script = kScript;
  return script;
}

std::string ChangeEvent(std::uint64_t version, std::chrono::steady_clock::time_point readAt) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(readAt.time_since_epoch()).count();
  const std::string v = std::to_string(version);
  return "event: change\nid: " + v + "\ndata: {\"version\":" + v + ",\"read\":" + std::to_string(ms) + "}\n\n";
}

std::string BeatEvent(std::uint64_t version) {
  const std::string v = std::to_string(version);
  return "event: beat\nid: " + v + "\ndata: {\"version\":" + v + "}\n\n";
}

std::string Gzip(std::string_view body) {
  z_stream z{};
  // Level 3: most of the gain at a fraction of the time, as it is made on every build.
  // 15 window bits plus 16: a gzip header and trailer around the deflate stream.
  if (deflateInit2(&z, 3, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::string out(deflateBound(&z, static_cast<uLong>(body.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  z.avail_in = static_cast<uInt>(body.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END || out.size() >= body.size()) return {};
  return out;
}

void FinishPages(Pages& pages) {
  Document script;
  script.body = LiveScript();
  script.etag = Etag(script.body);
  script.type = "text/javascript; charset=utf-8";
  pages.more[kLiveScriptPath] = std::move(script);
  Compress(pages.html);
  Compress(pages.json);
  Compress(pages.csv);
  for (auto& [path, doc] : pages.more) Compress(doc);
}

}  // namespace slop::board

// Pages left open on the built board in a real browser (Debian's Chromium through the
// probe), as a hall keeps them: the phone page, a bracket page per group and the
// projector view. Each heat record renamed into place is on every page within half a
// second (measured from the rename to the moment the page's DOM shows the heat); with
// the board stopped every page says "Not updated since HH:MM:SS, reconnecting" within 5
// seconds, and once the board is started again on its port each page clears that by
// itself and shows what was saved meanwhile; at the end of the derby the projector's
// standings take turns after a live swap as after a load.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "browserderby.h"
#include "support/boardkit.h"

namespace slop {
namespace {

using test::Value;

double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

struct OpenPage {
  std::string name, path;
  int width, height;
};
const std::vector<OpenPage> kPages = {{"phone", "/", 390, 844},
                                      {"cubs", "/group/CUBS", 390, 844},
                                      {"wolf", "/group/WOLF", 390, 844},
                                      {"show", "/show", 1920, 1080}};

class LiveBoard : public test::BoardInABrowser {
 protected:
  // Has the page note (in the browser's clock, which is this machine's) the first moment
  // `expr` holds, looking at every change of its DOM.
  void Watch(const std::string& page, const std::string& expr) {
    const auto v =
        Eval(page,
             "(() => { window.seenAt = null; const ok = () => { try { return !!(" + expr +
                 "); } catch (e) { return false; } };"
                 " if (ok()) { window.seenAt = performance.timeOrigin + performance.now(); return true; }"
                 " const o = new MutationObserver(() => { if (ok()) { window.seenAt = performance.timeOrigin +"
                 " performance.now(); o.disconnect(); } });"
                 " o.observe(document, {subtree: true, childList: true, characterData: true}); return false; })()");
    ASSERT_EQ(v, false) << page << " already shows " << expr;
  }
  // The moment (ms since the epoch) the watched expression came to hold, or -1 when it
  // did not within `timeoutMs`.
  double Seen(const std::string& page, int timeoutMs) {
    if (WaitFor(page, "window.seenAt !== null", timeoutMs) < 0) return -1;
    return Eval(page, "window.seenAt").get<double>();
  }
  // The heat the race takes after `h`, the next heat `h` itself.
  std::string NextUpAfter(const Heat& h) const {
    BracketModel after = model;
    after.Decide(h.slot);
    while (after.Next() && after.SettleNextBye()) {
    }
    if (!after.Next()) return "";
    return (after.Next()->group == 1 ? "CUBS" : "WOLF") + std::string(" heat ") + std::to_string(after.Next()->heat);
  }
  // What each page shows once heat `h` is saved: its result; on the projector, where
  // nothing races, the heat next up after it.
  std::string Shows(const OpenPage& p, const Heat& h, const std::string& group) const {
    const std::string time = test::JsonQuote(Trimmed(h.record.line[4]) + " s");
    if (p.path == "/")
      return "[...document.querySelectorAll('.last')].some(e => e.textContent.startsWith(" +
             test::JsonQuote("Last result: " + group + " heat " + std::to_string(h.ref.heat) + " ") + "))";
    if (p.path == "/show")
      return "(document.querySelector('.col .heat')||{}).textContent === " + test::JsonQuote(NextUpAfter(h));
    return "[...document.querySelectorAll('li.h')].some(li => li.querySelector('.no').textContent === " +
           test::JsonQuote("Heat " + std::to_string(h.ref.heat)) + " && li.textContent.includes(" + time + "))";
  }
  static std::string Trimmed(const std::string& s) {
    const auto a = s.find_first_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a, s.find_last_not_of(' ') - a + 1);
  }
  // The pages that show heat `h`: the phone page, the projector and its group's bracket.
  std::vector<const OpenPage*> PagesOf(const Heat& h) const {
    std::vector<const OpenPage*> out;
    for (const OpenPage& p : kPages)
      if (p.path == "/" || p.path == "/show" || p.path == "/group/" + GroupOf(h)) out.push_back(&p);
    return out;
  }
  std::string GroupOf(const Heat& h) const { return h.ref.group == 1 ? "CUBS" : "WOLF"; }
  // Writes the next heat's record beside the data directory (flushed, as the race
  // flushes it) and renames it into place; the moment of the rename.
  double SaveByRename(Heat& h) {
    EXPECT_TRUE(NextHeat(h));
    const std::string tmp = dir / "record.tmp";
    const std::string text = FormatHeatRecord(h.record);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::fsync(fd);
    ::close(fd);
    const double at = NowMs();
    EXPECT_EQ(::rename(tmp.c_str(), HeatRecordPath(d, h.ref.group, h.ref.heat).c_str()), 0);
    Decide(h);
    return at;
  }
  // Saves the next heat with every page watching for it; how long each page took.
  std::map<std::string, double> SaveAndTime() {
    Heat h;
    if (!NextHeat(h)) return {};
    for (const OpenPage* p : PagesOf(h)) Watch(p->name, Shows(*p, h, GroupOf(h)));
    // NextHeat only looked ahead: SaveByRename takes the same heat again.
    const double renamed = SaveByRename(h);
    std::map<std::string, double> took;
    for (const OpenPage* p : PagesOf(h)) {
      const double at = Seen(p->name, 3000);
      took[p->name] = at < 0 ? -1 : at - renamed;
    }
    return took;
  }
};

TEST_F(LiveBoard, EveryOpenPageShowsEachSavedHeatAndSaysWhenTheBoardStops) {
  Race(12);  // mid-derby: both groups racing
  std::string why;
  // The browser first: it then holds none of the board's descriptors.
  ASSERT_TRUE(browser.Start(why)) << why;
  auto board = std::make_unique<test::BoardProcess>(SLOPSTER_BOARD_BINARY, "DERBY", dir.path());
  const int port = board->port();
  for (const OpenPage& p : kPages) ASSERT_TRUE(Open(p.name, board->Url(p.path), p.width, p.height));
  // Each page's script opens its stream as it loads; give the streams a moment.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  std::vector<double> all;
  for (int n = 0; n < 6; ++n) {
    const auto took = SaveAndTime();
    ASSERT_FALSE(took.empty()) << "the derby ended early";
    for (const auto& [page, ms] : took) {
      EXPECT_GE(ms, 0) << page << " never showed saved heat " << n;
      EXPECT_LT(ms, 500) << page << ", saved heat " << n;
      std::printf("live board: saved heat %d on %s after %.0f ms\n", n, page.c_str(), ms);
      all.push_back(ms);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  std::sort(all.begin(), all.end());
  std::printf("live board: %zu deliveries, median %.0f ms, max %.0f ms\n", all.size(), all[all.size() / 2], all.back());
  for (const OpenPage& p : kPages) EXPECT_EQ(Eval(p.name, "document.getElementById('live').textContent"), "") << p.name;

  // The board stops: within 5 seconds every page says since when it has heard nothing.
  const std::string stale =
      "/^Not updated since \\d\\d:\\d\\d:\\d\\d, reconnecting$/.test(document.getElementById('live').textContent)";
  for (const OpenPage& p : kPages) Watch(p.name, stale);
  const double stopped = NowMs();
  EXPECT_EQ(board->Stop(), 0);
  const std::time_t stopClock = std::time(nullptr);
  for (const OpenPage& p : kPages) {
    const double at = Seen(p.name, 8000);
    ASSERT_GE(at, 0) << p.name << " never said its updates stopped";
    // Five seconds from the last heartbeat it heard, which came before the stop; a busy
    // machine's timers may run a little late.
    EXPECT_LE(at - stopped, 5200) << p.name;
    std::printf("live board: %s says it is not updated %.0f ms after the stop\n", p.name.c_str(), at - stopped);
    // The time it names is the last it heard from the board: just before the stop.
    const std::string said = Eval(p.name, "document.getElementById('live').textContent");
    std::tm tm{};
    ASSERT_NE(strptime(said.c_str() + std::string("Not updated since ").size(), "%H:%M:%S", &tm), nullptr) << said;
    std::tm local{};
    localtime_r(&stopClock, &local);
    const int diff =
        (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) - (tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec);
    EXPECT_TRUE(diff >= 0 && diff <= 3) << said << " for a stop at " << std::asctime(&local);
  }

  // A heat is saved while it is down; it starts again on its port: every page clears
  // its notice and shows that heat without a reload.
  Heat h;
  ASSERT_TRUE(NextHeat(h));
  for (const OpenPage* p : PagesOf(h))
    Watch(p->name, Shows(*p, h, GroupOf(h)) + " && document.getElementById('live').textContent === ''");
  SaveByRename(h);
  board = std::make_unique<test::BoardProcess>(SLOPSTER_BOARD_BINARY, "DERBY", dir.path(), 0, port);
  const double restarted = NowMs();
  for (const OpenPage* p : PagesOf(h)) {
    const double at = Seen(p->name, 10000);
    ASSERT_GE(at, 0) << p->name << " did not come back by itself";
    std::printf("live board: %s back %.0f ms after the restart\n", p->name.c_str(), at - restarted);
  }
  for (const OpenPage& p : kPages)
    EXPECT_GE(WaitFor(p.name, "document.getElementById('live').textContent === ''", 3000), 0) << p.name;
  // And live again.
  for (const auto& [page, ms] : SaveAndTime()) {
    EXPECT_GE(ms, 0) << page;
    EXPECT_LT(ms, 500) << page;
  }

  // The derby ends with the projector view open: its standings, after the live swap as
  // after a load, every group on the screen.
  Race(200);
  ASSERT_FALSE(model.Next().has_value());
  ASSERT_GE(WaitFor("show",
                    "document.querySelectorAll('.turnbox .standing:not(.fairshow)').length === 2 && "
                    "!document.querySelector('.col').textContent.includes('Next up')",
                    5000),
            0);
  EXPECT_EQ(Eval("show", "document.documentElement.scrollHeight <= innerHeight"), true);
}

}  // namespace
}  // namespace slop

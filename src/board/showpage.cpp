// The projector view: one screen of 1920 by 1080 read from the back of a hall, nothing
// to scroll or touch. Sizes are in viewport units, so another projector gets the same
// picture. While nothing races the groups' standings take turns, by a CSS animation
// (it runs without JavaScript and starts again when the page is redrawn).
#include "board/pagekit.h"
#include "board/pages.h"
#include "board/qrcode.h"

#include <algorithm>
#include <array>

namespace slop::board {

namespace {

const char kStyle[] = R"(
:root{color-scheme:dark}
*{box-sizing:border-box}
html,body{margin:0;height:100%}
body{background:#050a18;color:#fff;font-family:system-ui,sans-serif;font-size:2.8vh;overflow-wrap:anywhere}
header{position:fixed;left:2vw;bottom:1vh;z-index:2}
#live{margin:0;color:#f96;font-weight:bold;font-size:3vh}
main{display:grid;grid-template-columns:1fr 28vw;grid-template-rows:auto 1fr;gap:2vh 2vw;height:100vh;padding:3vh 2.5vw;overflow:hidden}
.kicker{font-size:4.6vh;color:#fc3;font-weight:bold;margin:0}
.state{color:#7d7}
.nowbox{grid-column:1;background:#0d1733;border:0.5vh solid #fc3;border-radius:1vh;padding:2vh 2vw}
.name{font-size:8vh;font-weight:800;line-height:1.1;margin:0.4vh 0}
.lane{font-size:4vh;font-weight:bold;display:inline-block;min-width:8vw}
.blue{color:#6af}.gold{color:#fc3}
.vs{font-size:4vh;color:#889;margin:0}
.lastbox{grid-column:1;padding:0 2vw;overflow:hidden}
.lastbox h2,aside h2{font-size:3.4vh;color:#abd;margin:0 0 0.6vh;font-weight:normal}
.winner{font-size:9vh;font-weight:800;color:#7d7;line-height:1.1;margin:0}
.figures{font-size:6vh;font-weight:bold;margin:0}
aside{grid-column:2;grid-row:1 / span 2;display:flex;flex-direction:column;gap:2.5vh;overflow:hidden}
.qr{background:#fff;border-radius:1vh;padding:1vh;width:24vh;height:24vh}
.qr svg{display:block;width:100%;height:100%}
.addr{font-size:2.6vh;color:#abd;margin:0}
ol{margin:0;padding-left:1.4em}
li{margin:0.3vh 0}
.heat{color:#fc3;font-weight:bold}
.places{list-style:none;margin:0;padding:0}
.places li{color:#fc3;margin:0 0 1vh}
.full{grid-column:1;grid-row:1 / span 2;position:relative}
.cycle>section{position:absolute;inset:0}
.standing h1{font-size:7vh;margin:0;color:#fc3}
.standing .meta{font-size:3.4vh;color:#abd;margin:0.5vh 0 1.5vh}
.standing ol{list-style:none;padding:0;display:grid;grid-template-rows:repeat(8,auto);grid-auto-columns:1fr;grid-auto-flow:column;gap:0.4vh 3vw;font-size:4vh}
.standing ol.many{font-size:3vh}
.standing li{display:flex;justify-content:space-between;gap:1vw;border-bottom:0.2vh solid #234}
.marks{white-space:nowrap;color:#f96;letter-spacing:0.1em}
.out{color:#778}
.place{color:#fc3;font-weight:bold}
.big{font-size:9vh;font-weight:800;margin:20vh 0 0}
)";

// Seconds each group's standings stay on the screen.
constexpr int kTurnSeconds = 10;
constexpr std::size_t kDeckShown = 5, kPlacesShown = 3;

// The places a group has announced, each after its word: "First: AMY &middot; Third: CAL".
std::string PlacesText(const GroupView& g, const std::array<const char*, 3>& words) {
  std::string out;
  const std::optional<std::string>* names[] = {&g.first, &g.second, &g.third};
  for (std::size_t i = 0; i < 3; ++i)
    if (*names[i]) out += (out.empty() ? "" : " &middot; ") + std::string(words[i]) + HtmlEscape(**names[i]);
  return out;
}

void Standing(std::string& out, const GroupView& g) {
  out += "<section class=\"standing\"><h1>" + HtmlEscape(g.name) + "</h1><p class=\"meta\">" + GroupMeta(g) + "</p>";
  if (g.first || g.second || g.third) {
    out += "<p class=\"kicker\">";
    out += PlacesText(g, {"First: ", "Second: ", "Third: "});
    out += "</p>";
  }
  // Placed first, then the fewest losses.
  std::vector<const EntrantView*> order;
  for (const EntrantView& e : g.entrants) order.push_back(&e);
  std::stable_sort(order.begin(), order.end(), [](const EntrantView* a, const EntrantView* b) {
    const int pa = a->place ? a->place : 9, pb = b->place ? b->place : 9;
    return pa != pb ? pa < pb : a->losses < b->losses;
  });
  // Columns of eight, down the first and then the next, sharing the width: one for up
  // to 8 entrants, two for up to 16, smaller type for more.
  out += order.size() > 16 ? "<ol class=\"many\">" : "<ol>";
  for (const EntrantView* e : order)
    out += std::string("<li") + (e->out && !e->place ? " class=\"out\"" : "") + "><span>" + HtmlEscape(e->name) +
           (e->place ? " <span class=\"place\">" + PlaceText(e->place) + "</span>" : std::string()) + "</span><span>" +
           LossMarks(*e) + "</span></li>";
  out += "</ol></section>\n";
}

void Standings(std::string& out, const DerbyView& v) {
  const std::size_t n = v.groups.size() + 1;  // the groups, then the track's fairness
  if (n > 1) {
    // Group k is shown for the k-th turn of every round.
    const std::string round = std::to_string(n * kTurnSeconds);
    out += "<style>@keyframes turn{0%{visibility:visible}" + std::to_string(100.0 / static_cast<double>(n)) +
           "%{visibility:hidden}100%{visibility:hidden}}.cycle>section{visibility:hidden;animation:turn " + round +
           "s linear infinite}";
    for (std::size_t k = 1; k < n; ++k)
      out += ".cycle>section:nth-child(" + std::to_string(k + 1) +
             "){animation-delay:" + std::to_string(k * kTurnSeconds) + "s}";
    out += "</style>\n";
  }
  out += "<div class=\"full cycle\">\n";
  for (const GroupView& g : v.groups) Standing(out, g);
  out += FairnessScreen(v.fairness) + "</div>\n";
}

void NowBox(std::string& out, const PairingView& p) {
  out += "<section class=\"nowbox\"><p class=\"kicker\">Now racing: " + HtmlEscape(HeatName(p.group, p.heat));
  if (p.rerun) out += " (run again)";
  if (!p.state.empty()) out += " &middot; <span class=\"state\">" + HtmlEscape(p.state) + "</span>";
  out += "</p>";
  if (!p.blue.empty() || !p.gold.empty()) {
    out += "<p class=\"name\"><span class=\"lane blue\">Blue</span>" + HtmlEscape(p.blue) + "</p>";
    out += "<p class=\"name\"><span class=\"lane gold\">Gold</span>" + HtmlEscape(p.gold) + "</p>";
  } else {
    out += "<p class=\"name\">" + HtmlEscape(p.first) + "</p><p class=\"vs\">against</p><p class=\"name\">" +
           HtmlEscape(p.second) + "</p>";
  }
  out += "</section>\n";
}

// The last result: from the race program's screen while it runs, else the newest record.
void LastBox(std::string& out, const DerbyView& v) {
  out += "<section class=\"lastbox\">";
  if (const auto& shown = v.last ? v.last : v.newest) {
    const ResultView& r = *shown;
    out += "<h2>Last result: " + HtmlEscape(HeatName(r.group, r.heat)) + "</h2>";
    if (r.tie) {
      out += "<p class=\"winner\">A tie</p><p class=\"figures\">run again on exchanged lanes</p>";
    } else {
      out += "<p class=\"winner\">" + HtmlEscape(r.winner) + "</p><p class=\"figures\">" + HtmlEscape(TimeText(r.time));
      if (!r.speed.empty()) out += " &middot; " + HtmlEscape(r.speed) + " mph";
      out += "</p>";
    }
  }
  out += "</section>\n";
}

void Aside(std::string& out, const DerbyView& v, const std::string& address) {
  out += "<aside>";
  if (!address.empty()) {
    const std::string svg = QrSvg(MakeQrCode(address));
    if (!svg.empty()) out += "<div class=\"qr\">" + svg + "</div>";
    out += "<p class=\"addr\">On your phone: " + HtmlEscape(address) + "</p>";
  }
  if (!v.next.empty()) {
    out += "<section><h2>On deck</h2><ol>";
    for (std::size_t i = 0; i < v.next.size() && i < kDeckShown; ++i)
      out += "<li><span class=\"heat\">" + HtmlEscape(HeatName(v.next[i].group, v.next[i].heat)) + "</span><br>" +
             HtmlEscape(v.next[i].first) + " &ndash; " + HtmlEscape(v.next[i].second) + "</li>";
    out += "</ol></section>";
  }
  // The places as they are announced: the latest groups to have any.
  std::vector<const GroupView*> placed;
  for (const GroupView& g : v.groups)
    if (g.first || g.second || g.third) placed.push_back(&g);
  if (!placed.empty()) {
    out += "<section><h2>Places</h2><ul class=\"places\">";
    for (std::size_t i = placed.size() > kPlacesShown ? placed.size() - kPlacesShown : 0; i < placed.size(); ++i) {
      const GroupView& g = *placed[i];
      out += "<li>" + HtmlEscape(g.name) + ": ";
      out += PlacesText(g, {"1st ", "2nd ", "3rd "});
      out += "</li>";
    }
    out += "</ul></section>";
  }
  out += "</aside>\n";
}

}  // namespace

std::string ShowPage(const DerbyView& v, const std::string& address) {
  std::string out = PageStart("Derby board: projector", {kStyle}, "");
  if (v.now) {
    NowBox(out, *v.now);
    LastBox(out, v);
  } else if (!v.groups.empty()) {
    Standings(out, v);
  } else {
    out += "<div class=\"full\"><p class=\"big\">No groups yet</p></div>\n";
  }
  Aside(out, v, address);
  return out + PageEnd("");
}

}  // namespace slop::board

// The projector view: one screen read from the back of a hall, nothing to scroll or
// touch, following the operator's screen. A heat on that screen is "Now racing" with
// its lanes; a place page is shown alone, large; otherwise the groups' standings take
// turns, by a CSS animation (it runs without JavaScript and starts again when the page
// is redrawn). Sizes are in viewport units, so another projector gets the same picture.
#include "board/pagekit.h"
#include "board/pages.h"
#include "board/qrcode.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace slop::board {

namespace {

// On deck, the places and the next heat use type of 4.8vh (52 px at 1080 lines, its
// capitals 38 px): readable across a hall.
const char kStyle[] = R"(
:root{color-scheme:dark}
*{box-sizing:border-box}
html,body{margin:0;height:100%}
body{background:#050a18;color:#fff;font-family:system-ui,sans-serif;font-size:4.8vh;overflow-wrap:anywhere}
header{position:fixed;left:2vw;bottom:0.5vh;z-index:2}
#live{margin:0;color:#f96;font-weight:bold;font-size:3vh}
main{display:grid;height:100vh;padding:2.5vh 2vw;gap:2vh 2vw;overflow:hidden}
h2{font-size:3.4vh;color:#abd;margin:0 0 0.5vh;font-weight:normal}
.kicker{font-size:4.8vh;color:#fc3;font-weight:bold;margin:0}
.state{color:#7d7}
.nowbox{grid-column:1 / -1;background:#0d1733;border:0.5vh solid #fc3;border-radius:1vh;padding:1.5vh 2vw}
.name{font-size:8vh;font-weight:800;line-height:1.1;margin:0.4vh 0}
.lane{font-size:4.4vh;font-weight:bold;display:inline-block;min-width:8vw}
.blue{color:#6af}.gold{color:#fc3}
.vs{font-size:4vh;color:#889;margin:0}
.stake{font-size:4.4vh;color:#f96;font-weight:bold;margin-left:1.5vw;white-space:nowrap}
.winner{font-size:7vh;font-weight:800;color:#7d7;line-height:1.1;margin:0}
.figures{font-weight:bold;margin:0}
.col{display:flex;flex-direction:column;gap:2vh;min-width:0;overflow:hidden}
.qr{background:#fff;border-radius:1vh;padding:1vh;width:22vh;height:22vh;flex:none}
.qr svg{display:block;width:100%;height:100%}
.addr{font-size:2.6vh;color:#abd;margin:0}
/* A list that runs out of room moves its last entries into a column beyond the
   edge, hidden whole: nothing shows cut in half. */
.fit{flex:1;min-height:0;display:flex;flex-direction:column;flex-wrap:wrap;column-gap:10vw;overflow:hidden;align-content:flex-start}
.fit>*{width:100%;flex:none}
.entry,.last{margin:0 0 1.2vh;line-height:1.15}
.heat{color:#fc3;font-weight:bold}
.placeline{color:#fc3}
.turnbox{position:relative;min-width:0}
.cycle>section{position:absolute;inset:0}
.screen{display:flex;flex-direction:column;gap:0.8em;white-space:nowrap;overflow-wrap:normal}
.standing h1{font-size:1.4em;margin:0;color:#fc3;line-height:1.2}
.fairness{font-size:4vh;white-space:normal}
.standing h1 .meta{font-size:0.55em;color:#abd;font-weight:normal;margin-left:0.6em}
.standing ol{list-style:none;margin:0;padding:0;display:grid;grid-template-columns:max-content max-content max-content max-content;column-gap:0.8em}
.standing li{display:contents}
.standing li>span{line-height:1.25;border-bottom:0.06em solid #234}
.standing .w{text-align:right;color:#abd}
.marks{color:#f96;letter-spacing:0.1em}
.out{color:#778}
.place{color:#fc3;font-weight:bold}
.placepage .group{font-size:7vh;color:#abd;margin:0}
.placepage .what{font-size:9vh;color:#fc3;font-weight:800;margin:1vh 0}
.placepage .who{font-size:12vh;font-weight:800;line-height:1.1;margin:2vh 0 0}
.big{font-size:9vh;font-weight:800;margin:20vh 0 0}
)";

constexpr std::size_t kDeckShown = 6, kPlacesShown = 8;
// The turn: every screen at least 8 seconds, the whole round within 150.
constexpr int kRoundSeconds = 150, kShortestHold = 8, kLongestHold = 12;
// Where the standings stand (viewport units): the page's padding, the gap and the
// side column taken off, and a little kept free for the estimate's error.
constexpr double kTurnWidthVw = (100.0 - 4.0 - 2.0 - 30.0) * 0.95, kTurnHeightVh = 95.0 * 0.97;
constexpr double kLargestFontVh = 5.5;

// How wide a text stands in sans-serif, in ems: the letters of a wide common face, so
// that a narrower one only leaves more room; a letter of another alphabet or with an
// accent counts as a wide one. In hundredths of an em: A to Z, a to z, digits, then
// blank, apostrophe, full stop and comma, hyphen.
struct Face {
  int caps[26], small[26], digit, narrow, hyphen;
};
constexpr Face kRegular{{68, 69, 70, 77, 63, 58, 77, 75, 29, 29, 66, 56, 86,
                         75, 79, 60, 79, 69, 63, 61, 73, 68, 99, 69, 61, 69},
                        {61, 63, 55, 63, 62, 35, 63, 63, 28, 28, 58, 28, 97,
                         63, 61, 63, 63, 41, 52, 39, 63, 59, 82, 59, 59, 52},
                        64,
                        32,
                        36};
constexpr Face kBold{{77, 76, 73, 83, 68, 68, 82, 84, 37, 37,  77, 64, 100,
                      84, 85, 73, 85, 77, 72, 68, 81, 77, 110, 77, 72, 73},
                     {67, 72, 59, 72, 68, 44, 72, 71, 34, 34, 67, 34, 104,
                      71, 69, 72, 72, 49, 60, 48, 71, 65, 92, 65, 65, 58},
                     70,
                     38,
                     42};

double TextEms(const std::string& text, const Face& face) {
  int hundredths = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 'A' && c <= 'Z') {
      hundredths += face.caps[c - 'A'];
    } else if (c >= 'a' && c <= 'z') {
      hundredths += face.small[c - 'a'];
    } else if (c >= '0' && c <= '9') {
      hundredths += face.digit;
    } else if (c == ' ' || c == '\'' || c == '.' || c == ',') {
      hundredths += face.narrow;
    } else if (c == '-') {
      hundredths += face.hyphen;
    } else {
      hundredths += 110;
      // One character of UTF-8: its continuation bytes add nothing.
      while (c >= 0x80 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) ++i;
    }
  }
  return hundredths / 100.0;
}

std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// One screen of the turn: groups stacked one under the other, in one type size that
// lets every entrant's line stand whole.
struct Screen {
  std::vector<const GroupView*> groups;
  double fontVh = 0, fontVw = 0;
};

// The height of a group in lines of its type: its heading, its entrants, the gap.
double GroupLines(const GroupView& g) {
  return 1.4 * 1.2 + 1.27 * static_cast<double>(std::max<std::size_t>(g.entrants.size(), 1)) + 0.8;
}

// The widest line of a group in ems: name, wins, marks, "out" or the place.
double GroupEms(const GroupView& g) {
  // The heading in bold, 1.4 times the size, and its meta at 0.55 of that.
  const double heading = (TextEms(g.name, kBold) + 0.6) * 1.4 + TextEms(GroupMeta(g), kRegular) * 1.4 * 0.55;
  // An entrant: its name, wins (two digits), three marks spaced, the status in bold,
  // and the three gaps between them.
  double line = 0;
  for (const EntrantView& e : g.entrants) {
    const double status = e.place ? TextEms(PlaceText(e.place), kBold) : e.out ? TextEms("out", kRegular) : 0;
    line = std::max(line, TextEms(e.name, kRegular) + 1.3 + 3 * 0.97 + status + 3 * 0.8);
  }
  return std::max(heading, line);
}

void Fit(Screen& s) {
  double lines = 0, ems = 1;
  for (const GroupView* g : s.groups) {
    lines += GroupLines(*g);
    ems = std::max(ems, GroupEms(*g));
  }
  s.fontVh = std::min(kLargestFontVh, kTurnHeightVh / lines);
  s.fontVw = kTurnWidthVw / ems;
}

// Stacks the groups, in turn order, onto as few screens as keep the type at least
// `smallestVh` high.
std::vector<Screen> Pack(const std::vector<const GroupView*>& groups, double smallestVh) {
  std::vector<Screen> out;
  for (const GroupView* g : groups) {
    if (!out.empty()) {
      Screen tried = out.back();
      tried.groups.push_back(g);
      Fit(tried);
      if (tried.fontVh >= smallestVh) {
        out.back() = tried;
        continue;
      }
    }
    Screen s;
    s.groups.push_back(g);
    Fit(s);
    out.push_back(s);
  }
  return out;
}

void Standing(std::string& out, const GroupView& g) {
  out += "<section class=\"standing\"><h1>" + HtmlEscape(g.name) + "<span class=\"meta\">" + GroupMeta(g) +
         "</span></h1><ol>";
  // Placed first, then the fewest losses.
  std::vector<const EntrantView*> order;
  for (const EntrantView& e : g.entrants) order.push_back(&e);
  std::stable_sort(order.begin(), order.end(), [](const EntrantView* a, const EntrantView* b) {
    const int pa = a->place ? a->place : 9, pb = b->place ? b->place : 9;
    return pa != pb ? pa < pb : a->losses < b->losses;
  });
  for (const EntrantView* e : order) {
    const bool out1 = e->out && !e->place;
    out += std::string("<li") + (out1 ? " class=\"out\"" : "") + "><span class=\"n\">" + HtmlEscape(e->name) +
           "</span><span class=\"w\">" + std::to_string(e->wins) + "</span><span>";
    std::string marks;
    for (int i = 0; i < 3; ++i) marks += i < e->losses ? "\u25CF" : "\u25CB";
    out += "<span class=\"marks\" title=\"" + std::to_string(e->losses) + " lost\">" + marks + "</span></span><span>";
    if (e->place)
      out += "<span class=\"place\">" + PlaceText(e->place) + "</span>";
    else if (out1)
      out += "out";
    out += "</span></li>";
  }
  out += "</ol></section>";
}

// The standings in turns, and the track's fairness as the round's last screen. The
// group placed last comes first: after its place pages the hall sees its final
// standings.
void Turn(std::string& out, const DerbyView& v) {
  std::vector<const GroupView*> groups;
  const std::size_t start = v.placed.empty() ? 0 : v.placed.front();
  for (std::size_t k = 0; k < v.groups.size(); ++k) groups.push_back(&v.groups[(start + k) % v.groups.size()]);
  // Smaller type until the round, with the fairness screen, fits its time.
  std::vector<Screen> screens;
  for (double smallest = 3.4;; smallest -= 0.2) {
    screens = Pack(groups, smallest);
    if (static_cast<int>(screens.size() + 1) * kShortestHold <= kRoundSeconds || smallest <= 0.5) break;
  }
  const int n = static_cast<int>(screens.size()) + 1;
  const int hold = std::clamp(kRoundSeconds / n, kShortestHold, kLongestHold);
  if (n > 1) {
    // Screen k is shown for the k-th turn of every round.
    out += "<style>@keyframes turn{0%{visibility:visible}" + Num(100.0 / n) +
           "%{visibility:hidden}100%{visibility:hidden}}.cycle>section{visibility:hidden;animation:turn " +
           std::to_string(n * hold) + "s linear infinite}";
    for (int k = 1; k < n; ++k)
      out +=
          ".cycle>section:nth-child(" + std::to_string(k + 1) + "){animation-delay:" + std::to_string(k * hold) + "s}";
    out += "</style>\n";
  }
  out += "<div class=\"turnbox cycle\" data-hold=\"" + std::to_string(hold) + "\">\n";
  for (const Screen& s : screens) {
    out += "<section class=\"screen\" style=\"font-size:min(" + Num(s.fontVh) + "vh," + Num(s.fontVw) + "vw)\">";
    for (const GroupView* g : s.groups) Standing(out, *g);
    out += "</section>\n";
  }
  out += "<section class=\"screen fairness\">" + FairnessScreen(v.fairness) + "</section>\n</div>\n";
}

// What a heat decides beyond a win: the final, a rematch, and for each entrant with
// two losses that losing puts it out.
std::string Stakes(const PairingView& p) {
  std::string out;
  if (p.heat == 44 || p.heat == 50) out += " &middot; the final";
  if (p.heat == 49 || p.heat == 50) out += " &middot; a rematch";
  return out;
}

std::string OutIfBeaten(int losses) { return losses >= 2 ? "<span class=\"stake\">loser is out</span>" : ""; }

void NowBox(std::string& out, const PairingView& p) {
  out += "<section class=\"nowbox\"><p class=\"kicker\">Now racing: " + HtmlEscape(HeatName(p.group, p.heat));
  if (p.rerun) out += " (run again)";
  out += Stakes(p);
  if (!p.state.empty()) out += " &middot; <span class=\"state\">" + HtmlEscape(p.state) + "</span>";
  out += "</p>";
  if (!p.blue.empty() || !p.gold.empty()) {
    out += "<p class=\"name\"><span class=\"lane blue\">Blue</span>" + HtmlEscape(p.blue) + OutIfBeaten(p.firstLosses) +
           "</p>";
    out += "<p class=\"name\"><span class=\"lane gold\">Gold</span>" + HtmlEscape(p.gold) +
           OutIfBeaten(p.secondLosses) + "</p>";
  } else {
    out += "<p class=\"name\">" + HtmlEscape(p.first) + OutIfBeaten(p.firstLosses) +
           "</p><p class=\"vs\">against</p><p class=\"name\">" + HtmlEscape(p.second) + OutIfBeaten(p.secondLosses) +
           "</p>";
  }
  out += "</section>\n";
}

// The last result: from the race program's screen while it runs, else the newest record.
void LastResult(std::string& out, const DerbyView& v) {
  const auto& shown = v.last ? v.last : v.newest;
  if (!shown) return;
  const ResultView& r = *shown;
  out += "<section class=\"last\"><h2>Last result: " + HtmlEscape(HeatName(r.group, r.heat)) + "</h2>";
  if (r.tie) {
    out += "<p class=\"winner\">A tie</p><p class=\"figures\">run again on exchanged lanes</p>";
  } else {
    out += "<p class=\"winner\">" + HtmlEscape(r.winner) + "</p><p class=\"figures\">" + HtmlEscape(TimeText(r.time));
    if (!r.speed.empty()) out += " &middot; " + HtmlEscape(r.speed) + " mph";
    out += "</p>";
  }
  out += "</section>";
}

// A list's entry, its heading in the first one: a heading never stands without an
// entry under it.
void Entry(std::string& out, const char* cls, const char* heading, const std::string& body) {
  out += "<div class=\"" + std::string(cls) + "\">";
  if (heading) out += "<h2>" + std::string(heading) + "</h2>";
  out += body + "</div>";
}

std::string Pairing(const PairingView& p) {
  return "<span class=\"heat\">" + HtmlEscape(HeatName(p.group, p.heat)) + "</span><br>" + HtmlEscape(p.first) +
         " &ndash; " + HtmlEscape(p.second);
}

// The heats on deck after the first `skip`.
void OnDeck(std::string& out, const DerbyView& v, std::size_t skip) {
  for (std::size_t i = skip; i < v.next.size() && i < skip + kDeckShown; ++i)
    Entry(out, "entry", i == skip ? "On deck" : nullptr, Pairing(v.next[i]));
}

// The places as they are announced, the latest first.
void Places(std::string& out, const DerbyView& v) {
  for (std::size_t k = 0; k < v.placed.size() && k < kPlacesShown; ++k) {
    const GroupView& g = v.groups[v.placed[k]];
    std::string body = "<span class=\"heat\">" + HtmlEscape(g.name) + "</span>";
    const std::optional<std::string>* names[] = {&g.first, &g.second, &g.third};
    static const char* const kWords[] = {"1st ", "2nd ", "3rd "};
    for (std::size_t i = 0; i < 3; ++i)
      if (*names[i]) body += "<br>" + std::string(kWords[i]) + HtmlEscape(**names[i]);
    Entry(out, "entry placeline", k == 0 ? "Places" : nullptr, body);
  }
}

void Qr(std::string& out, const std::string& address) {
  if (address.empty()) return;
  const std::string svg = QrSvg(MakeQrCode(address));
  if (!svg.empty()) out += "<div class=\"qr\">" + svg + "</div>";
  out += "<p class=\"addr\">On your phone: " + HtmlEscape(address) + "</p>";
}

// A place page up on the operator's screen, alone and large until that screen moves on.
void Award(std::string& out, const PlacePageView& p) {
  out += "<section class=\"placepage\"><p class=\"group\">" + HtmlEscape(p.group) + "</p><p class=\"what\">" +
         PlaceText(p.place) + "</p><p class=\"who\">" + HtmlEscape(p.name) + "</p></section>\n";
}

}  // namespace

std::string ShowPage(const DerbyView& v, const std::string& address) {
  std::string out = PageStart("Derby board: projector", {kStyle}, "");
  // Each of the three screens lays the board out its own way; the rule goes with the
  // board's content, which the live script puts in place whole.
  if (v.placePage) {
    out += "<style>#board{grid-template-columns:1fr;place-items:center;text-align:center}</style>\n";
    Award(out, *v.placePage);
  } else if (v.now) {
    out += "<style>#board{grid-template-columns:1fr 1fr auto;grid-template-rows:auto 1fr}</style>\n";
    NowBox(out, *v.now);
    out += "<div class=\"col\"><div class=\"fit\">";
    LastResult(out, v);
    Places(out, v);
    out += "</div></div>\n<div class=\"col\"><div class=\"fit\">";
    OnDeck(out, v, 0);
    out += "</div></div>\n<div class=\"col\">";
    Qr(out, address);
    out += "</div>\n";
  } else {
    out += "<style>#board{grid-template-columns:1fr 30vw;grid-template-rows:100%}</style>\n";
    if (!v.groups.empty())
      Turn(out, v);
    else
      out += "<div><p class=\"big\">No groups yet</p></div>\n";
    out += "<div class=\"col\">";
    Qr(out, address);
    out += "<div class=\"fit\">";
    if (!v.next.empty()) Entry(out, "entry nextup", "Next up", Pairing(v.next.front()));
    Places(out, v);
    OnDeck(out, v, 1);
    out += "</div></div>\n";
  }
  return out + PageEnd("");
}

}  // namespace slop::board

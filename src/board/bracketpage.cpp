// A group's bracket on a page of its own: every heat stage by stage, one under the
// other, so that a phone scrolls down only.
#include "board/pagekit.h"
#include "board/pages.h"

namespace slop::board {

namespace {

const char kStyle[] = R"(
h2{margin:1em 0 0.3em;font-size:1.15em;border-bottom:2px solid #345}
ol.bracket{list-style:none;margin:0;padding:0;display:grid;grid-template-columns:repeat(auto-fill,minmax(min(100%,16em),1fr));gap:0.5em}
.h{border:1px solid #345;border-radius:0.3em;padding:0.3em 0.5em;background:#101830}
.h .no{color:#abd;font-size:0.85em}
.h .e{display:block}
.h .won{color:#7d7;font-weight:bold}
.h .won::after{content:" \2714"}
.h .lost{color:#99a}
.h .t{color:#abd;font-size:0.85em}
.h.wait{color:#889;border-style:dashed}
.h.bye,.h.skip{color:#889}
.h.now{border:3px solid #fc3;background:#231}
.tag{color:#fc3;font-weight:bold}
.heat{color:#fc3;font-weight:bold}
.vs{color:#889;font-weight:normal;margin:0 0.3em}
.won{color:#7d7;font-weight:bold}
ol.heats{list-style:none;margin:0.2em 0;padding:0}
ol.heats li{border-bottom:1px solid #234;padding:0.25em 0}
)";

std::string StageTitle(int stage) {
  if (stage == 9) return "Stage 9: third place";
  if (stage == 10) return "Stage 10: the final";
  return "Stage " + std::to_string(stage);
}

// The page's view and group, for the links of the names.
struct On {
  const DerbyView& v;
  const GroupView& g;
};

std::string Entrant(const On& on, const std::string& name, const char* cls) {
  return "<span class=\"e " + std::string(cls) + "\">" + EntrantNamed(on.v, on.g.name, name) + "</span>";
}

void Heat(std::string& out, const On& on, const BracketHeatView& b, bool now) {
  using State = BracketHeatView::State;
  const char* cls = b.state == State::Waiting     ? "wait"
                    : b.state == State::Bye       ? "bye"
                    : b.state == State::NotNeeded ? "skip"
                                                  : "";
  out += "<li class=\"h " + std::string(cls) + (now ? " now" : "") + "\"><span class=\"no\">Heat " +
         std::to_string(b.heat) + "</span>";
  if (now) out += " <span class=\"tag\">Now racing</span>";
  switch (b.state) {
    case State::Raced: {
      const bool blueWon = b.winner == b.blue && b.lane != 'G';
      out += Entrant(on, b.blue, blueWon ? "won" : "lost") + Entrant(on, b.gold, blueWon ? "lost" : "won");
      out += "<span class=\"t\">" + std::string(b.lane == 'B'   ? "<span class=\"blue\">Blue</span> won"
                                                : b.lane == 'G' ? "<span class=\"gold\">Gold</span> won"
                                                                : "");
      if (!b.time.empty()) out += " " + HtmlEscape(TimeText(b.time));
      if (!b.speed.empty()) out += " &middot; " + HtmlEscape(b.speed) + " mph";
      out += "</span>";
      break;
    }
    case State::Paired:
      // Lanes are chosen at the gate: until then the pairing has none.
      if (!b.blue.empty())
        out += "<span class=\"e\"><span class=\"blue\">Blue</span> " + EntrantNamed(on.v, on.g.name, b.blue) +
               "</span><span class=\"e\"><span class=\"gold\">Gold</span> " + EntrantNamed(on.v, on.g.name, b.gold) +
               "</span>";
      else
        out += Entrant(on, b.first, "") + Entrant(on, b.second, "");
      break;
    case State::Bye: out += Entrant(on, b.winner, "won") + "<span class=\"e\">a bye: no race</span>"; break;
    case State::NotNeeded:
      out += "<span class=\"e\">Not needed: " + EntrantNamed(on.v, on.g.name, b.winner) + " won heat " +
             std::to_string(b.heat == 49 ? 43 : 44) + "</span>";
      break;
    case State::Waiting:
      if (b.heat == 49 || b.heat == 50) {
        out += "<span class=\"e\">If needed: heat " + std::to_string(b.heat == 49 ? 43 : 44) +
               " again, lanes exchanged</span>";
      } else {
        // An entrant already known is named; the other is still to come from its heat.
        out += "<span class=\"e\">" +
               (b.first.empty() ? FromText(b.blueFrom) : EntrantNamed(on.v, on.g.name, b.first)) +
               "</span><span class=\"e\">" +
               (b.second.empty() ? FromText(b.goldFrom) : EntrantNamed(on.v, on.g.name, b.second)) + "</span>";
        if (b.byeAhead) out += "<span class=\"t\">a bye</span>";
      }
      break;
  }
  out += "</li>\n";
}

}  // namespace

std::string BracketPage(const DerbyView& v, const GroupView& g) {
  std::string out = PageStart(g.name + " bracket", {kPhoneStyle, kStyle},
                              "<h1><a href=\"/\">Derby board</a> &rsaquo; " + HtmlEscape(g.name) + "</h1>");
  out += "<p class=\"meta\">" + GroupMeta(g) + "</p>\n";
  PlacesLine(out, v, g);
  out += "<h2>Entrants</h2>\n" + EntrantTable(g) + HeatsRun(v, g);
  const bool racingHere = v.now && v.now->group == g.name;
  int stage = 0;
  for (const BracketHeatView& b : g.bracket) {
    if (b.stage != stage) {
      if (stage != 0) out += "</ol></section>\n";
      stage = b.stage;
      out += "<section class=\"stage\"><h2>" + StageTitle(stage) + "</h2><ol class=\"bracket\">\n";
    }
    Heat(out, {v, g}, b, racingHere && v.now->heat == b.heat);
  }
  if (stage != 0) out += "</ol></section>\n";
  if (g.finished) {
    out += "<h2>Places</h2><ol class=\"places\">";
    for (const auto* p : {&g.first, &g.second, &g.third})
      if (*p) out += "<li class=\"place\">" + EntrantNamed(v, g.name, **p) + "</li>";
    out += "</ol>\n";
  }
  return out + PageEnd("<a href=\"/\">The whole board</a>");
}

}  // namespace slop::board

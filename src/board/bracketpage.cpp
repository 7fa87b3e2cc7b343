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
)";

std::string StageTitle(int stage) {
  if (stage == 9) return "Stage 9: third place";
  if (stage == 10) return "Stage 10: the final";
  return "Stage " + std::to_string(stage);
}

std::string Entrant(const std::string& name, const char* cls) {
  return "<span class=\"e " + std::string(cls) + "\">" + HtmlEscape(name) + "</span>";
}

void Heat(std::string& out, const BracketHeatView& b, bool now) {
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
      out += Entrant(b.blue, blueWon ? "won" : "lost") + Entrant(b.gold, blueWon ? "lost" : "won");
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
        out += "<span class=\"e\"><span class=\"blue\">Blue</span> " + HtmlEscape(b.blue) +
               "</span><span class=\"e\"><span class=\"gold\">Gold</span> " + HtmlEscape(b.gold) + "</span>";
      else
        out += Entrant(b.first, "") + Entrant(b.second, "");
      break;
    case State::Bye: out += Entrant(b.winner, "won") + "<span class=\"e\">a bye: no race</span>"; break;
    case State::NotNeeded:
      out += "<span class=\"e\">Not needed: " + HtmlEscape(b.winner) + " won heat " +
             std::to_string(b.heat == 49 ? 43 : 44) + "</span>";
      break;
    case State::Waiting:
      if (b.heat == 49 || b.heat == 50) {
        out += "<span class=\"e\">If needed: heat " + std::to_string(b.heat == 49 ? 43 : 44) +
               " again, lanes exchanged</span>";
      } else {
        // An entrant already known is named; the other is still to come from its heat.
        out += "<span class=\"e\">" + (b.first.empty() ? FromText(b.blueFrom) : HtmlEscape(b.first)) +
               "</span><span class=\"e\">" + (b.second.empty() ? FromText(b.goldFrom) : HtmlEscape(b.second)) +
               "</span>";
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
  if (g.first || g.second || g.third) {
    out += "<p class=\"places\">";
    if (g.first) out += "First: <span class=\"place\">" + HtmlEscape(*g.first) + "</span> ";
    if (g.second) out += "Second: <span class=\"place\">" + HtmlEscape(*g.second) + "</span> ";
    if (g.third) out += "Third: <span class=\"place\">" + HtmlEscape(*g.third) + "</span>";
    out += "</p>\n";
  }
  out += "<h2>Entrants</h2>\n" + EntrantTable(g);
  const bool racingHere = v.now && v.now->group == g.name;
  int stage = 0;
  for (const BracketHeatView& b : g.bracket) {
    if (b.stage != stage) {
      if (stage != 0) out += "</ol></section>\n";
      stage = b.stage;
      out += "<section class=\"stage\"><h2>" + StageTitle(stage) + "</h2><ol class=\"bracket\">\n";
    }
    Heat(out, b, racingHere && v.now->heat == b.heat);
  }
  if (stage != 0) out += "</ol></section>\n";
  if (g.finished) {
    out += "<h2>Places</h2><ol class=\"places\">";
    for (const auto* p : {&g.first, &g.second, &g.third})
      if (*p) out += "<li class=\"place\">" + HtmlEscape(**p) + "</li>";
    out += "</ol>\n";
  }
  return out + PageEnd("<a href=\"/\">The whole board</a>");
}

}  // namespace slop::board

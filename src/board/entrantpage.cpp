// An entrant's own page, the search for one, and the page of an address the board does
// not have: what a parent opens to follow their child.
#include "board/entrants.h"
#include "board/pagekit.h"

namespace slop::board {

namespace {

const char kStyle[] = R"(
h2{margin:1em 0 0.3em;font-size:1.15em;border-bottom:2px solid #345}
.status{font-size:1.3em;font-weight:bold;margin:0.3em 0}
.heat{color:#fc3;font-weight:bold}
.won{color:#7d7;font-weight:bold}
.lost{color:#f96}
.next{font-size:1.1em}
ul.found{list-style:none;margin:0;padding:0}
ul.found li{border-bottom:1px solid #234;padding:0.3em 0;display:flex;flex-wrap:wrap;justify-content:space-between;gap:0 1em}
)";

std::string Crumbs(const GroupView& g, const std::string& last) {
  return "<h1><a href=\"/\">Derby board</a> &rsaquo; <a href=\"" + HtmlEscape(g.path) + "\">" + HtmlEscape(g.name) +
         "</a> &rsaquo; " + last + "</h1>";
}

std::string Status(const EntrantView& e) {
  if (e.place) return "<span class=\"place\">" + PlaceText(e.place) + "</span>";
  if (e.out) return "<span class=\"out\">Out</span>";
  return "Racing";
}

std::string HeatsText(int n) { return std::to_string(n) + (n == 1 ? " heat" : " heats"); }

std::string NextText(const DerbyView& v, const GroupView& g, const NextHeat& n) {
  using Kind = NextHeat::Kind;
  if (n.kind == Kind::None) return {};
  std::string out =
      "<h2>Next heat</h2><p class=\"next\"><span class=\"heat\">" + HtmlEscape(HeatName(g.name, n.heat)) + "</span>";
  if (n.kind == Kind::Waiting) return out + ": waiting for heat " + std::to_string(n.waitingFor) + "</p>\n";
  out += " against " + EntrantNamed(v, g.name, n.opponent) + ": ";
  if (n.kind == Kind::Now && v.now && !v.now->state.empty()) return out + "now racing</p>\n";
  if (n.before == 0 && n.atMost == 0) return out + "no heat to run before it, it races next</p>\n";
  if (n.atMost > n.before)
    return out + std::to_string(n.before) + " to " + std::to_string(n.atMost) +
           " heats still to run before it (a rematch may be needed)</p>\n";
  return out + HeatsText(n.before) + " still to run before it</p>\n";
}

}  // namespace

std::string EntrantPage(const DerbyView& v, std::size_t group, std::size_t entrant) {
  const GroupView& g = v.groups.at(group);
  const EntrantView& e = g.entrants.at(entrant);
  std::string out = PageStart(e.name + " (" + g.name + ")", {kPhoneStyle, kStyle}, Crumbs(g, HtmlEscape(e.name)));
  out += "<p class=\"status\">" + Status(e) + "</p>\n<p class=\"meta\">" + HtmlEscape(g.name) + " &middot; " +
         std::to_string(e.wins) + (e.wins == 1 ? " win" : " wins") + " &middot; " + std::to_string(e.losses) +
         (e.losses == 1 ? " loss " : " losses ") + LossMarks(e) + "</p>\n";
  out += NextText(v, g, NextHeatOf(v, group, entrant));
  std::string rows;
  for (const HeatView& h : g.heats) {
    const bool blue = h.blue == e.name, gold = h.gold == e.name;
    if (!blue && !gold) continue;
    const bool won = h.winner == e.name;
    rows += "<tr><td class=\"n\">" + std::to_string(h.heat) + "</td><td class=\"" +
            (blue ? "blue\">Blue" : "gold\">Gold") + "</td><td>" + EntrantNamed(v, g.name, blue ? h.gold : h.blue) +
            "</td><td class=\"" + (won ? "won\">won" : "lost\">lost") + "</td><td class=\"n\">" +
            HtmlEscape(TimeText(h.time)) + "</td></tr>\n";
  }
  if (rows.empty()) {
    out += "<h2>Heats run</h2><p>None yet.</p>\n";
  } else {
    out +=
        "<h2>Heats run</h2><table class=\"runs\"><thead><tr><th class=\"n\">Heat</th><th>Lane</th><th>Against</th>"
        "<th>Result</th><th class=\"n\">Time</th></tr></thead><tbody>\n" +
        rows + "</tbody></table>\n";
  }
  return out + PageEnd("<a href=\"" + HtmlEscape(g.path) + "\">" + HtmlEscape(g.name) +
                       "'s standings and bracket</a> &middot; <a href=\"/\">the whole board</a>");
}

std::string SearchPage(const DerbyView& v, const std::string& query) {
  const std::vector<Found> found = FindEntrants(v, query);
  const bool all = FoldForSearch(query).empty();
  std::string out = PageStart(all ? "Every entrant" : "Find: " + query, {kPhoneStyle, kStyle},
                              "<h1><a href=\"/\">Derby board</a> &rsaquo; Find</h1>" + SearchForm(query));
  if (all)
    out += "<h2>Every entrant, by name</h2>\n";
  else if (found.empty())
    out += "<h2>No entrant's name holds &ldquo;" + HtmlEscape(query) + "&rdquo;</h2>\n";
  else
    out += "<h2>" + std::to_string(found.size()) + (found.size() == 1 ? " entrant" : " entrants") +
           " found for &ldquo;" + HtmlEscape(query) + "&rdquo;</h2>\n";
  if (!found.empty()) {
    out += "<ul class=\"found\">\n";
    for (const Found& f : found)
      out += "<li>" + EntrantLink(*f.entrant) + "<a href=\"" + HtmlEscape(f.group->path) + "\">" +
             HtmlEscape(f.group->name) + "</a></li>\n";
    out += "</ul>\n";
  }
  return out + PageEnd("<a href=\"/\">The whole board</a>");
}

std::string NotFoundPage() {
  return PageStart("Not on this board", {kPhoneStyle}, "<h1><a href=\"/\">Derby board</a></h1>") +
         "<h2>This board has no such page</h2>\n<p>The derby is on <a href=\"/\">the board</a>; each group's page "
         "is linked from there.</p>\n" +
         PageEnd("");
}

}  // namespace slop::board

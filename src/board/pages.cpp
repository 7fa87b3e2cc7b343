// The page is drawn on the server, so it works without JavaScript (a refresh tag
// reloads it); with JavaScript it asks /derby.json whether anything changed (an
// unchanged board costs a 304) and only then fetches the page again.
#include "board/pages.h"

#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace slop::board {

namespace {

std::string Etag(const std::string& body) {
  // FNV-1a, 64 bits: enough to tell one build of the board from the next.
  std::uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : body) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  char buf[24];
  std::snprintf(buf, sizeof buf, "\"%016llx\"", static_cast<unsigned long long>(h));
  return buf;
}

std::string LaneName(char lane) { return lane == 'B' ? "Blue" : lane == 'G' ? "Gold" : ""; }

std::string PlaceText(int place) {
  switch (place) {
    case 1:
      return "First place";
    case 2:
      return "Second place";
    case 3:
      return "Third place";
    default:
      return "";
  }
}

std::string Average(const LaneTotals& t) { return t.victories > 0 ? AverageText(t.timeSumMs, t.victories) : "-"; }

const char kStyle[] = R"(
:root{color-scheme:dark}
body{margin:0;font-family:system-ui,sans-serif;background:#0b1020;color:#eef;font-size:clamp(15px,1.6vw,22px)}
header,main{padding:0.6em 1em}
h1{margin:0;font-size:1.3em}
h2{margin:1em 0 0.3em;font-size:1.2em;border-bottom:2px solid #345}
h3{margin:0.8em 0 0.2em;font-size:1em;color:#abd}
.now{background:#123;border:3px solid #fc3;border-radius:0.4em;padding:0.5em 0.8em;margin:0.5em 0}
.now .pair{font-size:2em;font-weight:bold}
.label{font-family:ui-monospace,monospace;color:#fc3}
.vs{color:#889;font-weight:normal;margin:0 0.4em}
ol.deck{margin:0.2em 0;padding-left:1.6em}
.groups{display:grid;grid-template-columns:repeat(auto-fit,minmax(22em,1fr));gap:0 1.5em}
.scroll{overflow-x:auto}
table{border-collapse:collapse;width:100%}
th,td{text-align:left;padding:0.15em 0.4em;border-bottom:1px solid #234;white-space:nowrap}
td.n{text-align:right}
.out{color:#778}
.place{color:#fc3;font-weight:bold}
.blue{color:#6af}.gold{color:#fc3}
.places{font-size:1.1em}
footer{padding:0.6em 1em;color:#778;font-size:0.8em}
)";

// Polls the data with its ETag; when it changes, fetches the page and swaps the body.
const char kScript[] = R"(
(function(){var tag=null;
function poll(){fetch('/derby.json',{cache:'no-cache',headers:tag?{'If-None-Match':tag}:{}})
.then(function(r){if(r.status===200){var first=tag===null;tag=r.headers.get('ETag');
if(!first){return fetch('/',{cache:'no-cache'}).then(function(p){return p.text();}).then(function(t){
var doc=new DOMParser().parseFromString(t,'text/html');document.body.replaceWith(doc.body);});}}})
.catch(function(){}).then(function(){setTimeout(poll,2000);});}
poll();})();
)";

void Pair(std::string& out, const PairingView& p) {
  out += "<span class=\"label\">" + HtmlEscape(p.label) + "</span> " + HtmlEscape(p.first) +
         "<span class=\"vs\">vs</span>" + HtmlEscape(p.second);
}

void GroupSection(std::string& out, const GroupView& g) {
  out += "<section class=\"group\"><h2>" + HtmlEscape(g.name) + "</h2>\n";
  if (g.first || g.third) {
    out += "<p class=\"places\">";
    if (g.first) out += "First: <span class=\"place\">" + HtmlEscape(*g.first) + "</span> ";
    if (g.second) out += "Second: <span class=\"place\">" + HtmlEscape(*g.second) + "</span> ";
    if (g.third) out += "Third: <span class=\"place\">" + HtmlEscape(*g.third) + "</span>";
    out += "</p>\n";
  }
  out += "<div class=\"scroll\"><table class=\"entrants\"><tr><th>Entrant</th><th>Won</th><th>Lost</th><th></th></tr>\n";
  for (const EntrantView& e : g.entrants) {
    const std::string status = e.place ? PlaceText(e.place) : e.out ? "out" : "";
    out += std::string("<tr") + (e.out && !e.place ? " class=\"out\"" : "") + "><td>" + HtmlEscape(e.name) +
           "</td><td class=\"n\">" + std::to_string(e.wins) + "</td><td class=\"n\">" + std::to_string(e.losses) +
           "</td><td" + (e.place ? " class=\"place\"" : "") + ">" + status + "</td></tr>\n";
  }
  out += "</table></div>\n";
  if (!g.heats.empty()) {
    out += "<h3>Heats run</h3><div class=\"scroll\"><table class=\"heats\"><tr><th>Heat</th><th>Blue</th><th>Gold</th>"
           "<th>Winner</th><th>Time</th><th>mph</th></tr>\n";
    for (const HeatView& h : g.heats) {
      const std::string laneClass = h.lane == 'B' ? "blue" : h.lane == 'G' ? "gold" : "";
      out += "<tr><td class=\"label\">" + HtmlEscape(h.label) + "</td><td>" + HtmlEscape(h.blue) + "</td><td>" +
             HtmlEscape(h.gold) + "</td><td class=\"" + laneClass + "\">" + HtmlEscape(h.winner) +
             "</td><td class=\"n\">" + HtmlEscape(h.time) + "</td><td class=\"n\">" + HtmlEscape(h.speed) +
             "</td></tr>\n";
    }
    out += "</table></div>\n";
  }
  out += "</section>\n";
}

nlohmann::json NameOrNull(const std::optional<std::string>& name) {
  return name ? nlohmann::json(*name) : nlohmann::json(nullptr);
}

nlohmann::json PairingJson(const PairingView& p) {
  return {{"group", p.group}, {"heat", p.heat}, {"label", p.label}, {"entrants", {p.first, p.second}}};
}

nlohmann::json HeatJson(const HeatView& h) {
  return {{"heat", h.heat},     {"label", h.label}, {"blue", h.blue},
          {"gold", h.gold},     {"winner", h.winner}, {"loser", h.loser},
          {"lane", h.lane == 'B' ? nlohmann::json("blue") : h.lane == 'G' ? nlohmann::json("gold") : nlohmann::json(nullptr)},
          {"time", h.time},     {"speed", h.speed}};
}

nlohmann::json LaneJson(const LaneTotals& t) {
  return {{"victories", t.victories}, {"average", t.victories > 0 ? nlohmann::json(AverageText(t.timeSumMs, t.victories)) : nlohmann::json(nullptr)}};
}

}  // namespace

std::string HtmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  return out;
}

std::string CsvField(const std::string& text) {
  std::string t = text;
  if (!t.empty() && (t[0] == '=' || t[0] == '+' || t[0] == '-' || t[0] == '@' || t[0] == '\t' || t[0] == '\r'))
    t = "'" + t;
  if (t.find_first_of(",\"\r\n") == std::string::npos) return t;
  std::string out = "\"";
  for (char c : t) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string HtmlPage(const DerbyView& v) {
  std::string out;
  out.reserve(16384);
  out += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<noscript><meta http-equiv=\"refresh\" content=\"5\"></noscript>\n"
         "<title>Derby board</title><style>";
  out += kStyle;
  out += "</style></head>\n<body>\n<header><h1>Derby board</h1></header>\n<main>\n";
  if (!v.problem.empty()) out += "<p class=\"problem\">Name list not read: " + HtmlEscape(v.problem) + "</p>\n";
  if (v.now) {
    out += "<div class=\"now\"><h2>Now racing</h2><div class=\"pair\">";
    Pair(out, *v.now);
    out += "</div></div>\n";
    if (!v.next.empty()) {
      out += "<h2>On deck</h2><ol class=\"deck\">\n";
      for (const PairingView& p : v.next) {
        out += "<li>";
        Pair(out, p);
        out += "</li>\n";
      }
      out += "</ol>\n";
    }
  } else if (v.finished) {
    out += "<div class=\"now\"><h2>The derby is over</h2></div>\n";
  } else {
    out += "<div class=\"now\"><h2>No groups yet</h2></div>\n";
  }
  out += "<div class=\"groups\">\n";
  for (const GroupView& g : v.groups) GroupSection(out, g);
  out += "</div>\n<h2>Lanes</h2><div class=\"scroll\"><table class=\"lanes\"><tr><th></th><th>Victories</th><th>Average time</th></tr>\n";
  out += "<tr><td class=\"blue\">Blue</td><td class=\"n\">" + std::to_string(v.lanes.blue.victories) +
         "</td><td class=\"n\">" + Average(v.lanes.blue) + "</td></tr>\n";
  out += "<tr><td class=\"gold\">Gold</td><td class=\"n\">" + std::to_string(v.lanes.gold.victories) +
         "</td><td class=\"n\">" + Average(v.lanes.gold) + "</td></tr>\n";
  LaneTotals overall;
  overall.victories = static_cast<std::int16_t>(v.lanes.overallCount);
  overall.timeSumMs = v.lanes.overallSumMs;
  out += "<tr><td>Overall</td><td class=\"n\">" + std::to_string(v.lanes.blue.victories + v.lanes.gold.victories) +
         "</td><td class=\"n\">" + Average(overall) + "</td></tr>\n</table></div>\n";
  out += "</main>\n<footer>Read-only board; <a href=\"/derby.json\">derby.json</a>, "
         "<a href=\"/results.csv\">results.csv</a></footer>\n<script>";
  out += kScript;
  out += "</script>\n</body></html>\n";
  return out;
}

std::string JsonData(const DerbyView& v) {
  nlohmann::json groups = nlohmann::json::array();
  for (const GroupView& g : v.groups) {
    nlohmann::json entrants = nlohmann::json::array(), heats = nlohmann::json::array();
    for (const EntrantView& e : g.entrants)
      entrants.push_back({{"name", e.name}, {"wins", e.wins}, {"losses", e.losses}, {"out", e.out},
                          {"place", e.place ? nlohmann::json(e.place) : nlohmann::json(nullptr)}});
    for (const HeatView& h : g.heats) heats.push_back(HeatJson(h));
    groups.push_back({{"name", g.name},
                      {"entrants", entrants},
                      {"heats", heats},
                      {"finished", g.finished},
                      {"places", {{"first", NameOrNull(g.first)}, {"second", NameOrNull(g.second)}, {"third", NameOrNull(g.third)}}}});
  }
  nlohmann::json next = nlohmann::json::array();
  for (const PairingView& p : v.next) next.push_back(PairingJson(p));
  LaneTotals overall;
  overall.victories = static_cast<std::int16_t>(v.lanes.overallCount);
  overall.timeSumMs = v.lanes.overallSumMs;
  nlohmann::json j = {{"groups", groups},
                      {"now", v.now ? PairingJson(*v.now) : nlohmann::json(nullptr)},
                      {"next", next},
                      {"finished", v.finished},
                      {"lanes", {{"blue", LaneJson(v.lanes.blue)}, {"gold", LaneJson(v.lanes.gold)}, {"overall", LaneJson(overall)}}},
                      {"problem", v.problem.empty() ? nlohmann::json(nullptr) : nlohmann::json(v.problem)},
                      {"skipped", v.skipped}};
  // Invalid bytes cannot reach here (every name went through the code page table),
  // but a board must never stop over one.
  return j.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::string CsvRecords(const DerbyView& v) {
  std::string out = "group,heat,blue,gold,winner,loser,lane,time,speed\r\n";
  for (const RecordRow& r : v.records) {
    const HeatView& h = r.heat;
    out += CsvField(r.group) + "," + std::to_string(h.heat) + "," + CsvField(h.blue) + "," + CsvField(h.gold) + "," +
           CsvField(h.winner) + "," + CsvField(h.loser) + "," + LaneName(h.lane) + "," + CsvField(h.time) + "," +
           CsvField(h.speed) + "\r\n";
  }
  return out;
}

Pages RenderPages(const DerbyView& view) {
  Pages p;
  p.html.body = HtmlPage(view);
  p.json.body = JsonData(view);
  p.csv.body = CsvRecords(view);
  p.html.type = "text/html; charset=utf-8";
  p.json.type = "application/json";
  p.csv.type = "text/csv; charset=utf-8";
  for (Document* d : {&p.html, &p.json, &p.csv}) d->etag = Etag(d->body);
  return p;
}

const Document* Pages::Find(std::string_view path) const {
  if (path == "/") return &html;
  if (path == "/derby.json") return &json;
  if (path == "/results.csv") return &csv;
  const auto it = more.find(path);
  return it == more.end() ? nullptr : &it->second;
}

}  // namespace slop::board

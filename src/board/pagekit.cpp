// The parts every board document shares.
#include "board/pagekit.h"

namespace slop::board {

const char kPhoneStyle[] = R"(
:root{color-scheme:dark}
*{box-sizing:border-box}
body{margin:0;font-family:system-ui,sans-serif;background:#0b1020;color:#eef;font-size:clamp(16px,1.4vw,22px);overflow-wrap:anywhere}
header,main{padding:0.5em 0.8em}
header{display:flex;flex-wrap:wrap;align-items:baseline;gap:0 1em}
h1{margin:0;font-size:1.3em}
#live{margin:0;color:#f96;font-weight:bold}
#live:empty{display:none}
a{color:#9cf}
.meta{color:#abd;margin:0.2em 0}
table{border-collapse:collapse;width:100%}
th,td{text-align:left;padding:0.15em 0.3em;border-bottom:1px solid #234;vertical-align:top}
th{color:#abd;font-weight:normal}
.n{text-align:right}
th,.n,.marks{overflow-wrap:normal;white-space:nowrap}
.marks{white-space:nowrap;letter-spacing:0.1em;color:#f96}
.out{color:#778}
.place{color:#fc3;font-weight:bold}
.blue{color:#6af}.gold{color:#fc3}
.places{font-size:1.1em}
a.who{color:inherit;text-decoration:underline;text-decoration-color:#567;text-underline-offset:0.15em}
form.find{display:flex;gap:0.4em;margin:0.3em 0;flex:1 1 14em;max-width:30em}
form.find input{flex:1;min-width:0;font:inherit;padding:0.25em 0.4em;border-radius:0.3em;border:1px solid #567;background:#101830;color:inherit}
form.find button{font:inherit;padding:0.25em 0.7em;border-radius:0.3em;border:1px solid #567;background:#234;color:inherit}
footer{padding:0.6em 1em;color:#778;font-size:0.8em})";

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

std::string PageStart(const std::string& title, std::initializer_list<std::string_view> css,
                      const std::string& header) {
  std::string out;
  out.reserve(32768);
  out +=
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<noscript><meta http-equiv=\"refresh\" content=\"5\"></noscript>\n"
      "<title>" +
      HtmlEscape(title) + "</title>\n<script src=\"/live.js\" defer></script>\n<style>";
  for (const std::string_view part : css) out += part;
  out += "</style></head>\n<body>\n<header>" + header + "<p id=\"live\"></p></header>\n<main id=\"board\">\n";
  return out;
}

std::string PageEnd(const std::string& footer) {
  std::string out = "</main>\n";
  if (!footer.empty()) out += "<footer>" + footer + "</footer>\n";
  return out + "</body></html>\n";
}

std::string HeatName(const std::string& group, int heat) { return group + " heat " + std::to_string(heat); }

std::string LossMarks(const EntrantView& e) {
  std::string marks;
  for (int i = 0; i < 3; ++i) marks += i < e.losses ? "\u25CF" : "\u25CB";  // filled and hollow circles
  std::string out = "<span class=\"marks\" title=\"" + std::to_string(e.losses) + " lost\">" + marks + "</span>";
  if (e.out && !e.place) out += " out";
  return out;
}

std::string PlaceText(int place) {
  switch (place) {
    case 1: return "First place";
    case 2: return "Second place";
    case 3: return "Third place";
    default: return "";
  }
}

std::string TimeText(const std::string& time) { return time.empty() ? time : time + " s"; }

std::string FromText(int from) {
  if (from > 0) return "Winner of heat " + std::to_string(from);
  if (from < 0) return "Loser of heat " + std::to_string(-from);
  return "";
}

std::string EntrantLink(const EntrantView& e) {
  return "<a class=\"who\" href=\"" + HtmlEscape(e.path) + "\">" + HtmlEscape(e.name) + "</a>";
}

const GroupView* GroupNamed(const DerbyView& v, const std::string& name) {
  for (const GroupView& g : v.groups)
    if (g.name == name) return &g;
  return nullptr;
}

std::string EntrantNamed(const DerbyView& v, const std::string& group, const std::string& name) {
  if (const GroupView* g = GroupNamed(v, group))
    for (const EntrantView& e : g->entrants)
      if (e.name == name) return EntrantLink(e);
  return HtmlEscape(name);
}

std::string SearchForm(const std::string& query) {
  return "<form class=\"find\" action=\"/search\" method=\"get\" role=\"search\"><input type=\"search\" "
         "name=\"q\" value=\"" +
         HtmlEscape(query) +
         "\" placeholder=\"Find an entrant\" aria-label=\"Find an entrant by name\"><button>Find</button></form>";
}

}  // namespace slop::board

// The pages are drawn on the server, so they work without JavaScript (a refresh tag
// reloads them); with JavaScript the live script fetches a page again as soon as the
// server says the board changed.
//
// Every phone in the hall fetches the board again after each saved heat, so it carries
// only what every parent needs: the heat racing, an index of the groups, each group's
// figures and next heats, the search box and the track's fairness. A group's standings
// and heats run are on its own page, an entrant's heats on the entrant's.
#include "board/pages.h"
#include "board/pagekit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "board/entrants.h"

namespace slop::board {

namespace {

std::string LaneName(char lane) { return lane == 'B' ? "Blue" : lane == 'G' ? "Gold" : ""; }

// Made for a phone first (360 px and up: nothing wider than the screen, so it scrolls
// down only); on a wide screen the groups stand side by side.
const char kStyle[] = R"(
h2{margin:1em 0 0.3em;font-size:1.2em;border-bottom:2px solid #345}
h2 a{color:inherit}
h3{margin:0.8em 0 0.2em;font-size:1em;color:#abd}
.now{background:#123;border:3px solid #fc3;border-radius:0.4em;padding:0.4em 0.7em;margin:0.5em 0}
.now h2{margin:0;border:0}
.now .pair{font-size:1.6em;font-weight:bold;margin:0.1em 0}
.state{color:#fc3;font-weight:bold}
.heat{color:#fc3;font-weight:bold}
.vs{color:#889;font-weight:normal;margin:0 0.3em}
.last{margin:0.4em 0}
ol.deck{margin:0.2em 0;padding-left:1.8em}
ol.next{margin:0.1em 0;padding:0;list-style:none}
ol.next li{margin:0.1em 0}
.groups{display:grid;grid-template-columns:repeat(auto-fit,minmax(min(100%,24em),1fr));gap:0 1.5em}
.group h2{margin-top:0.7em}
.group .meta,.group .places{margin:0.1em 0}
.more{margin:0.15em 0 0.4em}
.won{color:#7d7;font-weight:bold}
details summary{cursor:pointer;color:#9cf;font-weight:bold}
nav.index ul{list-style:none;margin:0.3em 0;padding:0;display:grid;grid-template-columns:repeat(auto-fill,minmax(9em,1fr));gap:0.15em 0.8em}
nav.index li{display:flex;justify-content:space-between;gap:0.4em;border-bottom:1px solid #234}
nav.index .pg{color:#abd;font-size:0.85em;white-space:nowrap}
ol.final{list-style:none;margin:0.2em 0;padding:0}
ol.final li{border-bottom:1px solid #234;padding:0.2em 0}
ol.final .g{font-weight:bold;margin-right:0.3em}
ol.final .p{white-space:nowrap;margin-right:0.5em}
)";

void Pair(std::string& out, const DerbyView& v, const PairingView& p, bool heatName) {
  if (heatName)
    out += "<span class=\"heat\">" + HtmlEscape(HeatName(p.group, p.heat)) + "</span> ";
  else
    out += "<span class=\"heat\">Heat " + std::to_string(p.heat) + "</span> ";
  out += EntrantNamed(v, p.group, p.first) + "<span class=\"vs\">vs</span>" + EntrantNamed(v, p.group, p.second);
}

void NowRacing(std::string& out, const DerbyView& v, const PairingView& p) {
  out += "<section class=\"now\"><h2>Now racing" + std::string(p.rerun ? " (run again)" : "") +
         "</h2><p class=\"pair\"><span class=\"heat\">" + HtmlEscape(HeatName(p.group, p.heat)) + "</span></p>";
  if (!p.blue.empty() || !p.gold.empty())
    out += "<p class=\"pair\"><span class=\"blue\">Blue</span> " + EntrantNamed(v, p.group, p.blue) +
           "<br><span class=\"gold\">Gold</span> " + EntrantNamed(v, p.group, p.gold) + "</p>";
  else
    out += "<p class=\"pair\">" + EntrantNamed(v, p.group, p.first) + "<span class=\"vs\">vs</span>" +
           EntrantNamed(v, p.group, p.second) + "</p>";
  if (!p.state.empty()) out += "<p class=\"state\">" + HtmlEscape(p.state) + "</p>";
  out += "</section>\n";
}

void LastResult(std::string& out, const DerbyView& v, const ResultView& r) {
  out += "<p class=\"last\">Last result: <span class=\"heat\">" + HtmlEscape(HeatName(r.group, r.heat)) + "</span> ";
  if (r.tie) {
    out += "a tie, run again</p>\n";
    return;
  }
  const std::string lane = LaneName(r.lane);
  out += "<span class=\"won\">" + EntrantNamed(v, r.group, r.winner) + "</span> won";
  if (!lane.empty())
    out += " on <span class=\"" + std::string(r.lane == 'B' ? "blue" : "gold") + "\">" + lane + "</span>";
  if (!r.time.empty()) out += ", " + HtmlEscape(TimeText(r.time));
  if (!r.speed.empty()) out += ", " + HtmlEscape(r.speed) + " mph";
  out += "</p>\n";
}

// The id of a group's part of the phone page.
std::string Anchor(std::size_t group) { return "g" + std::to_string(group + 1); }

// The index of the groups: each name leads to its part of the page, "page" to its own.
void Index(std::string& out, const DerbyView& v) {
  out += "<nav class=\"index\"><h2>Groups</h2><ul>\n";
  for (std::size_t i = 0; i < v.groups.size(); ++i) {
    const GroupView& g = v.groups[i];
    out += "<li><a href=\"#" + Anchor(i) + "\">" + HtmlEscape(g.name) + "</a><a class=\"pg\" href=\"" +
           HtmlEscape(g.path) + "\">page &rsaquo;</a></li>\n";
  }
  out += "</ul></nav>\n";
}

// Once the derby is over, every group's three places come first, a line or two each,
// no name broken.
void FinalPlaces(std::string& out, const DerbyView& v) {
  out += "<h2>Places</h2><ol class=\"final\">\n";
  for (const GroupView& g : v.groups) {
    out += "<li><a class=\"g\" href=\"" + HtmlEscape(g.path) + "\">" + HtmlEscape(g.name) + "</a>";
    const char* words[] = {"1st", "2nd", "3rd"};
    const std::optional<std::string>* places[] = {&g.first, &g.second, &g.third};
    for (std::size_t i = 0; i < 3; ++i)
      if (*places[i])
        out += " <span class=\"p\"><span class=\"place\">" + std::string(words[i]) + "</span> " +
               EntrantNamed(v, g.name, **places[i]) + "</span>";
    out += "</li>\n";
  }
  out += "</ol>\n";
}

// A group on the phone page: its figures, places and next heats; the rest on its page.
void GroupSection(std::string& out, const DerbyView& v, std::size_t index) {
  constexpr std::size_t kNextShown = 2;
  const GroupView& g = v.groups[index];
  out += "<section class=\"group\" id=\"" + Anchor(index) + "\"><h2><a href=\"" + HtmlEscape(g.path) + "\">" +
         HtmlEscape(g.name) + "</a></h2>\n<p class=\"meta\">" + GroupMeta(g) + "</p>\n";
  PlacesLine(out, v, g);
  std::vector<const PairingView*> next;
  if (v.now && v.now->group == g.name) next.push_back(&*v.now);
  for (const PairingView& p : v.next)
    if (p.group == g.name) next.push_back(&p);
  if (!next.empty()) {
    out += "<ol class=\"next\">";
    for (std::size_t i = 0; i < next.size() && i < kNextShown; ++i) {
      out += "<li>";
      Pair(out, v, *next[i], false);
      if (v.now && next[i] == &*v.now) out += " <span class=\"state\">now racing</span>";
      out += "</li>";
    }
    out += "</ol>\n";
  }
  out += "<p class=\"more\"><a href=\"" + HtmlEscape(g.path) + "\">";
  if (next.size() > kNextShown)
    out += std::to_string(next.size() - kNextShown) + " more on deck, standings";
  else
    out += "Standings";
  out += ", heats run and bracket &rsaquo;</a></p>\n</section>\n";
}

}  // namespace

void PlacesLine(std::string& out, const DerbyView& v, const GroupView& g) {
  if (!g.first && !g.second && !g.third) return;
  out += "<p class=\"places\">";
  if (g.first) out += "First: <span class=\"place\">" + EntrantNamed(v, g.name, *g.first) + "</span> ";
  if (g.second) out += "Second: <span class=\"place\">" + EntrantNamed(v, g.name, *g.second) + "</span> ";
  if (g.third) out += "Third: <span class=\"place\">" + EntrantNamed(v, g.name, *g.third) + "</span>";
  out += "</p>\n";
}

std::string GroupMeta(const GroupView& g) {
  std::string out = std::to_string(g.heatsRun) + (g.heatsRun == 1 ? " heat run" : " heats run");
  if (g.finished) return out + ", finished";
  if (g.mostToRace == 0) return out + ", none to go";
  return out + ", at most " + std::to_string(g.mostToRace) + " to go";
}

std::string EntrantTable(const GroupView& g) {
  std::string out =
      "<table class=\"entrants\"><thead><tr><th>Entrant</th><th "
      "class=\"n\">Won</th><th>Lost</th></tr></thead><tbody>\n";
  for (const EntrantView& e : g.entrants) {
    out += std::string("<tr") + (e.out && !e.place ? " class=\"out\"" : "") + "><td>" + EntrantLink(e);
    if (e.place) out += " <span class=\"place\">" + PlaceText(e.place) + "</span>";
    out += "</td><td class=\"n\">" + std::to_string(e.wins) + "</td><td>" + LossMarks(e) + "</td></tr>\n";
  }
  return out + "</tbody></table>\n";
}

std::string HeatsRun(const DerbyView& v, const GroupView& g) {
  if (g.heats.empty()) return {};
  std::string out = "<h2>Heats run</h2><ol class=\"heats\">\n";
  for (const HeatView& h : g.heats) {
    const bool blueWon = h.winner == h.blue && h.lane != 'G';
    auto side = [&](const std::string& name, const char* lane, bool won) {
      return std::string(won ? "<span class=\"won\">" : "<span>") + EntrantNamed(v, g.name, name) +
             "</span> <span class=\"" + lane + "\">" + (lane[0] == 'b' ? "Blue" : "Gold") + "</span>";
    };
    out += "<li><span class=\"heat\">Heat " + std::to_string(h.heat) + "</span> " + HtmlEscape(TimeText(h.time));
    if (!h.speed.empty()) out += " &middot; " + HtmlEscape(h.speed) + " mph";
    out += "<br>" + side(h.blue, "blue", blueWon) + " <span class=\"vs\">vs</span> " + side(h.gold, "gold", !blueWon) +
           "</li>\n";
  }
  return out + "</ol>\n";
}

namespace {

// The JSON is written directly, as nlohmann-json's compact form writes it (members in
// the byte order of their names, UTF-8 kept as it is): building its tree first cost
// half of every rebuild in an unoptimised build. Every object below lists its members
// in that order.
class Json {
 public:
  explicit Json(std::string& out) : out_(out) {}
  // A member's name, after the separator its object needs.
  Json& Key(const char* name) {
    out_ += first_ ? "\"" : ",\"";
    first_ = false;
    out_ += name;
    out_ += "\":";
    return *this;
  }
  Json& Open(char bracket) {
    out_ += bracket;
    first_ = true;
    return *this;
  }
  Json& Close(char bracket) {
    out_ += bracket;
    first_ = false;
    return *this;
  }
  // An array's next element.
  Json& Next() {
    if (!first_) out_ += ',';
    first_ = false;
    return *this;
  }
  Json& Str(const std::string& text) {
    // Plain ASCII text needs only its quotes and backslashes escaped; anything else
    // goes through the library, which checks the UTF-8 (a board must never stop over
    // a bad byte: it is replaced).
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f; })) {
      out_ += '"';
      for (char c : text) {
        if (c == '"' || c == '\\') out_ += '\\';
        out_ += c;
      }
      out_ += '"';
    } else {
      out_ += nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    return *this;
  }
  Json& Int(long long n) {
    out_ += std::to_string(n);
    return *this;
  }
  Json& Bool(bool b) {
    out_ += b ? "true" : "false";
    return *this;
  }
  Json& Null() {
    out_ += "null";
    return *this;
  }
  Json& StrOrNull(const std::optional<std::string>& text) { return text ? Str(*text) : Null(); }
  // "" is written as null.
  Json& TextOrNull(const std::string& text) { return text.empty() ? Null() : Str(text); }
  Json& Lane(char lane) { return lane == 'B' ? Str("blue") : lane == 'G' ? Str("gold") : Null(); }

  // The text written so far, for a number in a form of its own.
  std::string& out() { return out_; }

 private:
  std::string& out_;
  bool first_ = true;
};

// The members of a pairing, in their order, with the heat now racing's own between
// them ("blue" first, "gold" after "entrants", "rerun" and "state" last).
void PairingJson(Json& j, const PairingView& p, bool now) {
  j.Open('{');
  if (now) j.Key("blue").TextOrNull(p.blue);
  j.Key("entrants").Open('[').Next().Str(p.first).Next().Str(p.second).Close(']');
  if (now) j.Key("gold").TextOrNull(p.gold);
  j.Key("group").Str(p.group).Key("heat").Int(p.heat).Key("label").Str(p.label).Key("name").Str(
      HeatName(p.group, p.heat));
  if (now) j.Key("rerun").Bool(p.rerun).Key("state").TextOrNull(p.state);
  j.Close('}');
}

void ResultJson(Json& j, const ResultView& r) {
  j.Open('{').Key("group").Str(r.group).Key("heat").Int(r.heat).Key("label").Str(r.label).Key("lane").Lane(r.lane);
  j.Key("loser")
      .Str(r.loser)
      .Key("name")
      .Str(HeatName(r.group, r.heat))
      .Key("speed")
      .Str(r.speed)
      .Key("tie")
      .Bool(r.tie);
  j.Key("time").Str(r.time).Key("winner").Str(r.winner).Close('}');
}

void HeatJson(Json& j, const std::string& group, const HeatView& h) {
  j.Open('{').Key("blue").Str(h.blue).Key("gold").Str(h.gold).Key("heat").Int(h.heat).Key("label").Str(h.label);
  j.Key("lane")
      .Lane(h.lane)
      .Key("loser")
      .Str(h.loser)
      .Key("name")
      .Str(HeatName(group, h.heat))
      .Key("speed")
      .Str(h.speed);
  j.Key("time").Str(h.time).Key("winner").Str(h.winner).Close('}');
}

const char* StateName(BracketHeatView::State s) {
  switch (s) {
    case BracketHeatView::State::Paired: return "paired";
    case BracketHeatView::State::Bye: return "bye";
    case BracketHeatView::State::Raced: return "raced";
    case BracketHeatView::State::NotNeeded: return "not needed";
    default: return "waiting";
  }
}

// A raced heat adds its lane, speed and time; a waiting one where its entrants come
// from. Blue and Gold are lanes, so only a heat raced or at the gate has them.
void BracketJson(Json& j, const BracketHeatView& b) {
  const bool raced = b.state == BracketHeatView::State::Raced, waiting = b.state == BracketHeatView::State::Waiting;
  j.Open('{').Key("blue").TextOrNull(b.blue);
  if (waiting) j.Key("bye").Bool(b.byeAhead);
  j.Key("entrants").Open('[').Next().TextOrNull(b.first).Next().TextOrNull(b.second).Close(']');
  if (waiting) j.Key("from").Open('[').Next().Int(b.blueFrom).Next().Int(b.goldFrom).Close(']');
  j.Key("gold").TextOrNull(b.gold).Key("heat").Int(b.heat);
  if (raced) j.Key("lane").Lane(b.lane).Key("speed").Str(b.speed);
  j.Key("stage").Int(b.stage).Key("state").Str(StateName(b.state));
  if (raced) j.Key("time").Str(b.time);
  j.Key("winner").TextOrNull(b.winner).Close('}');
}

void LaneJson(Json& j, const LaneTotals& t) {
  j.Open('{').Key("average");
  if (t.victories > 0)
    j.Str(AverageText(t.timeSumMs, t.victories));
  else
    j.Null();
  j.Key("victories").Int(t.victories).Close('}');
}

// The track's fairness with its figures worked out, so that a reader need not redo them.
void FairnessJson(Json& j, const LaneFairness& f) {
  const ShareInterval w = f.BlueShare();
  // Four decimals are plenty; the library's own form of the number keeps the
  // document what it would write.
  auto number = [&](double x) -> Json& {
    j.out() += nlohmann::json(std::round(x * 1e4) / 1e4).dump();
    return j;
  };
  auto average = [&](std::int64_t sum, int count) -> Json& {
    return count > 0 ? j.Str(AverageText(sum, count)) : j.Null();
  };
  j.Open('{').Key("blue").Int(f.blue).Key("blueAverage");
  average(f.blueSumMs, f.blue).Key("blueShare");
  if (f.heats > 0)
    number(static_cast<double>(f.blue) / f.heats);
  else
    j.Null();
  j.Key("faster");
  if (f.Telling())
    j.Str(f.blue * 2 > f.heats ? "blue" : "gold");
  else
    j.Null();
  j.Key("gold").Int(f.gold).Key("goldAverage");
  average(f.goldSumMs, f.gold).Key("heats").Int(f.heats).Key("interval").Open('[').Next();
  number(w.low).Next();
  number(w.high).Close(']').Key("p");
  number(f.P()).Key("rematches").Int(f.rematches).Key("sameCar").Int(f.sameCar).Key("sameLane").Int(f.sameLane);
  j.Key("tellingWins").Int(SmallestTellingWins(f.heats)).Close('}');
}

void GroupJson(Json& j, const GroupView& g) {
  j.Open('{').Key("bracket").Open('[');
  for (const BracketHeatView& b : g.bracket) BracketJson(j.Next(), b);
  j.Close(']').Key("entrants").Open('[');
  for (const EntrantView& e : g.entrants) {
    j.Next().Open('{').Key("losses").Int(e.losses).Key("name").Str(e.name).Key("out").Bool(e.out);
    j.Key("path").Str(e.path).Key("place");
    if (e.place)
      j.Int(e.place);
    else
      j.Null();
    j.Key("wins").Int(e.wins).Close('}');
  }
  j.Close(']').Key("finished").Bool(g.finished).Key("heats").Open('[');
  for (const HeatView& h : g.heats) HeatJson(j.Next(), g.name, h);
  j.Close(']').Key("heatsRun").Int(g.heatsRun).Key("mostToRace").Int(g.mostToRace).Key("name").Str(g.name);
  j.Key("path").Str(g.path).Key("places").Open('{').Key("first").StrOrNull(g.first).Key("second").StrOrNull(g.second);
  j.Key("third").StrOrNull(g.third).Close('}').Close('}');
}

}  // namespace

std::string Etag(std::string_view body) {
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
  std::string out = PageStart("Derby board", {kPhoneStyle, kStyle}, "<h1>Derby board</h1>" + SearchForm(""));
  if (!v.problem.empty()) out += "<p class=\"problem\">Name list not read: " + HtmlEscape(v.problem) + "</p>\n";
  if (v.skipped > 0)
    out += "<p class=\"problem\">" + std::to_string(v.skipped) +
           (v.skipped == 1 ? " heat record is not an ordinary file and was left unread"
                           : " heat records are not ordinary files and were left unread") +
           "</p>\n";
  if (v.now) {
    NowRacing(out, v, *v.now);
  } else if (v.placePage) {
    out += "<section class=\"now\"><h2>" + HtmlEscape(v.placePage->group) + ": " + PlaceText(v.placePage->place) +
           "</h2><p class=\"pair\">" + EntrantNamed(v, v.placePage->group, v.placePage->name) + "</p></section>\n";
  } else if (v.finished) {
    out += "<section class=\"now\"><h2>The derby is over</h2></section>\n";
    FinalPlaces(out, v);
  } else if (!v.groups.empty()) {
    if (!v.next.empty()) {
      // Nothing on the operator's screen races: the heat the race takes next.
      out += "<section class=\"now\"><h2>Next up</h2><p class=\"pair\">";
      Pair(out, v, v.next.front(), true);
      out += "</p></section>\n";
    } else {
      // Every heat is run, and the race program has places still to show.
      out += "<section class=\"now\"><h2>All heats run: the places are being announced</h2></section>\n";
    }
  } else {
    out += "<section class=\"now\"><h2>No groups yet</h2></section>\n";
  }
  if (v.last) LastResult(out, v, *v.last);
  if (!v.groups.empty()) Index(out, v);
  if (!v.next.empty()) {
    // Folded: a stage of 25 groups can have a hundred heats paired, and each group's
    // own next heats stand in its part below.
    out += "<details class=\"deck\"><summary>On deck: " + std::to_string(v.next.size()) +
           (v.next.size() == 1 ? " heat" : " heats") + " paired</summary><ol class=\"deck\">\n";
    for (const PairingView& p : v.next) {
      out += "<li>";
      Pair(out, v, p, true);
      out += "</li>\n";
    }
    out += "</ol></details>\n";
  }
  out += "<div class=\"groups\">\n";
  for (std::size_t i = 0; i < v.groups.size(); ++i) GroupSection(out, v, i);
  out += "</div>\n" + FairnessSection(v.fairness);
  return out + PageEnd(
                   "Read-only board; <a href=\"/search\">every entrant</a>, <a href=\"/show\">projector view</a>, "
                   "<a href=\"/derby.json\">derby.json</a>, <a href=\"/results.csv\">results.csv</a>");
}

std::string JsonData(const DerbyView& v) {
  // Compact: every phone fetches it again at each change.
  std::string out;
  out.reserve(400000);
  Json j(out);
  j.Open('{').Key("fairness");
  FairnessJson(j, v.fairness);
  j.Key("finished").Bool(v.finished).Key("groups").Open('[');
  for (const GroupView& g : v.groups) GroupJson(j.Next(), g);
  LaneTotals overall;
  overall.victories = static_cast<std::int16_t>(v.lanes.overallCount);
  overall.timeSumMs = v.lanes.overallSumMs;
  j.Close(']').Key("lanes").Open('{');
  LaneJson(j.Key("blue"), v.lanes.blue);
  LaneJson(j.Key("gold"), v.lanes.gold);
  LaneJson(j.Key("overall"), overall);
  j.Close('}').Key("last");
  if (v.last)
    ResultJson(j, *v.last);
  else
    j.Null();
  j.Key("live").Bool(v.live).Key("next").Open('[');
  for (const PairingView& p : v.next) PairingJson(j.Next(), p, false);
  j.Close(']').Key("now");
  if (v.now)
    PairingJson(j, *v.now, true);
  else
    j.Null();
  j.Key("problem").TextOrNull(v.problem).Key("skipped").Int(v.skipped).Close('}');
  return out + "\n";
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

std::string ShowAddress(const std::vector<std::string>& addresses) {
  // The phones need an address of the hall's network, not this machine's own.
  for (const std::string& a : addresses)
    if (a.rfind("http://127.", 0) != 0 && a.rfind("http://[::1]", 0) != 0) return a;
  return addresses.empty() ? std::string() : addresses.front();
}

Pages RenderPages(const DerbyView& view, const std::vector<std::string>& addresses) {
  Pages p;
  p.html.body = HtmlPage(view);
  p.json.body = JsonData(view);
  p.csv.body = CsvRecords(view);
  p.html.type = "text/html; charset=utf-8";
  p.json.type = "application/json";
  p.csv.type = "text/csv; charset=utf-8";
  for (Document* d : {&p.html, &p.json, &p.csv}) d->etag = Etag(d->body);
  auto html = [](std::string body) {
    Document d;
    d.body = std::move(body);
    d.type = "text/html; charset=utf-8";
    d.etag = Etag(d.body);
    return d;
  };
  auto add = [&](const std::string& path, std::string body) { p.more.emplace(path, html(std::move(body))); };
  add("/show", ShowPage(view, ShowAddress(addresses)));
  for (std::size_t g = 0; g < view.groups.size(); ++g) {
    const GroupView& group = view.groups[g];
    add(group.path, BracketPage(view, group));
    for (std::size_t e = 0; e < group.entrants.size(); ++e) add(group.entrants[e].path, EntrantPage(view, g, e));
  }
  // The first of two paths that fold alike keeps the folded one.
  for (const auto& [path, doc] : p.more) p.folded.emplace(FoldPath(path), path);
  p.missing = html(NotFoundPage());
  p.view = std::make_shared<const DerbyView>(view);
  return p;
}

std::string FoldPath(std::string_view path) {
  auto hex = [](char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
  };
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    char c = path[i];
    if (c == '%' && i + 2 < path.size() && hex(path[i + 1]) >= 0 && hex(path[i + 2]) >= 0) {
      c = static_cast<char>(hex(path[i + 1]) * 16 + hex(path[i + 2]));
      i += 2;
    }
    out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

const Document* Pages::Find(std::string_view path) const {
  if (path == "/") return &html;
  if (path == "/derby.json") return &json;
  if (path == "/results.csv") return &csv;
  auto it = more.find(path);
  if (it == more.end()) {
    const auto f = folded.find(FoldPath(path));
    if (f != folded.end()) it = more.find(f->second);
  }
  return it == more.end() ? nullptr : &it->second;
}

Document Pages::Search(std::string_view query) const {
  Document d;
  d.body = SearchPage(view ? *view : DerbyView{}, QueryValue(query, "q"));
  d.type = "text/html; charset=utf-8";
  d.etag = Etag(d.body);
  return d;
}

}  // namespace slop::board

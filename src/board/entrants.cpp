// An entrant's next heat from the brackets of every group, in the running order of the
// whole derby, and the folding of names that lets "jose" find JOSÉ.
#include "board/entrants.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <tuple>

#include "model/bracketmodel.h"

namespace slop::board {

namespace {

using State = BracketHeatView::State;

// Where a heat stands in the running order of the whole derby: a stage of every group
// in turn, each group's heats of the stage in its own order.
std::tuple<int, std::size_t, int> OrderKey(std::size_t group, int heat) {
  // Each heat's place in a group's running order, looked up once: every entrant page
  // of a build asks for it of every heat of the derby.
  static const std::array<int, kHeats + 1> at = [] {
    std::array<int, kHeats + 1> a{};
    const auto& order = HeatsInRunningOrder();
    for (std::size_t i = 0; i < order.size(); ++i) a[static_cast<std::size_t>(order[i])] = static_cast<int>(i);
    return a;
  }();
  return {StageOfHeat(heat), group, at[static_cast<std::size_t>(heat)]};
}

const BracketHeatView* HeatIn(const GroupView& g, int heat) {
  for (const BracketHeatView& b : g.bracket)
    if (b.heat == heat) return &b;
  return nullptr;
}

// A heat's entrants in the bracket's order, whether or not it is raced yet.
bool Races(const BracketHeatView& b, const std::string& name) { return b.first == name || b.second == name; }

// Heats that will race before `group`'s heat `heat`: every decided pairing and every
// waiting heat that is no bye, earlier in the running order; a rematch that may not be
// needed counts only in the upper figure.
void CountBefore(const DerbyView& v, std::size_t group, int heat, NextHeat& n) {
  const auto key = OrderKey(group, heat);
  for (std::size_t gi = 0; gi < v.groups.size(); ++gi)
    for (const BracketHeatView& b : v.groups[gi].bracket) {
      if (OrderKey(gi, b.heat) >= key) continue;
      const bool rematch = b.heat == 49 || b.heat == 50;
      if (b.state == State::Paired || (b.state == State::Waiting && !b.byeAhead && !rematch)) {
        ++n.before;
        ++n.atMost;
      } else if (b.state == State::Waiting && rematch) {
        ++n.atMost;
      }
    }
  // A saved heat raced again on the operator's screen runs before it too.
  if (v.now)
    for (std::size_t gi = 0; gi < v.groups.size(); ++gi)
      if (v.groups[gi].name == v.now->group)
        if (const BracketHeatView* b = HeatIn(v.groups[gi], v.now->heat);
            b && b->state == State::Raced && OrderKey(gi, b->heat) != key) {
          ++n.before;
          ++n.atMost;
        }
}

// Whether the winner (from > 0) or the loser (from < 0) of a heat is somebody: a heat
// with nobody at all is left out of the bracket, and a bye's loser is nobody.
bool Somebody(const GroupView& g, int from) {
  const BracketHeatView* b = HeatIn(g, std::abs(from));
  if (!b) return false;
  if (from > 0) return true;
  return b->state != State::Bye && !(b->state == State::Waiting && b->byeAhead);
}

void AppendFolded(std::string& out, char32_t c) {
  // Latin-1 letters with their marks taken off, from U+00C0.
  static const char* const kLatin1[] = {
      "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",   // C0..CF
      "d", "n", "o", "o", "o", "o", "o",  "x", "o", "u", "u", "u", "u", "y", "th", "ss",  // D0..DF
      "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",   // E0..EF
      "d", "n", "o", "o", "o", "o", "o",  "/", "o", "u", "u", "u", "u", "y", "th", "y",   // F0..FF
  };
  if (c >= 'A' && c <= 'Z') {
    out += static_cast<char>(c - 'A' + 'a');
  } else if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7) {
    out += kLatin1[c - 0xC0];
  } else if (c == 0x192) {
    out += 'f';  // the code page's florin, a hooked f
  } else {
    // Anything else stays as it is, in UTF-8.
    if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
    } else {
      if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
      } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      }
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

NextHeat NextHeatOf(const DerbyView& v, std::size_t group, std::size_t entrant) {
  NextHeat n;
  const GroupView& g = v.groups.at(group);
  const EntrantView& e = g.entrants.at(entrant);
  if (e.out || e.place || g.finished) return n;
  auto opponent = [&](const std::string& a, const std::string& b) { return a == e.name ? b : a; };
  if (v.now && v.now->group == g.name && (v.now->first == e.name || v.now->second == e.name)) {
    n.kind = NextHeat::Kind::Now;
    n.heat = v.now->heat;
    n.opponent = opponent(v.now->first, v.now->second);
    if (const BracketHeatView* b = HeatIn(g, n.heat); b && b->state != State::Raced) CountBefore(v, group, n.heat, n);
    return n;
  }
  for (const BracketHeatView& b : g.bracket)
    if (b.state == State::Paired && Races(b, e.name)) {
      n.kind = NextHeat::Kind::Paired;
      n.heat = b.heat;
      n.opponent = opponent(b.first, b.second);
      CountBefore(v, group, b.heat, n);
      return n;
    }
  // Its last decided heat, and whether it won it: that says which heat it goes to.
  int last = 0;
  bool won = false;
  for (const BracketHeatView& b : g.bracket) {
    if ((b.state == State::Raced || b.state == State::Bye) && Races(b, e.name)) {
      last = b.heat;
      won = b.winner == e.name;
    } else if (b.state == State::NotNeeded && b.winner == e.name) {
      last = b.heat;
      won = true;
    }
  }
  if (last == 0) return n;
  // A heat ahead with nobody on the other lane is a bye: it goes on through it.
  for (int step = 0; step < 50; ++step) {
    const int from = won ? last : -last;
    const BracketHeatView* to = nullptr;
    bool blueSide = false;
    for (const BracketHeatView& b : g.bracket)
      if (b.state == State::Waiting && (b.blueFrom == from || b.goldFrom == from)) {
        to = &b;
        blueSide = b.blueFrom == from;
        break;
      }
    if (!to) {
      // Heat 43 given as a bye: the rematch is not needed and its winner goes on to the final.
      if (from != 43) return n;
      last = 49;
      continue;
    }
    if (to->byeAhead) {
      last = to->heat;
      won = true;
      continue;
    }
    int source = blueSide ? to->goldFrom : to->blueFrom;
    n.heat = to->heat;
    // An opponent that comes through a bye comes from the heat before the bye: the lane
    // of the bye that holds somebody.
    // The winner of a rematch that may not be needed comes out of the heat before it.
    for (int hop = 0; hop < 50; ++hop) {
      const BracketHeatView* via = HeatIn(g, std::abs(source));
      if (!via || via->state != State::Waiting) break;
      if (source == 49 || source == 50) {
        source -= 6;
        continue;
      }
      if (!via->byeAhead) break;
      source = Somebody(g, via->blueFrom) ? via->blueFrom : via->goldFrom;
    }
    int other = std::abs(source);
    const BracketHeatView* o = HeatIn(g, other);
    if (o && o->state == State::Bye) {
      n.kind = NextHeat::Kind::Paired;
      n.opponent = o->winner;
      CountBefore(v, group, to->heat, n);
      return n;
    }
    // The heat that brings its opponent has run while the block around it still races:
    // the pairing is known, only not yet entered in the bracket.
    if (o && (o->state == State::Raced || o->state == State::NotNeeded)) {
      n.kind = NextHeat::Kind::Paired;
      n.opponent = source > 0 ? o->winner : o->winner == o->first ? o->second : o->first;
      CountBefore(v, group, to->heat, n);
      return n;
    }
    n.kind = NextHeat::Kind::Waiting;
    n.waitingFor = other;
    return n;
  }
  return n;
}

std::string FoldForSearch(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    char32_t c = b;
    std::size_t len = 1;
    if (b >= 0xF0 && i + 3 < s.size()) {
      c = (b & 0x07u) << 18 | (s[i + 1] & 0x3Fu) << 12 | (s[i + 2] & 0x3Fu) << 6 | (s[i + 3] & 0x3Fu);
      len = 4;
    } else if (b >= 0xE0 && i + 2 < s.size()) {
      c = (b & 0x0Fu) << 12 | (s[i + 1] & 0x3Fu) << 6 | (s[i + 2] & 0x3Fu);
      len = 3;
    } else if (b >= 0xC0 && i + 1 < s.size()) {
      c = (b & 0x1Fu) << 6 | (s[i + 1] & 0x3Fu);
      len = 2;
    } else if (b >= 0x80) {
      c = ' ';  // a stray byte of a broken text
    }
    i += len;
    if (c == ' ' || c == '\t') {
      if (!out.empty() && out.back() != ' ') out += ' ';
      continue;
    }
    AppendFolded(out, c);
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::vector<Found> FindEntrants(const DerbyView& v, const std::string& query) {
  const std::string q = FoldForSearch(query);
  std::vector<std::pair<std::string, Found>> hits;
  for (const GroupView& g : v.groups)
    for (const EntrantView& e : g.entrants) {
      std::string name = FoldForSearch(e.name);
      if (name.find(q) != std::string::npos) hits.push_back({std::move(name), Found{&g, &e}});
    }
  std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Found> out;
  for (const auto& h : hits) out.push_back(h.second);
  return out;
}

std::string QueryValue(std::string_view query, std::string_view key) {
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    const auto eq = pair.find('=');
    if (pair.substr(0, eq) != key) continue;
    std::string out;
    const std::string_view value = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (value[i] == '+') {
        out += ' ';
      } else if (value[i] == '%' && i + 2 < value.size() && HexDigit(value[i + 1]) >= 0 &&
                 HexDigit(value[i + 2]) >= 0) {
        out += static_cast<char>(HexDigit(value[i + 1]) * 16 + HexDigit(value[i + 2]));
        i += 2;
      } else {
        out += value[i];
      }
    }
    return out;
  }
  return {};
}

}  // namespace slop::board

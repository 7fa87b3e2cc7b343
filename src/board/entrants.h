#pragma once
// What the board works out for one entrant: where it races next and how many heats run
// before that, and how a parent's search finds it by any part of its name.
#include <string>
#include <vector>

#include "board/derbyview.h"

namespace slop::board {

struct NextHeat {
  enum class Kind {
    None,     // out, placed, or nothing left for it
    Now,      // its heat is the next of the derby (or on the operator's screen)
    Paired,   // its heat is decided, others run before it
    Waiting,  // its opponent is not yet known
  };
  Kind kind = Kind::None;
  int heat = 0;
  std::string opponent;  // once known ("" for a bye)
  // Heats of the whole derby still to run before it; `atMost` is larger while a rematch
  // ahead of it may or may not be needed.
  int before = 0, atMost = 0;
  int waitingFor = 0;  // the heat that brings its opponent
};

// The next heat of entrant `entrant` (its index in the group) of group `group` (its index).
NextHeat NextHeatOf(const DerbyView& view, std::size_t group, std::size_t entrant);

// A text folded for searching: lower case, accents taken off (e-acute as e, a-umlaut as
// a, "ae" for the ligature, "ss" for sharp s), blanks run together, trimmed.
std::string FoldForSearch(const std::string& utf8);

struct Found {
  const GroupView* group;
  const EntrantView* entrant;
};
// Every entrant of any group whose name holds `query` (folded alike), by name; every
// entrant for an empty query.
std::vector<Found> FindEntrants(const DerbyView& view, const std::string& query);

// The value of `key` in a URL query ("q=emma+wu&x=1"): %XX and '+' decoded.
std::string QueryValue(std::string_view query, std::string_view key);

}  // namespace slop::board

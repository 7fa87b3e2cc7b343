#pragma once
// What the board's end-to-end tests read off the race program's screen while a derby
// runs in a real terminal beside the board.
#include <string>
#include <utility>
#include <vector>

#include "derbysetup.h"

namespace slop::test {

// The race screen as it stands: its status line, whether it is a place page, and a key
// that changes whenever what it shows does ("page" and the place page's rows, or the
// status line).
struct RaceScreen {
  std::string status;
  bool page = false;
  std::string state;
};

inline RaceScreen ReadRaceScreen(const vt::PtySession& s) {
  RaceScreen r;
  r.status = Trimmed(s.RowText(25));
  r.page = IsPlacePage(s);
  r.state = r.page ? "page" + s.RowText(6) + s.RowText(16) : r.status;
  return r;
}

// The place page on the screen, among those of `names`: its place ("FIRST", "SECOND",
// "THIRD") and its entrant, or two empty texts.
inline std::pair<std::string, std::string> PlaceShown(const vt::PtySession& s, const std::vector<std::string>& names) {
  for (const std::string& name : names)
    for (const char* place : {"FIRST", "SECOND", "THIRD"})
      if (SameScreen(s, PlacePageOf(name, std::string("  ") + place + " PLACE"))) return {place, name};
  return {};
}

}  // namespace slop::test

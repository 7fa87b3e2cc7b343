#pragma once
// What the board's end-to-end tests read off the race program's screen while a derby
// runs in a real terminal beside the board (the race screens themselves, and the
// operator who answers them: derbysetup.h).
#include <string>
#include <utility>
#include <vector>

#include "derbysetup.h"

namespace slop::test {

// The place page on the screen, among those of `names`: its place ("FIRST", "SECOND",
// "THIRD") and its entrant, or two empty texts.
inline std::pair<std::string, std::string> PlaceShown(const vt::PtySession& s, const std::vector<std::string>& names) {
  for (const std::string& name : names)
    for (const char* place : {"FIRST", "SECOND", "THIRD"})
      if (SameScreen(s, PlacePageOf(name, std::string("  ") + place + " PLACE"))) return {place, name};
  return {};
}

}  // namespace slop::test

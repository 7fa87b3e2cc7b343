#pragma once
// Lists written out as a roster and read back: the same name list, byte for byte. Shared
// by the round-trip test and the roster fuzz target.
#include <string>

#include "model/namelist.h"
#include "model/roster.h"
#include "model/sharedrecords.h"

namespace slop::test {

// Empty when the lists (packed) come back from RosterCsv through ReadRoster as the same
// name list file; otherwise what went wrong. Lists whose groups would share heat record
// files cannot be read in (the roster is refused then, and must be).
inline std::string RosterRoundTripProblem(const DerbyData& lists) {
  const RosterImport back = ReadRoster(RosterCsv(lists));
  if (!RecordSharingGroups(lists).empty())
    return back.refused ? "" : "groups sharing records were taken: " + GroupSetsText(RecordSharingGroups(lists));
  if (back.refused) return "refused: " + (back.report.empty() ? std::string() : back.report.back());
  if (NameListContents(back.lists) != NameListContents(lists)) return "a different list came back";
  return {};
}

}  // namespace slop::test

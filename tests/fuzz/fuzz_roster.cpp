// The roster reader on any bytes: it either refuses or gives packed lists that fit the
// name list file, and those lists written out as a roster come back byte for byte.
// Any bytes read as a name list give lists to write out too.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzzkit.h"
#include "model/namelist.h"
#include "model/roster.h"
#include "support/rosterroundtrip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const slop::RosterImport roster = slop::ReadRoster(bytes);
  if (!roster.refused) {
    slop::DerbyData again;
    slop::ParseNameList(slop::NameListContents(roster.lists), again);
    slop::fuzz::Check(slop::NameListContents(again) == slop::NameListContents(roster.lists),
                      "an imported list changes when it is read back");
    slop::fuzz::Check(slop::test::RosterRoundTripProblem(roster.lists).empty(), "an imported list does not come back");
  }
  slop::DerbyData list;
  slop::ParseNameList(bytes, list);
  slop::fuzz::Check(slop::test::RosterRoundTripProblem(list).empty(), "a list does not come back from its export");
  return 0;
}

// The name list reader and writer, in memory: any bytes read as a name list give packed,
// clean lists, and writing those lists and reading them again gives exactly the same
// tables. (The same through the file on disk is an ordinary test: tests/model/.)
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "fuzz/fuzzkit.h"
#include "model/namelist.h"

namespace {

using slop::fuzz::Check;

void CheckPacked(const slop::DerbyData& d) {
  Check(d.GroupCount >= 0 && d.GroupCount <= slop::kGroups, "GroupCount out of range");
  Check(d.EditGroup >= 1 && d.EditGroup <= (d.GroupCount > 0 ? d.GroupCount : 1), "EditGroup out of range");
  for (int g = 1; g <= slop::kGroups; ++g) {
    const int n = slop::CountEntrants(d, g);
    // Past the last entrant (CountEntrants) every slot is blank: nothing there to check.
    for (int c = 1; c <= n; ++c) {
      bool blank = true;
      for (int l = 1; l <= 3; ++l) {
        // Centred as CentreLine leaves a line: as many blanks before the text as its
        // room halved, the odd one after it.
        int first = -1, last = -1, i = 0;
        for (char ch : d.NameLine(g, c, l)) {
          Check(static_cast<unsigned char>(ch) >= 20, "control character left in a name line");
          if (ch != ' ') {
            if (first < 0) first = i;
            last = i;
          }
          ++i;
        }
        if (first >= 0) {
          blank = false;
          Check(first == (slop::kNameWidth - (last - first + 1)) / 2, "name line not centred");
        }
      }
      Check(!blank, "gap between entrants");
    }
    const bool inUse = !slop::BlankField(d.GroupName(g)) || n > 0;
    if (g > d.GroupCount)
      Check(!inUse, "group in use beyond GroupCount");
    else
      Check(inUse, "empty group left inside the lists");
  }
}

// Equal tables are equal bytes (they are plain characters, nothing in between); one
// comparison of the whole table.
template <typename Table>
bool Same(const Table& a, const Table& b) {
  static_assert(std::has_unique_object_representations_v<Table>);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  slop::DerbyData first;
  slop::ParseNameList(std::string_view(reinterpret_cast<const char*>(data), size), first);
  CheckPacked(first);

  slop::DerbyData again;
  again.EditGroup = first.EditGroup;
  slop::ParseNameList(slop::NameListContents(first), again);
  Check(Same(again.GroupTable, first.GroupTable), "group names changed by a write and read");
  Check(Same(again.EntrantTable, first.EntrantTable), "entrants changed by a write and read");
  Check(again.GroupCount == first.GroupCount, "GroupCount changed by a write and read");
  Check(!again.NameListUnread, "the lists as written read as a foreign file");
  return 0;
}

// The name list reader: any bytes at the list's path load into packed, clean lists,
// and saving those lists and loading them again gives exactly the same tables.
#include <cstddef>
#include <cstdint>

#include "entrants/namefile.h"
#include "fuzz/fuzzkit.h"

namespace {

using slop::fuzz::Check;

void CheckPacked(const slop::DerbyData& d) {
  Check(d.GroupCount >= 0 && d.GroupCount <= slop::kGroups, "GroupCount out of range");
  Check(d.EditGroup >= 1 && d.EditGroup <= (d.GroupCount > 0 ? d.GroupCount : 1), "EditGroup out of range");
  for (int g = 1; g <= slop::kGroups; ++g) {
    const int n = slop::CountEntrants(d, g);
    for (int c = 1; c <= slop::kSlots; ++c) {
      bool blank = true;
      for (int l = 1; l <= 3; ++l) {
        const slop::Field8& f = d.NameLine(g, c, l);
        for (char ch : f) {
          Check(static_cast<unsigned char>(ch) >= 20, "control character left in a name line");
          if (ch != ' ') blank = false;
        }
        const std::string text = slop::FieldText(f);
        Check(slop::CentreLine(text) == text, "name line not centred");
      }
      Check(blank == (c > n), "gap between entrants");
    }
    const bool inUse = !slop::FieldTrimRight(d.GroupName(g)).empty() || n > 0;
    if (g > d.GroupCount) Check(!inUse, "group in use beyond GroupCount");
    else Check(inUse, "empty group left inside the lists");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static slop::fuzz::Rig rig;
  const std::string& dir = slop::fuzz::ScratchDir();
  slop::fuzz::PutFile(dir + "/slopster.lst", data, size);

  slop::DerbyData first;
  first.DataDir = dir;
  Check(slop::LoadNameList(rig.kit, first), "a regular file was not read");
  CheckPacked(first);

  Check(slop::WriteNameList(rig.kit, first).empty(), "lists not written");
  slop::DerbyData again;
  again.DataDir = dir;
  again.EditGroup = first.EditGroup;
  Check(slop::LoadNameList(rig.kit, again), "written file not read");
  Check(again.GroupTable == first.GroupTable, "group names changed by a save and load");
  Check(again.EntrantTable == first.EntrantTable, "entrants changed by a save and load");
  Check(again.GroupCount == first.GroupCount, "GroupCount changed by a save and load");
  return 0;
}

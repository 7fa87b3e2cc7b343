// Which groups would file their heats under the same record names.
#include "model/sharedrecords.h"

namespace slop {

namespace {
// A stick formatted for another system folds the case of letters in its names, so
// "Cubs____.#01" and "CUBS____.#01" are one file there: stems are compared folded.
std::string FoldedStem(const Field8& groupName) {
  std::string stem = RecordStem(groupName);
  for (char& c : stem)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return stem;
}
}  // namespace

std::string RecordStem(const Field8& groupName) {
  std::string name = HeatRecordName(groupName, 0);
  name.resize(name.size() - 4);  // ".#00"
  return name;
}

bool SameRecordStem(const Field8& a, const Field8& b) { return FoldedStem(a) == FoldedStem(b); }

int GroupSharingRecords(const DerbyData& d, const Field8& name, int except) {
  const std::string stem = FoldedStem(name);
  for (int g = 1; g <= d.GroupCount; ++g)
    if (g != except && FoldedStem(d.GroupName(g)) == stem) return g;
  return 0;
}

std::vector<std::vector<int>> RecordSharingGroups(const DerbyData& d) {
  std::vector<std::vector<int>> sets;
  std::vector<bool> placed(static_cast<std::size_t>(d.GroupCount) + 1, false);
  for (int g = 1; g <= d.GroupCount; ++g) {
    if (placed[static_cast<std::size_t>(g)]) continue;
    std::vector<int> set{g};
    const std::string stem = FoldedStem(d.GroupName(g));
    for (int h = g + 1; h <= d.GroupCount; ++h)
      if (!placed[static_cast<std::size_t>(h)] && FoldedStem(d.GroupName(h)) == stem) {
        set.push_back(h);
        placed[static_cast<std::size_t>(h)] = true;
      }
    if (set.size() > 1) sets.push_back(std::move(set));
  }
  return sets;
}

std::string GroupSetsText(const std::vector<std::vector<int>>& sets) {
  std::string out = "Groups ";
  for (std::size_t s = 0; s < sets.size(); ++s) {
    if (s > 0) out += "; ";
    const auto& set = sets[s];
    for (std::size_t i = 0; i < set.size(); ++i) {
      if (i > 0) out += i + 1 == set.size() ? " and " : ", ";
      out += std::to_string(set[i]);
    }
  }
  return out;
}

std::string SharedRecordsText(const std::vector<std::vector<int>>& sets) {
  return GroupSetsText(sets) + " share heat record files: give each a name of its own.";
}

}  // namespace slop

#pragma once
// Groups whose heats would land in the same record files. A record's name is made
// from the group's name with every blank shown as "_", so two groups of one name, or
// "A B" and "A_B" from a hand-edited list, would write each other's heats; so would
// "Cubs" and "CUBS" on a file system that ignores the case of letters (a FAT stick).
#include <string>
#include <vector>

#include "model/derbydata.h"

namespace slop {

// The part of a heat record's file name that comes from the group's name.
std::string RecordStem(const Field8& groupName);

// Whether heats of groups with these two names land in the same record files (names
// that differ only in the case of letters A..Z do).
bool SameRecordStem(const Field8& a, const Field8& b);

// The first group 1..GroupCount other than `except` whose records a group named `name`
// would share (names that differ only in the case of letters A..Z share); 0 when there
// is none.
int GroupSharingRecords(const DerbyData& d, const Field8& name, int except);

// The groups 1..GroupCount that share record names, as sets of two or more group
// numbers in ascending order, the sets ordered by their first group.
std::vector<std::vector<int>> RecordSharingGroups(const DerbyData& d);

// "Groups 2 and 5", "Groups 1, 3 and 4; 2 and 6": the sets in words.
std::string GroupSetsText(const std::vector<std::vector<int>>& sets);

// What the operator is told of such sets: "Groups 2 and 5 share heat record files: ...".
std::string SharedRecordsText(const std::vector<std::vector<int>>& sets);

}  // namespace slop

#pragma once
// The name list file: the group and entrant tables as they are kept between runs,
// and the packing that keeps the lists compact before every write and after every read.
#include <string>

#include "model/derbydata.h"
#include "model/namelist.h"
#include "platform/files/filemoves.h"
#include "ui/kit.h"

namespace slop {

// Fills the tables from the file, packs them and counts the groups. Lines missing
// from a short file read as blank. False when the file could not be read: the
// operator has been told why, the tables are as they were, and NameListUnread is set
// so that the next save keeps the unread file aside rather than replacing it.
bool LoadNameList(Kit& k, DerbyData& d);

// Packs the lists and replaces the file with them. False when the file could not be
// written: the operator has been told why, the old file is whole and the tables are
// exactly as they were before the call. After a failed load, whatever could not be
// read is first renamed to slopster.lst.unread (or .unread2, ... when that is taken)
// and the operator is told so. Once the list is written, the saved heats of every
// renamed group move to its new name: records already there that no group files its
// heats under are first kept aside (KeptAsideName) and the operator told their names;
// one that a group does file under there is left alone, and the operator told. While an
// earlier save stands unfinished in the data directory (its journal), nothing is saved.
bool SaveNameList(Kit& k, DerbyData& d);

// SaveNameList, except that a failure is not told but answered (its reason; "" when
// saved), so the caller can offer what to do about it.
std::string SaveNameListOrWhy(Kit& k, DerbyData& d);

// How many saved heats are filed under group g's name as last loaded or saved: the
// heats that move with the group when it is renamed.
int SavedHeatCount(const DerbyData& d, int g);

// Finishes a save of the lists that a crash or a kill cut off (its journal in the data
// directory), taking the journal only when it names nothing but the name list and heat
// records (under their own names, kept aside or parked). Call it with the lock held,
// before the lists are loaded.
RecoveryReport FinishInterruptedSave(const DerbyData& d);

// SaveNameList without asking anything: for the moment the program is being ended.
// Answers the reason of a failure, or an empty text.
std::string WriteNameList(Kit& k, DerbyData& d);

// Closes the gaps between the entrants of every group and centres every name line.
void PackNames(Kit& k, DerbyData& d);
// Removes empty groups by moving later ones down; keeps EditGroup on its group.
void PackLists(Kit& k, DerbyData& d);

}  // namespace slop

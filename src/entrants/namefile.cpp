// The name list file and the packing of the lists.
#include "entrants/namefile.h"

#include <array>
#include <cerrno>
#include <vector>

#include "model/heatrecord.h"
#include "model/sharedrecords.h"
#include "platform/files/datadir.h"
#include "platform/files/filemoves.h"
#include "platform/files/files.h"

namespace slop {

namespace {
// The widest title the menu dialog keeps on the screen.
constexpr std::size_t kWidestTitle = 76;

void Tell(Kit& k, std::string message) {
  if (message.size() > kWidestTitle) message.resize(kWidestTitle);
  MenuDialog(k, message, "OK");
}

// The name list's progress texts on the status line, in the colour of their kind.
StatusLine StatusOn(Kit& k) {
  return [&k](const std::string& text, StatusKind kind) {
    ShowStatus(k, text, kind == StatusKind::Loading ? attr::Loading : attr::Prompt);
  };
}

// Moves whatever is at the list path to the first free name "slopster.lst.unread",
// "slopster.lst.unread2", ... beside it, never over an earlier one. Answers the error
// number of a failure; `keptAs` is the new name, or empty when nothing was there to keep.
int KeepAside(const std::string& path, std::string& keptAs) {
  keptAs.clear();
  for (int n = 1; n <= 99; ++n) {
    const std::string name = path + ".unread" + (n == 1 ? "" : std::to_string(n));
    const int err = RenameWithoutReplacing(path, name);
    if (err == 0) {
      keptAs = name;
      return 0;
    }
    if (err == EEXIST) continue;
    FileKind kind = FileKind::None;
    if (err == ENOENT && (FileKindAt(path, kind, false) != 0 || kind == FileKind::None))
      return 0;  // nothing left to keep
    return err;
  }
  return EEXIST;
}

std::string Plural(int n, const char* one, const char* many) { return std::to_string(n) + (n == 1 ? one : many); }

// Whether some group of the lists files its heats under `name` now (as last loaded or
// saved): a record found under that name is that group's.
bool SomeGroupFilesUnder(const DerbyData& d, const Field8& name) {
  for (int g = 1; g <= kGroups; ++g)
    if (!FieldTrimRight(d.RecordName(g)).empty() && SameRecordStem(d.RecordName(g), name)) return true;
  return false;
}

// The first name KeptAsideName offers that nothing has, and no earlier move of the set
// takes; empty when all are taken.
std::string FreeKeptAsideName(const std::string& dir, const std::string& record, const std::vector<FileMove>& moves) {
  for (int n = 1; n <= 99; ++n) {
    const std::string name = KeptAsideName(record, n);
    FileKind kind = FileKind::None;
    if (FileKindAt(dir + "/" + name, kind, false) != 0 || kind != FileKind::None) continue;
    bool planned = false;
    for (const FileMove& m : moves) planned = planned || m.to == name;
    if (!planned) return name;
  }
  return {};
}

// What the operator is told of the records of no group that a renamed group's new name
// had: each by name, or in a few words when there are many.
std::vector<std::string> KeptAsideNotes(const Field8& group, const std::vector<FileMove>& kept) {
  std::vector<std::string> notes;
  if (kept.size() <= 3) {
    for (const FileMove& m : kept) notes.push_back(m.from + " belonged to no group: kept as " + m.to);
    return notes;
  }
  notes.push_back(std::to_string(kept.size()) + " saved heats under " + FieldTrimRight(group) +
                  " belonged to no group: kept with .kept added");
  return notes;
}

// The saved heats of every group renamed since the lists were last loaded or saved go
// to the new name, so that the race goes on from them and the results list them.
// Records already under the new name that no group files its heats under (left from an
// earlier derby) are first kept aside under names no reader takes for a record: they
// would otherwise keep the group's own heats out, and be counted as the group's. The
// list itself (`list`, when given) is written in the same step, so that a crash never
// leaves the lists under one set of names and the records under the other: the next
// start finishes the step. A group whose records all moved (or that had none) is filed
// under its new name from now on; one with a record left behind keeps its old name
// here, so the next save tries again. Answers notes for the operator (records kept
// aside, records that could not move); `listError` is why the list was not written (0
// when it was).
std::vector<std::string> MoveHeatRecords(DerbyData& d, const ReplacedFile* list, int& listError) {
  constexpr int kHeatNames = 100;  // the file names carry the heat number in two digits
  std::vector<FileMove> moves;
  std::vector<int> groupOf;  // minus the group for a record of no group kept aside from its new name
  for (int g = 1; g <= kGroups; ++g) {
    const Field8& was = d.RecordName(g);
    const Field8& now = d.GroupName(g);
    if (was == now || FieldTrimRight(was).empty() || FieldTrimRight(now).empty()) continue;
    if (!SomeGroupFilesUnder(d, now))
      for (int heat = 0; heat < kHeatNames; ++heat) {
        const std::string stray = HeatRecordName(now, heat);
        FileKind kind = FileKind::None;
        if (FileKindAt(d.DataDir + "/" + stray, kind, false) != 0 || kind != FileKind::Regular) continue;
        if (std::string aside = FreeKeptAsideName(d.DataDir, stray, moves); !aside.empty()) {
          moves.push_back({stray, std::move(aside)});
          groupOf.push_back(-g);
        }
      }
    for (int heat = 0; heat < kHeatNames; ++heat) {
      moves.push_back({HeatRecordName(was, heat), HeatRecordName(now, heat)});
      groupOf.push_back(g);
    }
  }
  const MoveReport report = MoveFiles(d.DataDir, moves, list);
  listError = report.replaceError;
  // Nothing moved: the list could not be written, or an earlier step that could not be
  // finished holds the directory (the start told the operator).
  if (listError != 0 || report.journalStands) return {};
  std::array<bool, kGroups + 1> complete;
  complete.fill(true);
  std::array<std::vector<FileMove>, kGroups + 1> keptAside;
  int taken = 0, failed = 0;
  for (std::size_t i = 0; i < moves.size(); ++i) {
    const MoveOutcome o = report.outcome[i];
    if (groupOf[i] < 0) {
      if (o == MoveOutcome::Moved) keptAside[static_cast<std::size_t>(-groupOf[i])].push_back(moves[i]);
      continue;
    }
    if (o == MoveOutcome::Taken) ++taken;
    if (o == MoveOutcome::Failed) ++failed;
    if (o == MoveOutcome::Taken || o == MoveOutcome::Failed) complete[static_cast<std::size_t>(groupOf[i])] = false;
  }
  std::vector<std::string> notes;
  for (int g = 1; g <= kGroups; ++g) {
    if (complete[static_cast<std::size_t>(g)]) d.RecordName(g) = d.GroupName(g);
    for (std::string& note : KeptAsideNotes(d.GroupName(g), keptAside[static_cast<std::size_t>(g)]))
      notes.push_back(std::move(note));
  }
  if (taken > 0)
    notes.push_back(Plural(taken, " saved heat was", " saved heats were") +
                    " not moved: the new name has one already.");
  else if (failed > 0)
    notes.push_back(Plural(failed, " saved heat", " saved heats") +
                    " could not move to the new name: " + FileErrorText(report.error));
  return notes;
}

// Packs a copy of the lists and writes it; the tables take the packed form only once
// it is on the disk, so a failed write leaves the lists exactly as the operator sees
// them.
std::vector<std::string> MoveHeatRecords(DerbyData& d) {
  int listError = 0;
  return MoveHeatRecords(d, nullptr, listError);
}

// Why nothing may be saved now: the data directory's lock no longer keeps another copy
// out. Empty while it does.
std::string LockLost(const DerbyData& d) {
  std::string why;
  if (d.Lock != nullptr && !d.Lock->StillHeld(why)) return why;
  return {};
}

std::string Write(Kit& k, DerbyData& d, std::string& keptAs, std::vector<std::string>& recordsNotes) {
  keptAs.clear();
  recordsNotes.clear();
  if (std::string why = LockLost(d); !why.empty()) return why;
  // No list at all while an earlier save stands unfinished: finishing it at the next
  // start writes the list it was saving, over whatever was saved meanwhile.
  if (JournalStands(d.DataDir)) return "an earlier save is unfinished; start again to finish it";
  DerbyData packed = d;
  PackNames(k, packed);
  PackLists(k, packed);
  const std::string path = NameListPath(packed);
  if (d.NameListUnread) {
    if (const int err = KeepAside(path, keptAs); err != 0) return "unread list not kept aside: " + FileErrorText(err);
    d.NameListUnread = packed.NameListUnread = false;
  }
  const ReplacedFile list{path.substr(path.rfind('/') + 1), NameListContents(packed)};
  int listError = 0;
  recordsNotes = MoveHeatRecords(packed, &list, listError);
  if (listError != 0) return FileErrorText(listError);
  d = packed;
  return {};
}

}  // namespace

bool LoadNameList(Kit& k, DerbyData& d) {
  const int err = ReadNameList(d, StatusOn(k));
  if (err != 0) {
    d.NameListUnread = true;
    Tell(k, "Name list not read: " + FileErrorText(err));
    return false;
  }
  if (d.NameListUnread) Tell(k, "The name list holds no group that can be read; it is kept aside when saved.");
  // A name that lost control bytes on reading is the group's name from now on: its
  // saved heats follow it at once, so that a race started before any save finds them.
  for (const std::string& note : MoveHeatRecords(d)) Tell(k, note);
  // Loaded as they are: the editor asks for new names, and no race starts until then.
  if (const auto sharing = RecordSharingGroups(d); !sharing.empty()) Tell(k, SharedRecordsText(sharing));
  return true;
}

std::string WriteNameList(Kit& k, DerbyData& d) {
  std::string keptAs;
  std::vector<std::string> recordsNotes;
  return Write(k, d, keptAs, recordsNotes);
}

std::string SaveNameListOrWhy(Kit& k, DerbyData& d) {
  std::string keptAs;
  std::vector<std::string> recordsNotes;
  const std::string why = Write(k, d, keptAs, recordsNotes);
  if (!why.empty()) return why;
  if (!keptAs.empty())
    Tell(k, "The name list that could not be read is kept as " + keptAs.substr(keptAs.rfind('/') + 1));
  for (const std::string& note : recordsNotes) Tell(k, note);
  return {};
}

RecoveryReport FinishInterruptedSave(const DerbyData& d) {
  // A save's journal names the list and heat records, under their old and new names or
  // kept aside; nothing else of the directory (the lock file, a person's files).
  const std::string list = NameListPath(d).substr(d.DataDir.size() + 1);
  return FinishInterruptedMoves(d.DataDir, {[list](const std::string& name) { return name == list; },
                                            [](const std::string& name) {
                                              return IsGroupHeatRecordName(name) || IsKeptAsideName(name);
                                            }});
}

bool SaveNameList(Kit& k, DerbyData& d) {
  const std::string why = SaveNameListOrWhy(k, d);
  if (why.empty()) return true;
  Tell(k, "Name list not saved: " + why);
  return false;
}

int SavedHeatCount(const DerbyData& d, int g) {
  if (FieldTrimRight(d.RecordName(g)).empty()) return 0;
  int count = 0;
  // A record counts when a regular file has its name, readable or not, and also when
  // the name cannot even be looked at: the save tries to move it either way. Only the
  // kind is asked for (FileExists would expand "*" and "?" in a group's name).
  for (int heat = 0; heat < 100; ++heat) {
    FileKind kind = FileKind::None;
    if (FileKindAt(d.DataDir + "/" + HeatRecordName(d.RecordName(g), heat), kind) != 0 || kind == FileKind::Regular)
      ++count;
  }
  return count;
}

void PackNames(Kit& k, DerbyData& d) { PackNames(d, StatusOn(k)); }

void PackLists(Kit& k, DerbyData& d) { PackLists(d, StatusOn(k)); }

}  // namespace slop

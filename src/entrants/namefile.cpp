// The name list file and the packing of the lists.
#include "entrants/namefile.h"

#include <array>
#include <cerrno>
#include <vector>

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

// The saved heats of every group renamed since the lists were last loaded or saved go
// to the new name, so that the race goes on from them and the results list them. The
// list itself (`list`, when given) is written in the same step, so that a crash never
// leaves the lists under one set of names and the records under the other: the next
// start finishes the step. A group whose records all moved (or that had none) is filed
// under its new name from now on; one with a record left behind keeps its old name
// here, so the next save tries again. Answers a note for the operator when a record
// could not move; `listError` is why the list was not written (0 when it was).
std::string MoveHeatRecords(DerbyData& d, const ReplacedFile* list, int& listError) {
  constexpr int kHeatNames = 100;  // the file names carry the heat number in two digits
  std::vector<FileMove> moves;
  std::vector<int> groupOf;
  for (int g = 1; g <= kGroups; ++g) {
    const Field8& was = d.RecordName(g);
    const Field8& now = d.GroupName(g);
    if (was == now || FieldTrimRight(was).empty() || FieldTrimRight(now).empty()) continue;
    for (int heat = 0; heat < kHeatNames; ++heat) {
      moves.push_back({HeatRecordName(was, heat), HeatRecordName(now, heat)});
      groupOf.push_back(g);
    }
  }
  const MoveReport report = MoveFiles(d.DataDir, moves, list);
  listError = report.replaceError;
  if (listError != 0) return {};  // nothing moved
  std::array<bool, kGroups + 1> complete;
  complete.fill(true);
  int taken = 0, failed = 0;
  for (std::size_t i = 0; i < moves.size(); ++i) {
    if (report.outcome[i] == MoveOutcome::Taken) ++taken;
    if (report.outcome[i] == MoveOutcome::Failed) ++failed;
    if (report.outcome[i] == MoveOutcome::Taken || report.outcome[i] == MoveOutcome::Failed)
      complete[static_cast<std::size_t>(groupOf[i])] = false;
  }
  for (int g = 1; g <= kGroups; ++g)
    if (complete[static_cast<std::size_t>(g)]) d.RecordName(g) = d.GroupName(g);
  std::string note;
  if (taken > 0)
    note = Plural(taken, " saved heat was", " saved heats were") + " not moved: the new name has one already.";
  else if (failed > 0)
    note = Plural(failed, " saved heat", " saved heats") +
           " could not move to the new name: " + FileErrorText(report.error);
  return note;
}

// Packs a copy of the lists and writes it; the tables take the packed form only once
// it is on the disk, so a failed write leaves the lists exactly as the operator sees
// them.
std::string MoveHeatRecords(DerbyData& d) {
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

std::string Write(Kit& k, DerbyData& d, std::string& keptAs, std::string& recordsNote) {
  keptAs.clear();
  recordsNote.clear();
  if (std::string why = LockLost(d); !why.empty()) return why;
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
  recordsNote = MoveHeatRecords(packed, &list, listError);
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
  if (const std::string note = MoveHeatRecords(d); !note.empty()) Tell(k, note);
  // Loaded as they are: the editor asks for new names, and no race starts until then.
  if (const auto sharing = RecordSharingGroups(d); !sharing.empty()) Tell(k, SharedRecordsText(sharing));
  return true;
}

std::string WriteNameList(Kit& k, DerbyData& d) {
  std::string keptAs, recordsNote;
  return Write(k, d, keptAs, recordsNote);
}

std::string SaveNameListOrWhy(Kit& k, DerbyData& d) {
  std::string keptAs, recordsNote;
  const std::string why = Write(k, d, keptAs, recordsNote);
  if (!why.empty()) return why;
  if (!keptAs.empty())
    Tell(k, "The name list that could not be read is kept as " + keptAs.substr(keptAs.rfind('/') + 1));
  if (!recordsNote.empty()) Tell(k, recordsNote);
  return {};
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

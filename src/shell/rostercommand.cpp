// The roster commands: files, the data directory and its lock around the roster rules.
#include "shell/rostercommand.h"

#include <vector>

#include "entrants/namefile.h"
#include "model/namelist.h"
#include "model/roster.h"
#include "platform/files/datadir.h"
#include "platform/files/filemoves.h"
#include "platform/files/files.h"
#include "shell/exitcodes.h"
#include "ui/files.h"

namespace slop {

namespace {

// A roster is a few kilobytes; anything far larger is not one.
constexpr std::size_t kLargestRoster = 4 << 20;

CommandResult Failed(CommandResult r, int code, const std::string& why) {
  r.exitCode = code;
  r.err += "slopster: " + why + "\n";
  return r;
}

std::string Counted(int n, const char* one, const char* many) { return std::to_string(n) + (n == 1 ? one : many); }

std::string Summary(const DerbyData& d, int entrants) {
  return Counted(entrants, " entrant", " entrants") + " in " + Counted(d.GroupCount, " group", " groups");
}

// The saved heats in the directory: a new roster raced over them would take up heats
// of an earlier derby where the names meet.
int SavedHeats(const std::string& dir) {
  Directory d;
  std::vector<std::string> names;
  if (d.Open(dir) != 0 || d.Names(names) != 0) return 0;
  int n = 0;
  for (const auto& name : names)
    if (name.find(".#") != std::string::npos && !IsTemporaryName(name) && d.KindOf(name) == FileKind::Regular) ++n;
  return n;
}

}  // namespace

CommandResult ImportRosterFile(const std::string& rosterPath, const std::string& dataDir, bool replace) {
  CommandResult r;
  std::string bytes;
  ReadRules rules;
  rules.followLinks = true;  // the operator's own file, wherever it lies
  if (const int err = ReadWholeFile(rosterPath, bytes, kLargestRoster + 1, rules); err != 0)
    return Failed(r, kExitNotWritten, rosterPath + ": " + FileErrorText(err));
  if (bytes.size() > kLargestRoster) return Failed(r, kExitNotWritten, rosterPath + ": too large for a roster");

  RosterImport roster = ReadRoster(bytes);
  for (const auto& line : roster.report) r.out += line + "\n";
  if (roster.refused) return Failed(r, kExitNotWritten, "the roster is refused: nothing was written");

  DerbyData& d = roster.lists;
  d.DataDir = dataDir;
  const std::string listPath = NameListPath(d);
  if (!ValidPathName(listPath)) return Failed(r, kExitInvalidPath, "Invalid Path");
  if (MakeDirectory(dataDir) != 0)
    if (const int err = CreateDataDirectory(dataDir); err != 0)
      return Failed(r, kExitInvalidPath,
                    "the data directory " + dataDir + " could not be created: " +
                        (err == kDanglingLink ? "it is a link to something that does not exist" : FileErrorText(err)));
  DataLock lock;
  switch (lock.Take(dataDir)) {
    case DataLock::State::Held: break;
    case DataLock::State::InUse:
      return Failed(r, kExitDirectoryInUse,
                    "the data directory " + dataDir + " is in use by " +
                        (lock.Holder() > 0 ? "process " + std::to_string(lock.Holder()) : "another process") +
                        ": nothing was written");
    case DataLock::State::Unlocked:
      return Failed(r, kExitNotWritten, "the data directory " + dataDir + " is read-only: nothing was written");
    case DataLock::State::Failed:
    case DataLock::State::NoLock:
      return Failed(r, kExitDirectoryInUse,
                    "the data directory " + dataDir + " could not be locked (" + FileErrorText(lock.Error()) +
                        "): nothing was written");
  }
  // As at the program's start: a save cut off is finished before the list is replaced.
  if (const RecoveryReport rec = FinishInterruptedSave(d); rec.found)
    r.out += rec.finished ? "An interrupted save was finished first.\n"
                          : "An interrupted save could not be finished: " + rec.problem + "\n";
  // Its moves must not be undone by a list of other names.
  if (JournalStands(dataDir))
    return Failed(r, kExitNotWritten, "an earlier save in " + dataDir + " is unfinished: nothing was written");
  RemoveStaleTemporaries(dataDir);

  FileKind kind = FileKind::None;
  if (const int err = FileKindAt(listPath, kind, false); err != 0)
    return Failed(r, kExitNotWritten, listPath + ": " + FileErrorText(err));
  if (kind != FileKind::None) {
    if (!replace)
      return Failed(r, kExitNotWritten,
                    listPath + " exists: nothing was written (--replace replaces it and keeps it as slopster.lst.bak)");
    std::string old;
    if (const int err = ReadWholeFile(listPath, old); err != 0)
      return Failed(r, kExitNotWritten, listPath + " not kept: " + FileErrorText(err) + ": nothing was written");
    const std::string bak = listPath + ".bak";
    FileKind bakKind = FileKind::None;
    FileKindAt(bak, bakKind, false);
    if (bakKind != FileKind::None && bakKind != FileKind::Regular)
      return Failed(r, kExitNotWritten, bak + " is not an ordinary file: nothing was written");
    if (const int err = ReplaceFile(bak, old); err != 0)
      return Failed(r, kExitNotWritten, bak + " not written: " + FileErrorText(err) + ": nothing was written");
    r.out += bakKind == FileKind::Regular
                 ? "The list that was there is kept as " + bak + ", in place of the earlier one.\n"
                 : "The list that was there is kept as " + bak + ".\n";
  }
  if (std::string why; !lock.StillHeld(why)) return Failed(r, kExitDirectoryInUse, why);
  if (const int err = ReplaceFile(listPath, NameListContents(d)); err != 0)
    return Failed(r, kExitNotWritten, listPath + " not written: " + FileErrorText(err));
  r.out += "Written " + listPath + ": " + Summary(d, roster.entrants) + ".\n";
  if (const int heats = SavedHeats(dataDir); heats > 0)
    r.out += Counted(heats, " saved heat is", " saved heats are") + " in " + dataDir +
             " from before: \"Delete Saved Heats\" (Utilities) clears them before a new derby.\n";
  return r;
}

CommandResult ExportRosterFile(const std::string& csvPath, const std::string& dataDir) {
  CommandResult r;
  DerbyData d;
  d.DataDir = dataDir;
  const std::string listPath = NameListPath(d);
  if (!ValidPathName(listPath)) return Failed(r, kExitInvalidPath, "Invalid Path");
  if (!NameListPresent(d)) return Failed(r, kExitNotWritten, "there is no name list at " + listPath);
  if (const int err = ReadNameList(d); err != 0)
    return Failed(r, kExitNotWritten, listPath + ": " + FileErrorText(err));
  if (d.NameListUnread) return Failed(r, kExitNotWritten, listPath + " holds no group that can be read");
  int entrants = 0;
  for (int g = 1; g <= d.GroupCount; ++g) entrants += CountEntrants(d, g);
  const std::string csv = RosterCsv(d);
  if (csvPath == "-") {
    r.out = csv;
    return r;
  }
  if (const int err = ReplaceFile(csvPath, csv); err != 0)
    return Failed(r, kExitNotWritten, csvPath + " not written: " + FileErrorText(err));
  r.out += "Written " + csvPath + ": " + Summary(d, entrants) + ".\n";
  return r;
}

}  // namespace slop

#include "shell/startup.h"
#include "race/bracket.h"
#include "race/review.h"

#include <cerrno>

#include "entrants/editor.h"
#include "entrants/namefile.h"
#include "platform/cp437.h"
#include "platform/files/datadir.h"
#include "platform/files/filemoves.h"
#include "shell/printmenu.h"
#include "shell/resultsfile.h"
#include "shell/title.h"
#include "shell/utilities.h"
#include "tracktest/config.h"

namespace slop {

namespace {
// The main menu.
enum class MainChoice : int { Esc = 0, EditNameLists = 1, RunDerby = 2, Print = 3, Utilities = 4, Exit = 5 };
constexpr const char* kMainChoices = "Edit Name Lists|Run Derby|Print|Utilities|Exit";

// The lists hold the lock while the program runs, so that every save can ask first
// whether it is still ours.
class LockInUse {
 public:
  LockInUse(DerbyData& d, const DataLock& lock) : d_(d) { d_.Lock = &lock; }
  ~LockInUse() { d_.Lock = nullptr; }
  LockInUse(const LockInUse&) = delete;
  LockInUse& operator=(const LockInUse&) = delete;

 private:
  DerbyData& d_;
};

// Tells once what became of a save that a crash or a kill cut off, and, while it
// stands unfinished, why no list is saved and what to do.
void TellRecovery(Kit& k, const RecoveryReport& r) {
  if (!r.found) return;
  auto tell = [&k](std::string text) {
    if (text.size() > 76) text.resize(76);
    MenuDialog(k, text, "OK");
  };
  if (r.foreign) {
    tell(r.problem + "; it was left as it is.");
    tell("No name list is saved while it is there: move it out of the directory.");
    return;
  }
  if (!r.finished) {
    tell("An interrupted save could not be finished: " + r.problem);
    tell("No name list is saved until it is: check the disk, then start again.");
    return;
  }
  tell("An interrupted save was finished: lists and saved heats agree.");
  if (r.notMoved > 0)
    tell(std::to_string(r.notMoved) +
         (r.notMoved == 1 ? " saved heat keeps its old name" : " saved heats keep their old names") +
         ": the new one was taken.");
}

MainChoice ConfirmExit(Kit& k) {
  return AskMenu<YesNo>(k, "Are you sure you want to exit?", kYesNo) == YesNo::Yes ? MainChoice::Exit : MainChoice::Esc;
}
}  // namespace

ProgramEnd RunProgram(Derby& d, const StartupSettings& settings, std::string* endMessage) {
  Kit& k = d.kit;
  auto end = [&](ProgramEnd why, const std::string& message) {
    if (endMessage) *endMessage = message;
    return why;
  };
  TitleScreen(k, settings.simulatedTrack, settings.trackNotice);
  // The path is checked before the configuration file is touched, so that a bad name
  // ends the program without reading or creating any file at all.
  const std::string listPath = NameListPath(d.data);
  if (!ValidPathName(listPath)) {
    ClearScreen(k);
    LocateCursor(k, 1, 1);
    PrintText(k, "Invalid Path", true);
    return end(ProgramEnd::InvalidPath, "Invalid Path");
  }
  // A failure to make it is no failure while a directory is there (one made before,
  // or a read-only medium); anything else is reported with the reason, a link that
  // leads nowhere as that.
  if (const int made = MakeDirectory(d.data.DataDir); made != 0)
    if (const int err = CreateDataDirectory(d.data.DataDir); err != 0)
      return end(ProgramEnd::NoDirectory, "The data directory " + d.data.DataDir +
                                              (err == kDanglingLink ? " is a link to something that does not exist."
                                                                    : " could not be created: " + FileErrorText(err)));
  // One copy of the program per data directory, for the whole run: two would
  // overwrite each other's lists and heats.
  DataLock lock;
  switch (lock.Take(d.data.DataDir)) {
    case DataLock::State::Held: break;
    case DataLock::State::Unlocked: break;
    case DataLock::State::InUse:
      return end(ProgramEnd::DirectoryInUse,
                 "The data directory " + d.data.DataDir + " is in use by " +
                     (lock.Holder() > 0 ? "process " + std::to_string(lock.Holder()) : "another process") + ".");
    case DataLock::State::Failed:
      return end(ProgramEnd::DirectoryInUse,
                 "The data directory " + d.data.DataDir + " could not be locked: " +
                     (lock.Error() == kNotOrdinaryFile ? std::string(kLockFileName) + " is " : std::string()) +
                     FileErrorText(lock.Error()));
    case DataLock::State::NoLock:
      return end(ProgramEnd::DirectoryInUse, "The data directory " + d.data.DataDir + " cannot be locked (" +
                                                 FileErrorText(lock.Error()) +
                                                 "): a second copy could write there at the same time.");
  }
  const LockInUse inUse(d.data, lock);
  // Before anything reads the lists or the heats: a save that was cut off is finished,
  // then whatever a replacement left half done is cleared away.
  if (lock.Held()) {
    TellRecovery(k, FinishInterruptedSave(d.data));
    RemoveStaleTemporaries(d.data.DataDir);
    RemoveStaleTemporariesOf(ResultsFilePath(d.data));
  }
  // Only now the configuration file: a start that ends above creates nothing, and a
  // second copy is refused before it asks anything. What a crash left of its
  // replacement goes first, unless another copy in this directory is saving it now.
  RemoveUnusedTemporariesOf(d.configPath);
  LoadTimingFactor(d);
  d.rng.Seed(settings.seed);
  // Anything at the path is loaded (and a directory or unreadable file reported), so
  // that it is never taken for a new database and later overwritten.
  if (FileExists(listPath) || NameListPresent(d.data))
    LoadNameList(k, d.data);
  else {
    MenuDialog(k, TitleWithDataDir("New name database created under ", d.data.DataDir, "."), "OK");
    // Said at once, rather than when the lists typed in cannot be saved.
    if (!CanWriteIn(d.data.DataDir))
      MenuDialog(k, TitleWithDataDir("Warning: ", d.data.DataDir, " is read-only: nothing can be saved there."), "OK");
  }
  HideCursor(k);

  MainChoice choice = MainChoice::Esc;
  while (choice != MainChoice::Exit) {
    TitleScreen(k, settings.simulatedTrack, settings.trackNotice);
    choice = AskMenu<MainChoice>(k, "What would you like to do?", kMainChoices);
    switch (choice) {
      case MainChoice::EditNameLists: EditNameLists(k, d.data); break;
      case MainChoice::RunDerby:
        if (ReviewRaceSetup(d) == kSetupAccepted) {
          d.data.RaceMode = kTimedRace;
          RunRace(d);
        }
        break;
      case MainChoice::Print: PrintMenu(d); break;
      case MainChoice::Utilities: UtilitiesMenu(d); break;
      default:  // Exit, or Esc
        choice = ConfirmExit(k);
        break;
    }
    // A lock that another copy may have sidestepped ends the run: nothing more is
    // saved (every save has refused since) and the operator reads why.
    if (std::string why; !lock.StillHeld(why)) return end(ProgramEnd::LockLost, why);
  }
  ClearScreen(k);
  return ProgramEnd::Exit;
}

}  // namespace slop

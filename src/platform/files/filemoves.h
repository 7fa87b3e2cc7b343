#pragma once
// Renaming a set of files inside one directory as one step that a crash cannot cut in
// half: every rename is atomic, no file is ever replaced, names that swap or form a
// chain within the set move through parking names, and before the first move a
// journal naming every move (and the one file replaced along with them) is on the
// disk. A start after a crash finishes what the journal names, so the directory holds
// either what it held before the step or what it holds after it, never a mix.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace slop {

// The journal's name inside the directory. It matches neither the heat record pattern
// (*.#*) nor a temporary of a replacement, so deleting saved heats and the clean-up at
// start leave it alone; it is removed once every move it names is done.
inline constexpr const char* kMoveJournalName = "slopster.jnl";

// The longest journal a step may write, far above what renaming every group of a full
// list with all its heats takes: a larger file by that name is no journal of ours and
// is not read.
inline constexpr std::size_t kLongestJournal = std::size_t{4} << 20;

// The files a journal may name, beside its own parking names. The steps a program
// makes name only files of a few kinds; a journal naming any other file (the lock file,
// a file of the operator's beside the data) was not written by it, and nothing it says
// is done.
struct JournalRules {
  std::function<bool(const std::string&)> mayReplace;  // the file replaced along with the moves
  std::function<bool(const std::string&)> mayMove;     // the old and the new name of every move
};

struct FileMove {
  std::string from, to;  // names inside the directory, no "/"
};

// A file of the directory replaced as part of the same step (the name list whose
// renamed groups the moves follow): it is written after the journal and before the
// first move, and written again from the journal if a crash cuts the step off.
struct ReplacedFile {
  std::string name;  // inside the directory, no "/"
  std::string contents;
};

enum class MoveOutcome {
  Moved,
  Missing,  // nothing under the old name: nothing to move
  Taken,    // another file already has the new name: both left as they were
  Failed,   // the system refused (see the error)
};

struct MoveReport {
  std::vector<MoveOutcome> outcome;  // one per move, in order
  int error = 0;                     // the first refusal's error number, or 0
  // The replaced file could not be written (nor the journal before it): nothing was
  // moved and the file is as it was. 0 when it was written or none was asked for.
  int replaceError = 0;
  // Something already has the journal's name (a step that could not be finished, or a
  // file that is none of ours): it is never replaced, so nothing was done.
  bool journalStands = false;
};

// Carries out the moves in `dir`, replacing `alongWith` (when given) in the same step.
// A file whose new name no other move is leaving goes there in one rename; the others
// pass through a parking name (".~slopster~move-N.#"). A file that could not reach its
// new name is put back under its old one. With nothing to move, no journal is written.
// While a journal stands in `dir`, nothing is done (journalStands), and neither when the
// journal would be longer than kLongestJournal (EFBIG).
MoveReport MoveFiles(const std::string& dir, const std::vector<FileMove>& moves,
                     const ReplacedFile* alongWith = nullptr);

struct RecoveryReport {
  bool found = false;     // a journal was there: a step had been cut off
  bool foreign = false;   // what has its name is no journal of ours: nothing was done
  bool finished = false;  // and it is complete now (the journal is gone)
  int moved = 0;          // files that went on to their new names
  int notMoved = 0;       // files left under their old names (the new one was taken)
  std::string problem;    // why it could not be finished, when it could not
};

// Finishes the step a journal in `dir` names, if one was cut off. Call it with the
// directory's lock held, before anything reads the files the journal names. A journal
// is read only up to kLongestJournal, and taken only when it names nothing but what
// `rules` allow and parking names; otherwise it is left as it is (foreign).
RecoveryReport FinishInterruptedMoves(const std::string& dir, const JournalRules& rules);

// Whether anything has the journal's name in `dir`: a step that could not be finished
// (or a file that is none of ours) stands there, and MoveFiles will do nothing.
bool JournalStands(const std::string& dir);

}  // namespace slop

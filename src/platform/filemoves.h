#pragma once
// Renaming a set of files inside one directory as one step: every rename is atomic,
// no file is ever replaced, and names that swap or form a chain within the set move
// through temporary names, so a file can take the name another one is leaving.
#include <string>
#include <vector>

namespace slop {

struct FileMove {
  std::string from, to;  // names inside the directory, no "/"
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
};

// Carries out the moves in `dir`. A file whose new name no other move is leaving goes
// there in one rename; the others pass through a temporary name. A file that could not
// reach its new name is put back under its old one (and left under its temporary name,
// ".slopster-move-N.#" or ".slopster-move-N-M.#", only if even that fails, where
// deleting saved heats still finds it).
MoveReport MoveFiles(const std::string& dir, const std::vector<FileMove>& moves);

}  // namespace slop

#pragma once
// slopster --import=FILE and --export=FILE: a roster into the data directory's name
// list, and the lists out as CSV, without the full screen.
#include <string>

namespace slop {

// What the command said and how it ended. `out` is the report and the outcome, `err`
// why nothing was written; both end every line with a line feed.
struct CommandResult {
  int exitCode = 0;
  std::string out, err;
};

// Reads the roster, and when it is not refused writes the lists as the data directory's
// name list: with the directory's lock taken as the program takes it, as a replacement
// of the whole file, and over an existing list only when `replace` is given (the old
// one is kept as slopster.lst.bak).
CommandResult ImportRosterFile(const std::string& rosterPath, const std::string& dataDir, bool replace);

// Writes the data directory's lists as CSV to `csvPath` ("-": to `out`).
CommandResult ExportRosterFile(const std::string& csvPath, const std::string& dataDir);

}  // namespace slop

#pragma once
// The board written out as static files, for putting a derby's results on a website:
// every page with links relative to itself, no script, nothing to serve.
#include <map>
#include <string>

#include "board/pages.h"

namespace slop::board {

// The name of the list of files an export wrote, kept in its directory: the mark that
// lets a later export write there again, and what it removes when a page has gone.
inline constexpr char kExportList[] = ".slopster-board-export";

// The files of an export of `pages`, by their path inside the directory.
std::map<std::string, std::string> ExportFiles(const Pages& pages);

// Writes the board of `dataDir` into `into`, made if missing. Refuses a directory that
// holds anything but an earlier export. Answers "" or what went wrong.
std::string ExportBoard(const std::string& dataDir, const std::string& into);

}  // namespace slop::board

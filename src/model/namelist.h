#pragma once
// The name list file without a screen: where it is, its bytes, its reading, and the
// packing that keeps the lists compact. Readers other than the program (the live
// board) use these; namefile.h adds the operator's side.
#include <functional>
#include <string>
#include <string_view>

#include "model/derbydata.h"

namespace slop {

// What a progress text is: the file being loaded, or the lists being packed while the
// operator's screen waits (shown as the status line's ordinary prompt).
enum class StatusKind { Loading, Asking };
// Receives the progress texts; may be empty.
using StatusLine = std::function<void(const std::string&, StatusKind)>;

// DataDir + "/slopster.lst".
std::string NameListPath(const DerbyData& d);

// True when anything at all sits at the name list path (a file, or something that is
// not one and will be reported as unreadable), so start-up knows whether to load.
bool NameListPresent(const DerbyData& d);

// Fills the tables from the file (read-only, never blocking on a FIFO), packs them and
// counts the groups. Lines missing from a short file read as blank; bytes below 32 and
// DEL in names read as blanks. Sets NameListUnread when the file gives no group but holds
// more than the program writes for empty lists (another heading, or any text). Answers 0 or the error number of the
// file service (FileErrorText gives its words) when the file could not be read; the tables are then as they were.
int ReadNameList(DerbyData& d, const StatusLine& status = {});

// ReadNameList on the bytes of a name list file instead of the file itself.
void ParseNameList(std::string_view bytes, DerbyData& d, const StatusLine& status = {});

// The file's bytes for these tables (heading, group names, name lines, CR LF).
std::string NameListContents(const DerbyData& d);

// Closes the gaps between the entrants of every group and centres every name line.
void PackNames(DerbyData& d, const StatusLine& status = {});
// Removes empty groups by moving later ones down; keeps EditGroup on its group.
void PackLists(DerbyData& d, const StatusLine& status = {});

}  // namespace slop

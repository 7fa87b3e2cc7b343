#pragma once
// The heat record file: one small text file per saved heat in the data directory, so an
// interrupted race can be resumed and the results file can list every heat.
//
// File name: HeatRecordName (model/derbydata.h), the group's 8-character name, ".#"
// and the heat number in two digits (CUBS____.#05). It lives with the tables because
// the name list file moves a renamed group's records and counts them.
//
// Content: six lines, each ended by CR LF: Blue name, Gold name, winner, loser, time
// text, speed text. Reading stops early at the end of the file; missing lines are empty.
//
// The path is built for plain file calls: do not hand it to FileExists (which expands
// "*" and "?" patterns); use ReadHeatRecord, which says whether the file is there.
#include <array>
#include <string>

#include "model/derbydata.h"

namespace slop {

constexpr int kRecordLines = 6;

struct HeatRecord {
  // 0 Blue, 1 Gold, 2 Winner, 3 Loser, 4 time text, 5 speed text.
  std::array<std::string, kRecordLines> line{};
  const std::string& Blue() const { return line[0]; }
  const std::string& Gold() const { return line[1]; }
  const std::string& Winner() const { return line[2]; }
  const std::string& Loser() const { return line[3]; }
  const std::string& Time() const { return line[4]; }
  const std::string& Speed() const { return line[5]; }
  bool operator==(const HeatRecord&) const = default;
};

// A record that no group of the list files its heats under, found under the name a
// renamed group takes, is kept aside under the record's name with ".kept" (or ".kept2"
// up to ".kept99" when that is taken): no reader builds such a name, so the stray heat
// counts for no group, and it is not lost. `n` counts from 1.
std::string KeptAsideName(const std::string& recordName, int n);
bool IsKeptAsideName(const std::string& name);

// The heat's label as the race screens show it: the group's 8-character name, ".#" and
// the heat number in two digits, every blank shown as "_" (CUBS____.#09).
std::string HeatLabel(const Field8& groupName, int heat);

// DataDir + "/" + HeatRecordName of that group's name.
std::string HeatRecordPath(const DerbyData& d, int group, int heat);

// The six lines of a record file's bytes. Lines end at LF; a CR before it is dropped;
// a last line without an ending counts; lines past the sixth are ignored.
HeatRecord ParseHeatRecord(const std::string& bytes);
// The bytes of a record file.
std::string FormatHeatRecord(const HeatRecord& record);

enum class RecordState {
  Missing,     // no file of that name, or something other than a regular file (a link,
               // a directory, a FIFO: `error` is then kNotOrdinaryFile), left unread
  Found,       // read; `record` holds its lines
  Unreadable,  // a regular file that could not be read; `error` is the error number
};
// Reads a record file. `record` is all empty unless the file was found.
RecordState ReadHeatRecord(const std::string& path, HeatRecord& record, int& error);

// Writes (creates or replaces, atomically) the record file. Answers 0 or the error
// number (FileErrorText gives its words).
int SaveHeatRecord(const std::string& path, const HeatRecord& record);
// Removes a record file. Answers 0 when it is gone (or was never there), else the
// error number.
int DeleteHeatRecord(const std::string& path);

}  // namespace slop

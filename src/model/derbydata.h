#pragma once
// The group and entrant tables and the shared counters.
#include <array>
#include <cstdint>
#include <string>

namespace slop {

class DataLock;

constexpr int kGroups = 25;
constexpr int kSlots = 32;
constexpr int kNameWidth = 8;

// RaceMode: how the race now running is decided, or that none runs (none was started,
// or the operator ended it).
constexpr std::int16_t kNoRace = 0;
constexpr std::int16_t kTimedRace = 1;   // every heat timed on the track
constexpr std::int16_t kManualRace = 2;  // the operator names every heat's winner

// A fixed 8-character field (GroupName, NameLine).
using Field8 = std::array<char, kNameWidth>;

// Fills or cuts text to an 8-character field.
Field8 MakeField(const std::string& text);
std::string FieldText(const Field8& f);       // all 8 characters
std::string FieldTrimRight(const Field8& f);  // trailing blanks removed

struct Entrant {
  std::array<Field8, 3> line{};  // NameLine 1..3 at index 0..2
  bool operator==(const Entrant&) const = default;
};

struct DerbyData {
  DerbyData();  // the start-up values: blanks everywhere, slot 0 lines zero bytes

  std::array<Field8, kGroups + 1> GroupTable{};                             // slots 0..25
  std::array<std::array<Entrant, kSlots + 1>, kGroups + 1> EntrantTable{};  // [group][slot]
  std::int16_t GroupCount = 0;
  std::int16_t EditGroup = 1;
  std::int16_t CurrentGroup = 0;
  std::int16_t CurrentHeat = 0;
  std::int16_t RaceMode = kNoRace;
  std::string DataDir = "DERBY";
  // Set when something was at the name list path but could not be read, or was read
  // and gave no group although it holds more than an empty list of ours (some other
  // file, in any encoding): the next save keeps it under another
  // name instead of replacing lists nobody has seen.
  bool NameListUnread = false;
  // The name each group's saved heats are filed under: its name as it was last loaded
  // or saved. A group renamed since differs here, and the next save moves its heat
  // records to the new name. Blank for a group never saved.
  std::array<Field8, kGroups + 1> RecordNameTable{};
  // The lock the program holds on DataDir while it runs (none in a test that takes
  // none): every save asks it first whether it still keeps other copies out.
  const DataLock* Lock = nullptr;

  Field8& GroupName(int g) { return GroupTable[static_cast<std::size_t>(g)]; }
  const Field8& GroupName(int g) const { return GroupTable[static_cast<std::size_t>(g)]; }
  Field8& RecordName(int g) { return RecordNameTable[static_cast<std::size_t>(g)]; }
  const Field8& RecordName(int g) const { return RecordNameTable[static_cast<std::size_t>(g)]; }
  // NameLine l (1..3) of slot c of group g.
  Field8& NameLine(int g, int c, int l) {
    return EntrantTable[static_cast<std::size_t>(g)][static_cast<std::size_t>(c)].line[static_cast<std::size_t>(l - 1)];
  }
  const Field8& NameLine(int g, int c, int l) const {
    return EntrantTable[static_cast<std::size_t>(g)][static_cast<std::size_t>(c)].line[static_cast<std::size_t>(l - 1)];
  }
};

// The file name of heat `heat` of a group with this name (CUBS____.#05): the group's
// 8-character name, ".#", the heat number in two digits, every blank shown as "_". A
// group name is free text from the name list, so the bytes that would change what the
// path means are written as "%" and two upper-case hex digits: "/" (it would reach into
// other directories), every control character (NUL would cut the path short), DEL, and
// "%" itself so that the encoding cannot collide. Names without those bytes keep exactly
// the plain form. Because the name always carries the ".#NN" suffix, no record name can
// be "." or "..".
std::string HeatRecordName(const Field8& groupName, int heat);

// Whether `name` is the HeatRecordName of some group name and heat number.
bool IsGroupHeatRecordName(const std::string& name);

void CountGroups(DerbyData& d);
int CountEntrants(const DerbyData& d, int group);
std::string FullName(const DerbyData& d, int group, int slot);
std::string CentreLine(const std::string& text);
// MakeField(CentreLine(FieldText(f))), without making a string.
Field8 CentreField(const Field8& f);

// Nothing but blanks (a zero byte is not one): one line, one slot's three lines, or
// all the entrant slots (1 to 32) of a group.
bool BlankField(const Field8& f);
bool BlankEntrant(const Entrant& e);
bool BlankSlots(const DerbyData& d, int group);

}  // namespace slop

#pragma once
// A roster read into the name lists, and the lists written out as one: the rules that
// turn a spreadsheet's groups and names into 8-character fields, without any file.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "model/derbydata.h"

namespace slop {

// A name cleaned for the lists: upper case, the code page's letters kept, other
// letters written as their plain letter, blanks single; what was replaced or dropped
// in words ("Ł written as L", "' dropped"), each once.
struct CleanText {
  std::string text;  // CP437
  std::vector<std::string> changes;
  bool accented = false;  // holds a letter above the plain alphabet
};
CleanText CleanName(const std::u32string& name);
// The same under the editor's rule for group names: A to Z, digits, blank and hyphen.
CleanText CleanGroupName(const std::u32string& name);

// A cleaned name on the three 8-character lines, word by word as the editor takes
// them: a word goes on the line it fits on, else on the next; a word of more than 8
// letters fills its line and goes on at the start of the next.
struct FittedName {
  std::array<std::string, 3> lines;    // up to 8 characters each, not yet centred
  std::string left;                    // what did not fit (empty when all did)
  std::vector<std::string> continued;  // the words that went on to the next line
};
FittedName FitName(const std::string& cleaned);

// What a roster gives: the lists packed as the program keeps them, or a refusal; and the
// report, one line each ("line 7: ..."), in UTF-8.
struct RosterImport {
  bool refused = false;
  std::vector<std::string> report;
  DerbyData lists;
  int entrants = 0;
};

// The roster's bytes: CSV with or without a header row, or GROUP<Tab>NAME lines, as
// DecodeRosterText and SplitRecords take them. A header is known by its column names in
// any case: a group column (Group, Den, Patrol, Class, Pack, Division) and a name
// column (Name, Racer, Child) or first-name and last-name columns (First name, First,
// Given name; Last name, Last, Surname, Family name); without one the columns are group
// and name. The columns of RosterCsv (Line 1 to 3) are taken as they stand.
RosterImport ReadRoster(std::string_view bytes);

// The lists as CSV in UTF-8: a header, then one row per entrant (group, slot, the
// three lines, the full name) and one row with the group alone for a group without
// entrants; CR LF line ends. ReadRoster gives the same lists back.
std::string RosterCsv(const DerbyData& d);

}  // namespace slop

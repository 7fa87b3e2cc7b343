// Rosters in and out of the name lists.
#include "model/roster.h"

#include <algorithm>

#include "model/namelist.h"
#include "model/rostertext.h"
#include "model/sharedrecords.h"
#include "platform/cp437.h"

namespace slop {

namespace {

// The plain letters of the Latin letters a roster brings (Latin-1 and Latin
// Extended-A, both cases), for those the code page lacks.
struct PlainRange {
  char32_t first, last;
  const char* plain;
};
constexpr PlainRange kPlain[] = {
    {0xC0, 0xC5, "A"},   {0xC6, 0xC6, "AE"},  {0xC7, 0xC7, "C"},   {0xC8, 0xCB, "E"},    {0xCC, 0xCF, "I"},
    {0xD0, 0xD0, "D"},   {0xD1, 0xD1, "N"},   {0xD2, 0xD6, "O"},   {0xD8, 0xD8, "O"},    {0xD9, 0xDC, "U"},
    {0xDD, 0xDD, "Y"},   {0xDE, 0xDE, "TH"},  {0xDF, 0xDF, "SS"},  {0xE0, 0xE5, "A"},    {0xE6, 0xE6, "AE"},
    {0xE7, 0xE7, "C"},   {0xE8, 0xEB, "E"},   {0xEC, 0xEF, "I"},   {0xF0, 0xF0, "D"},    {0xF1, 0xF1, "N"},
    {0xF2, 0xF6, "O"},   {0xF8, 0xF8, "O"},   {0xF9, 0xFC, "U"},   {0xFD, 0xFD, "Y"},    {0xFE, 0xFE, "TH"},
    {0xFF, 0xFF, "Y"},   {0x100, 0x105, "A"}, {0x106, 0x10D, "C"}, {0x10E, 0x111, "D"},  {0x112, 0x11B, "E"},
    {0x11C, 0x123, "G"}, {0x124, 0x127, "H"}, {0x128, 0x131, "I"}, {0x132, 0x133, "IJ"}, {0x134, 0x135, "J"},
    {0x136, 0x138, "K"}, {0x139, 0x142, "L"}, {0x143, 0x14B, "N"}, {0x14C, 0x151, "O"},  {0x152, 0x153, "OE"},
    {0x154, 0x159, "R"}, {0x15A, 0x161, "S"}, {0x162, 0x167, "T"}, {0x168, 0x173, "U"},  {0x174, 0x175, "W"},
    {0x176, 0x178, "Y"}, {0x179, 0x17E, "Z"}, {0x17F, 0x17F, "S"}, {0x192, 0x192, "F"},
};

const char* PlainLetters(char32_t c) {
  for (const PlainRange& r : kPlain)
    if (c >= r.first && c <= r.last) return r.plain;
  return nullptr;
}

// The capital of a Latin-1 letter (the code page's accented capitals are all there).
char32_t Capital(char32_t c) {
  if ((c >= U'a' && c <= U'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
  if (c == 0xFF) return 0x178;
  return c;
}

bool BlankLike(char32_t c) {
  return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == 0xA0 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x202F || c == 0x3000;
}

bool HyphenLike(char32_t c) { return (c >= 0x2010 && c <= 0x2015) || c == 0x2212; }

// How a character is shown in the report: itself, or its number when it cannot be seen.
std::string Shown(char32_t c) {
  if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0xFFFD) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "U+";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
    return out;
  }
  std::string out;
  AppendUtf8(out, c);
  return out;
}

void Note(std::vector<std::string>& changes, const std::string& change) {
  if (std::find(changes.begin(), changes.end(), change) == changes.end()) changes.push_back(change);
}

enum class Rule { Name, Group };

CleanText Clean(const std::u32string& text, Rule rule) {
  CleanText r;
  bool pendingBlank = false;
  for (const char32_t c : text) {
    if (BlankLike(c)) {
      pendingBlank = !r.text.empty();
      continue;
    }
    std::string piece;
    if (c >= U'a' && c <= U'z') {
      piece = static_cast<char>(c - 0x20);
    } else if ((c >= U'A' && c <= U'Z') || c == U'-' || (rule == Rule::Group && c >= U'0' && c <= U'9')) {
      piece = static_cast<char>(c);
    } else if (HyphenLike(c)) {
      piece = "-";
      Note(r.changes, Shown(c) + " written as -");
    } else if (const char* plain = PlainLetters(c)) {
      const int kept = rule == Rule::Name ? (c == 0xDF ? 0xE1 : UnicodeToCp437(Capital(c))) : -1;
      if (kept >= 128) {
        piece = static_cast<char>(kept);
        r.accented = true;
      } else {
        piece = plain;
        Note(r.changes, Shown(c) + " written as " + plain);
      }
    } else {
      Note(r.changes, Shown(c) + " dropped");
    }
    if (piece.empty()) continue;
    if (pendingBlank) r.text += ' ';
    pendingBlank = false;
    r.text += piece;
  }
  return r;
}

// A field of the lists' own CSV, taken as it stands: one guarding apostrophe off, each
// character the code page's byte for it. A control byte is a blank, as the name list
// file reads it; anything the code page lacks is cleaned as in a name.
std::string AsItStands(std::u32string text, std::vector<std::string>& changes, bool& accented) {
  if (!text.empty() && text[0] == U'\'') text.erase(0, 1);
  std::string out;
  for (const char32_t c : text) {
    const int b = UnicodeToCp437(c);
    if (b > 0x20 && b != 0x7F) {
      out += static_cast<char>(b);
      if (b >= 0x80) accented = true;
    } else if (b >= 0 || BlankLike(c)) {
      out += ' ';
    } else {
      const CleanText one = Clean(std::u32string(1, c), Rule::Name);
      out += one.text;
      for (const auto& ch : one.changes) Note(changes, ch);
    }
  }
  return out;
}

std::string Joined(const std::vector<std::string>& parts, const char* between) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? between : "") + parts[i];
  return out;
}

// A column name as it is compared: lower case, "_" as a blank, blanks single.
std::string ColumnName(const std::u32string& field) {
  std::string out;
  for (const char32_t c : field) {
    char32_t l = c >= U'A' && c <= U'Z' ? c + 0x20 : c;
    if (l == U'_' || BlankLike(l)) l = U' ';
    if (l == U' ' && (out.empty() || out.back() == ' ')) continue;
    if (l >= 0x80) return {};
    out += static_cast<char>(l);
  }
  return TrimRightBlanks(out);
}

struct Columns {
  int group = -1, name = -1, first = -1, last = -1, slot = -1;
  std::array<int, 3> line{-1, -1, -1};
  bool ListsOwn() const { return line[0] >= 0 || line[1] >= 0 || line[2] >= 0; }
};

bool IsOneOf(const std::string& s, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (s == n) return true;
  return false;
}

// The columns a header row names; false when the row is no header.
bool HeaderColumns(const TextRecord& r, Columns& c) {
  Columns found;
  for (std::size_t i = 0; i < r.fields.size(); ++i) {
    const std::string n = ColumnName(r.fields[i]);
    const int at = static_cast<int>(i);
    auto take = [&](int& col) {
      if (col < 0) col = at;
    };
    if (IsOneOf(n, {"group", "den", "patrol", "class", "pack", "division"}))
      take(found.group);
    else if (IsOneOf(n, {"name", "racer", "child"}))
      take(found.name);
    else if (IsOneOf(n, {"first name", "first", "given name"}))
      take(found.first);
    else if (IsOneOf(n, {"last name", "last", "surname", "family name"}))
      take(found.last);
    else if (n == "slot")
      take(found.slot);
    else if (n == "line 1")
      take(found.line[0]);
    else if (n == "line 2")
      take(found.line[1]);
    else if (n == "line 3")
      take(found.line[2]);
  }
  if (found.group < 0 || (found.name < 0 && found.first < 0 && found.last < 0 && !found.ListsOwn())) return false;
  c = found;
  return true;
}

std::u32string Field(const TextRecord& r, int col) {
  if (col < 0 || static_cast<std::size_t>(col) >= r.fields.size()) return {};
  return r.fields[static_cast<std::size_t>(col)];
}

bool AllBlank(const std::u32string& s) { return std::all_of(s.begin(), s.end(), BlankLike); }

// Which roster group a row belongs to: its text in capitals with blanks single, so that
// "Cubs" and "CUBS " are one group.
std::u32string GroupKey(const std::u32string& text) {
  std::u32string key;
  for (const char32_t c : text) {
    if (BlankLike(c)) {
      if (!key.empty() && key.back() != U' ') key += U' ';
      continue;
    }
    key += Capital(c);
  }
  while (!key.empty() && key.back() == U' ') key.pop_back();
  return key;
}

std::string Line(int n) { return "line " + std::to_string(n) + ": "; }

struct RosterGroup {
  std::u32string key;
  std::string shown;  // as the roster writes it, in UTF-8
  int line = 0;
  int entrants = 0;
};

std::string Ordinal(int n) {
  const int tens = n % 100, ones = n % 10;
  const char* suffix = tens >= 11 && tens <= 13 ? "th" : ones == 1 ? "st" : ones == 2 ? "nd" : ones == 3 ? "rd" : "th";
  return std::to_string(n) + suffix;
}

}  // namespace

CleanText CleanName(const std::u32string& name) { return Clean(name, Rule::Name); }
CleanText CleanGroupName(const std::u32string& name) { return Clean(name, Rule::Group); }

FittedName FitName(const std::string& cleaned) {
  FittedName f;
  std::vector<std::string> words;
  for (std::size_t at = 0; at < cleaned.size();) {
    const std::size_t blank = std::min(cleaned.find(' ', at), cleaned.size());
    if (blank > at) words.push_back(cleaned.substr(at, blank - at));
    at = blank + 1;
  }
  std::size_t li = 0;
  for (std::size_t w = 0; w < words.size(); ++w) {
    std::string word = words[w];
    auto leaveRest = [&] {
      std::vector<std::string> rest{word};
      rest.insert(rest.end(), words.begin() + static_cast<std::ptrdiff_t>(w) + 1, words.end());
      f.left = Joined(rest, " ");
    };
    std::string& cur = f.lines[li];
    if (cur.size() + (cur.empty() ? 0 : 1) + word.size() <= kNameWidth) {
      cur += (cur.empty() ? "" : " ") + word;
      continue;
    }
    if (!cur.empty() && ++li == f.lines.size()) {
      leaveRest();
      break;
    }
    if (word.size() > kNameWidth) f.continued.push_back(word);
    while (word.size() > kNameWidth) {
      f.lines[li] = word.substr(0, kNameWidth);
      word.erase(0, kNameWidth);
      if (++li == f.lines.size()) break;
    }
    if (li == f.lines.size()) {
      leaveRest();
      break;
    }
    f.lines[li] = word;
  }
  return f;
}

RosterImport ReadRoster(std::string_view bytes) {
  RosterImport r;
  DerbyData& d = r.lists;
  const std::vector<TextRecord> records = SplitRecords(DecodeRosterText(bytes));
  auto refuse = [&r](const std::string& why) {
    r.report.push_back(why);
    r.refused = true;
    return r;
  };
  if (records.empty()) return refuse("the roster holds no line");
  Columns col;
  std::size_t first = 0;
  if (HeaderColumns(records[0], col))
    first = 1;
  else
    col.group = 0, col.name = 1;
  const bool own = col.ListsOwn();

  std::vector<RosterGroup> groups;
  bool accented = false;
  int lastSlot = 0;  // the lists' own form: the slot of the row before
  for (std::size_t i = first; i < records.size(); ++i) {
    const TextRecord& rec = records[i];
    const std::string at = Line(rec.line);
    const std::u32string groupText = Field(rec, col.group);
    std::u32string name;
    if (own) {
      for (int l : col.line) name += (name.empty() ? U"" : U" ") + Field(rec, l);
    } else if (col.name >= 0) {
      name = Field(rec, col.name);
    } else {
      name = Field(rec, col.first) + U" " + Field(rec, col.last);
    }
    const std::u32string key = own ? groupText : GroupKey(groupText);
    if (key.empty() && !own) {
      if (AllBlank(name)) continue;
      return refuse(at + "\"" + ToUtf8(name) + "\" has no group");
    }

    // The row's group, new when the roster names it the first time. In the lists' own
    // form a group is new where its rows start again at slot 1 (or a group without
    // entrants stands alone), so that two groups of one name stay two, and are refused.
    auto found = std::find_if(groups.begin(), groups.end(), [&](const RosterGroup& g) { return g.key == key; });
    if (own && col.slot >= 0) {
      int slot = 0;
      for (const char32_t c : Field(rec, col.slot))
        slot = c >= U'0' && c <= U'9' && slot < 1000 ? slot * 10 + static_cast<int>(c - U'0') : slot;
      const bool sameGroup = !groups.empty() && groups.back().key == key && slot > lastSlot && lastSlot > 0;
      found = sameGroup ? groups.end() - 1 : groups.end();
      lastSlot = slot;
    }
    if (found == groups.end()) {
      const std::string shown = own ? ToUtf8(groupText) : TrimBlanks(ToUtf8(groupText));
      if (static_cast<int>(groups.size()) == kGroups)
        return refuse(at + "a " + Ordinal(kGroups + 1) + " group, \"" + shown + "\": the lists hold " +
                      std::to_string(kGroups));
      std::string written;
      std::vector<std::string> changes;
      if (own) {
        written = AsItStands(groupText, changes, accented);
      } else {
        CleanText clean = CleanGroupName(groupText);
        if (clean.text.empty())
          return refuse(at + "group \"" + shown + "\" holds nothing a group name can hold (A to Z, 0 to 9, blank, -)");
        changes = clean.changes;
        written = clean.text;
      }
      if (written.size() > kNameWidth) {
        written.resize(kNameWidth);
        if (!own) written = TrimBlanks(written);
        changes.insert(changes.begin(), "cut to 8 characters");
      }
      if (!changes.empty())
        r.report.push_back(at + "group \"" + shown + "\" is written " + Cp437ToUtf8(written) + ": " +
                           Joined(changes, "; "));
      const Field8 field = MakeField(written);
      d.GroupCount = static_cast<std::int16_t>(groups.size());
      for (std::size_t g = 0; g < groups.size(); ++g)
        if (d.GroupName(static_cast<int>(g) + 1) == field)
          return refuse(at + "groups \"" + groups[g].shown + "\" (line " + std::to_string(groups[g].line) + ") and \"" +
                        shown + "\" are both written " + Cp437ToUtf8(FieldTrimRight(field)) +
                        ": give them names that differ in their first 8 characters");
      if (const int other = GroupSharingRecords(d, field, 0); other > 0) {
        const RosterGroup& g = groups[static_cast<std::size_t>(other - 1)];
        return refuse(at + "groups \"" + g.shown + "\" (line " + std::to_string(g.line) + ") and \"" + shown +
                      "\" would share heat record files: give them names of their own");
      }
      groups.push_back({key, shown, rec.line, 0});
      d.GroupName(static_cast<int>(groups.size())) = field;
      found = groups.end() - 1;
    }
    const int g = static_cast<int>(found - groups.begin()) + 1;
    const std::string groupShown = Cp437ToUtf8(FieldTrimRight(d.GroupName(g)));

    // The row's entrant.
    std::array<std::string, 3> lines;
    std::vector<std::string> notes;
    if (own) {
      for (std::size_t l = 0; l < 3; ++l) {
        std::vector<std::string> changes;
        lines[l] = AsItStands(Field(rec, col.line[l]), changes, accented);
        if (lines[l].size() > kNameWidth) {
          changes.insert(changes.begin(), "cut to 8 characters");
          lines[l].resize(kNameWidth);
        }
        for (const auto& c : changes) notes.push_back("line " + std::to_string(l + 1) + ": " + c);
      }
      if (TrimBlanks(lines[0] + lines[1] + lines[2]).empty()) continue;
    } else {
      if (AllBlank(name)) continue;
      const CleanText clean = CleanName(name);
      if (clean.text.empty()) {
        r.report.push_back(at + "\"" + ToUtf8(name) + "\" holds nothing a name can hold (letters, blank, -): left out");
        continue;
      }
      accented = accented || clean.accented;
      const FittedName fit = FitName(clean.text);
      lines = fit.lines;
      for (const auto& w : fit.continued)
        notes.push_back(Cp437ToUtf8(w) + " is longer than a line of 8 and goes on at the start of the next");
      if (!fit.left.empty())
        notes.push_back("does not fit in three lines of 8: " + Cp437ToUtf8(fit.left) + " left out");
      notes.insert(notes.end(), clean.changes.begin(), clean.changes.end());
    }
    const int slot = ++found->entrants;
    if (slot > kSlots)
      return refuse(at + "a " + Ordinal(kSlots + 1) + " entrant in group " + groupShown + ": a group holds " +
                    std::to_string(kSlots));
    if (!notes.empty()) {
      std::vector<std::string> shownLines;
      for (const auto& l : lines)
        if (!TrimBlanks(l).empty()) shownLines.push_back(Cp437ToUtf8(TrimBlanks(l)));
      r.report.push_back(at + "\"" + ToUtf8(name) + "\" is written " + Joined(shownLines, " / ") + ": " +
                         Joined(notes, "; "));
    }
    if (slot == 17)
      r.report.push_back(
          at + "group " + groupShown +
          " has more than 16 entrants: it is written, but a group races with 1 to 16 (split it before the race)");
    for (int l = 1; l <= 3; ++l) d.NameLine(g, slot, l) = MakeField(lines[static_cast<std::size_t>(l - 1)]);
    ++r.entrants;
  }
  // The lists' own export of empty lists is empty lists; any other roster without a
  // group is not a roster.
  if (groups.empty() && !own) return refuse("the roster holds no group");
  for (std::size_t g = 0; g < groups.size(); ++g)
    if (groups[g].entrants == 0)
      r.report.push_back(Line(groups[g].line) + "group " +
                         Cp437ToUtf8(FieldTrimRight(d.GroupName(static_cast<int>(g) + 1))) +
                         " has no entrant: it cannot race until it has one");
  PackNames(d);
  PackLists(d);
  CountGroups(d);
  if (accented)
    r.report.push_back(
        "Accented letters are kept in the lists, on the board, in the printed reports and in the results file; "
        "the block letters of the heat screen and the place pages have none and show a block of asterisks for each.");
  return r;
}

std::string RosterCsv(const DerbyData& d) {
  std::string out = "\xEF\xBB\xBFGroup,Slot,Line 1,Line 2,Line 3,Name\r\n";
  for (int g = 1; g <= d.GroupCount; ++g) {
    const std::string group = CsvField(Cp437ToUtf8(FieldTrimRight(d.GroupName(g))));
    const int n = CountEntrants(d, g);
    if (n == 0) out += group + ",,,,,\r\n";
    for (int c = 1; c <= n; ++c) {
      out += group + "," + std::to_string(c);
      for (int l = 1; l <= 3; ++l) out += "," + CsvField(Cp437ToUtf8(TrimBlanks(FieldText(d.NameLine(g, c, l)))));
      out += "," + CsvField(Cp437ToUtf8(FullName(d, g, c))) + "\r\n";
    }
  }
  return out;
}

}  // namespace slop

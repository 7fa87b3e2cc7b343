// The tables' blank conventions and the four shared operations on them.
#include "model/derbydata.h"

#include <algorithm>
#include <cstring>

#include "platform/cp437.h"

namespace slop {

// The blank tests compare whole fields and whole groups of slots at once: the tables
// are plain bytes, a slot its three lines back to back.
static_assert(sizeof(Entrant) == 3 * sizeof(Field8));
static_assert(sizeof(std::array<Entrant, kSlots + 1>) == (kSlots + 1) * sizeof(Entrant));

namespace {
// As many blanks as the entrant slots of one group hold.
constexpr std::array<char, kSlots * sizeof(Entrant)> kBlankSlots = [] {
  std::array<char, kSlots * sizeof(Entrant)> a{};
  for (char& ch : a) ch = ' ';
  return a;
}();

// n must not exceed the size of kBlankSlots, which BlankSlots uses in full.
bool AllBlank(const void* bytes, std::size_t n) { return std::memcmp(bytes, kBlankSlots.data(), n) == 0; }
// Taking the byte as unsigned keeps values from 128 up out of the control range, so accented
// letters pass unescaped.
bool NeedsEscape(unsigned char c) { return c < 32 || c == 127 || c == '/' || c == '%'; }

std::string Escaped(unsigned char c) {
  static const char kHex[] = "0123456789ABCDEF";
  // High four bits first: "/" is 0x2F and becomes "%2F".
  return {'%', kHex[c >> 4], kHex[c & 15]};
}
}  // namespace

Field8 MakeField(const std::string& text) {
  Field8 f;
  f.fill(' ');
  for (std::size_t i = 0; i < f.size() && i < text.size(); ++i) f[i] = text[i];
  return f;
}

std::string FieldText(const Field8& f) { return std::string(f.begin(), f.end()); }

std::string FieldTrimRight(const Field8& f) { return TrimRightBlanks(FieldText(f)); }

bool BlankField(const Field8& f) { return AllBlank(f.data(), f.size()); }

bool BlankEntrant(const Entrant& e) { return AllBlank(&e, sizeof e); }

bool BlankSlots(const DerbyData& d, int group) {
  // The compare starts at slot 1 because slot 0 holds zero bytes, which would never match blanks.
  return AllBlank(&d.EntrantTable[static_cast<std::size_t>(group)][1], kBlankSlots.size());
}

DerbyData::DerbyData() {
  const Field8 blank = MakeField("");
  GroupTable.fill(blank);
  RecordNameTable.fill(blank);
  // Slot 0 of every group is nobody: its lines keep their zero bytes (and so do all of
  // group 0's).
  std::array<Entrant, kSlots + 1> slots;
  slots.fill(Entrant{{blank, blank, blank}});
  slots[0] = Entrant{};
  for (int g = 1; g <= kGroups; ++g) EntrantTable[static_cast<std::size_t>(g)] = slots;
}

// The search runs down from the last group, so the count is the highest group in use and gaps
// below it are included: with only groups 1 and 4 filled, GroupCount is 4.
void CountGroups(DerbyData& d) {
  d.GroupCount = 0;
  for (int g = kGroups; g >= 1; --g) {
    if (!BlankField(d.GroupName(g)) || !BlankSlots(d, g)) {
      d.GroupCount = static_cast<std::int16_t>(g);
      return;
    }
  }
}

int CountEntrants(const DerbyData& d, int group) {
  // One compare settles an empty group without walking its slots.
  if (BlankSlots(d, group)) return 0;
  const auto& slots = d.EntrantTable[static_cast<std::size_t>(group)];
  for (int n = kSlots; n >= 1; --n)
    if (!BlankEntrant(slots[static_cast<std::size_t>(n)])) return n;
  return 0;
}

std::string FullName(const DerbyData& d, int group, int slot) {
  std::string parts[3];
  for (int l = 1; l <= 3; ++l) {
    std::string s = FieldText(d.NameLine(group, slot, l));
    // The zero bytes of slot 0 turn into blanks here, so its full name comes out empty.
    for (char& ch : s)
      if (static_cast<unsigned char>(ch) < 20) ch = ' ';
    parts[l - 1] = TrimBlanks(s);
  }
  // Trimming after each join keeps an empty line from leaving a double blank: "Ann", "" and "Lee"
  // give "Ann Lee".
  const std::string t = TrimBlanks(parts[0] + " " + parts[1]);
  return TrimBlanks(t + " " + parts[2]);
}

std::string CentreLine(const std::string& text) {
  const std::string t = TrimBlanks(text);
  // An odd blank goes to the right: five letters get one blank before and two after. Text over
  // eight characters makes k negative, so it starts at the left and resize cuts its end.
  const int k = (kNameWidth - static_cast<int>(t.size())) / 2;
  std::string out = std::string(static_cast<std::size_t>(k > 0 ? k : 0), ' ') + t;
  out.resize(kNameWidth, ' ');
  return out;
}

Field8 CentreField(const Field8& f) {
  const char* first = f.data();
  const char* last = first + kNameWidth;
  while (first != last && *first == ' ') ++first;
  while (last != first && *(last - 1) == ' ') --last;
  Field8 out;
  std::memset(out.data(), ' ', kNameWidth);
  // For a blank field first equals last, so nothing is copied and out stays blank.
  std::memcpy(out.data() + (kNameWidth - (last - first)) / 2, first, static_cast<std::size_t>(last - first));
  return out;
}

std::string HeatRecordName(const Field8& groupName, int heat) {
  std::string name;
  for (char ch : groupName) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == ' ')
      name += '_';
    else if (NeedsEscape(c))
      name += Escaped(c);
    else
      name += ch;
  }
  // Keeps the number to two digits: a negative heat gives 00 and 105 gives 05.
  const int h = heat < 0 ? 0 : heat % 100;
  name += ".#";
  name += static_cast<char>('0' + h / 10);
  name += static_cast<char>('0' + h % 10);
  return name;
}

bool IsGroupHeatRecordName(const std::string& name) {
  auto hex = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // Eight characters of the name, each as HeatRecordName writes it.
  std::size_t at = 0;
  for (int i = 0; i < kNameWidth; ++i) {
    if (at >= name.size()) return false;
    const auto c = static_cast<unsigned char>(name[at]);
    if (c == '%') {
      if (at + 2 >= name.size() || hex(name[at + 1]) < 0 || hex(name[at + 2]) < 0) return false;
      if (!NeedsEscape(static_cast<unsigned char>(hex(name[at + 1]) * 16 + hex(name[at + 2])))) return false;
      at += 3;
    } else if (c == ' ' || NeedsEscape(c)) {
      return false;
    } else {
      ++at;
    }
  }
  return name.size() == at + 4 && name[at] == '.' && name[at + 1] == '#' && digit(name[at + 2]) && digit(name[at + 3]);
}

}  // namespace slop

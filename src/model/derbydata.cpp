// The tables' blank conventions and the four shared operations on them.
#include "model/derbydata.h"

namespace slop {

namespace {
std::string TrimRightBlanks(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}
std::string TrimBlanks(std::string s) {
  s = TrimRightBlanks(std::move(s));
  const auto first = s.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : s.substr(first);
}
// Nothing but blanks (FieldTrimRight would give ""), without making a string: the
// packing asks this of every line of every group.
bool AllBlank(const Field8& f) {
  for (char ch : f)
    if (ch != ' ') return false;
  return true;
}
bool NeedsEscape(unsigned char c) { return c < 32 || c == 127 || c == '/' || c == '%'; }

std::string Escaped(unsigned char c) {
  static const char kHex[] = "0123456789ABCDEF";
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

DerbyData::DerbyData() {
  const Field8 blank = MakeField("");
  GroupTable.fill(blank);
  RecordNameTable.fill(blank);
  for (int g = 1; g <= kGroups; ++g)
    for (int c = 1; c <= kSlots; ++c)
      for (int l = 1; l <= 3; ++l) NameLine(g, c, l) = blank;
  // Slot 0 of every group is nobody: its lines keep their zero bytes.
}

void CountGroups(DerbyData& d) {
  d.GroupCount = 0;
  for (int g = kGroups; g >= 1; --g) {
    bool inUse = !AllBlank(d.GroupName(g));
    for (int c = 1; c <= kSlots && !inUse; ++c)
      for (int l = 1; l <= 3 && !inUse; ++l) inUse = !AllBlank(d.NameLine(g, c, l));
    if (inUse) {
      d.GroupCount = static_cast<std::int16_t>(g);
      return;
    }
  }
}

int CountEntrants(const DerbyData& d, int group) {
  for (int n = kSlots; n >= 1; --n)
    for (int l = 1; l <= 3; ++l)
      if (!AllBlank(d.NameLine(group, n, l))) return n;
  return 0;
}

std::string FullName(const DerbyData& d, int group, int slot) {
  std::string parts[3];
  for (int l = 1; l <= 3; ++l) {
    std::string s = FieldText(d.NameLine(group, slot, l));
    for (char& ch : s)
      if (static_cast<unsigned char>(ch) < 20) ch = ' ';
    parts[l - 1] = TrimBlanks(s);
  }
  const std::string t = TrimBlanks(parts[0] + " " + parts[1]);
  return TrimBlanks(t + " " + parts[2]);
}

std::string CentreLine(const std::string& text) {
  const std::string t = TrimBlanks(text);
  const int k = (kNameWidth - static_cast<int>(t.size())) / 2;
  std::string out = std::string(static_cast<std::size_t>(k > 0 ? k : 0), ' ') + t;
  out.resize(kNameWidth, ' ');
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
  const int h = heat < 0 ? 0 : heat % 100;
  name += ".#";
  name += static_cast<char>('0' + h / 10);
  name += static_cast<char>('0' + h % 10);
  return name;
}

}  // namespace slop

// The blank conventions of the tables and the four shared operations.
#include "model/derbydata.h"

#include <gtest/gtest.h>

namespace slop {
namespace {

void SetLines(DerbyData& d, int g, int c, const std::string& a, const std::string& b, const std::string& e) {
  d.NameLine(g, c, 1) = MakeField(a);
  d.NameLine(g, c, 2) = MakeField(b);
  d.NameLine(g, c, 3) = MakeField(e);
}

TEST(DerbyData, StartValues) {
  DerbyData d;
  EXPECT_EQ(FieldText(d.GroupName(0)), "        ");
  EXPECT_EQ(FieldText(d.NameLine(25, 32, 3)), "        ");
  EXPECT_EQ(d.NameLine(7, 0, 2), Field8{});  // slot 0: zero bytes
  EXPECT_EQ(d.EditGroup, 1);
  EXPECT_EQ(d.GroupCount, 0);
  EXPECT_EQ(FullName(d, 7, 0), "");
}

TEST(DerbyData, FullNameJoinsNonEmptyLines) {
  struct Case {
    std::string a, b, c, expect;
  };
  const std::vector<Case> cases = {
      {"", "", "  SMITH", "SMITH"},
      {" ANN", "", "LEE ", "ANN LEE"},
      {"A B", " C", "D", "A B C D"},
      {std::string("\x01\x02X", 3), "\t", "", "X"},  // control characters count as blanks
      {"", "", "", ""},
  };
  for (const auto& tc : cases) {
    DerbyData d;
    SetLines(d, 1, 1, tc.a, tc.b, tc.c);
    EXPECT_EQ(FullName(d, 1, 1), tc.expect) << tc.a << "|" << tc.b << "|" << tc.c;
  }
}

TEST(DerbyData, CountsSeeOnlySpacesAsBlank) {
  DerbyData d;
  CountGroups(d);
  EXPECT_EQ(d.GroupCount, 0);
  SetLines(d, 25, 4, "", "", "X");
  CountGroups(d);
  EXPECT_EQ(d.GroupCount, 25);
  EXPECT_EQ(CountEntrants(d, 25), 4);  // gaps below the last entrant count

  DerbyData named;
  named.GroupName(3) = MakeField("WOLF");
  CountGroups(named);
  EXPECT_EQ(named.GroupCount, 3);
  EXPECT_EQ(CountEntrants(named, 3), 0);

  DerbyData zeros;
  zeros.NameLine(2, 1, 1) = Field8{};  // a zero-byte line is not blank here
  CountGroups(zeros);
  EXPECT_EQ(zeros.GroupCount, 2);
  EXPECT_EQ(CountEntrants(zeros, 2), 1);
}

TEST(DerbyData, CentreLinePutsTheOddBlankRight) {
  EXPECT_EQ(CentreLine("ABCDEFGH"), "ABCDEFGH");
  EXPECT_EQ(CentreLine("ABCDEFG"), "ABCDEFG ");
  EXPECT_EQ(CentreLine(""), "        ");
  EXPECT_EQ(CentreLine("  ABC "), "  ABC   ");
  EXPECT_EQ(CentreLine("A B"), "  A B   ");
}

TEST(DerbyData, FieldsAreCutAndFilled) {
  EXPECT_EQ(FieldText(MakeField("ABCDEFGHIJ")), "ABCDEFGH");
  EXPECT_EQ(FieldText(MakeField("AB")), "AB      ");
  EXPECT_EQ(FieldTrimRight(MakeField(" A ")), " A");
}

}  // namespace
}  // namespace slop

// The name list through the file on disk: what is read from a file is what the same
// bytes give in memory, and a list written and read back is the same list.
#include "model/namelist.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "support/fakes.h"

namespace slop {
namespace {

void ExpectSameTables(const DerbyData& a, const DerbyData& b, const std::string& what) {
  EXPECT_EQ(a.GroupTable, b.GroupTable) << what;
  EXPECT_EQ(a.EntrantTable, b.EntrantTable) << what;
  EXPECT_EQ(a.GroupCount, b.GroupCount) << what;
  EXPECT_EQ(a.EditGroup, b.EditGroup) << what;
  EXPECT_EQ(a.NameListUnread, b.NameListUnread) << what;
}

// The fuzz target's seeds and a few files of other shapes: lone CRs, a file cut
// inside its heading, foreign ones.
std::vector<std::pair<std::string, std::string>> Inputs() {
  std::vector<std::pair<std::string, std::string>> inputs;
  for (const auto& e : std::filesystem::directory_iterator(SLOPSTER_SOURCE_DIR "/tests/fuzz/corpus/fuzz_namelist"))
    inputs.emplace_back(e.path().filename().string(), test::ReadFile(e.path().string()));
  DerbyData two;
  two.GroupName(1) = MakeField("CUBS");
  two.NameLine(1, 1, 1) = MakeField("ANN");
  two.GroupName(2) = MakeField("WOLVES");
  two.NameLine(2, 3, 2) = MakeField("JOE");
  std::string crOnly = NameListContents(two);
  std::erase(crOnly, '\n');
  inputs.emplace_back("lone CRs", crOnly);
  inputs.emplace_back("cut in the heading", NameListContents(two).substr(0, 30));
  inputs.emplace_back("notes", "shopping:\nnails\nglue\n");
  inputs.emplace_back("a note without a line end", "shopping");
  return inputs;
}

TEST(NameListFile, ReadsAsTheBytesDoAndWritesBackTheSameLists) {
  test::TempDir dir;
  for (const auto& [name, bytes] : Inputs()) {
    test::WriteFile(dir / "slopster.lst", bytes);
    DerbyData fromFile;
    fromFile.DataDir = dir.path();
    ASSERT_EQ(ReadNameList(fromFile), 0) << name;
    DerbyData inMemory;
    ParseNameList(bytes, inMemory);
    ExpectSameTables(fromFile, inMemory, name + ": file against memory");

    ASSERT_EQ(ReplaceFile(NameListPath(fromFile), NameListContents(fromFile)), 0) << name;
    DerbyData again;
    again.DataDir = dir.path();
    again.EditGroup = fromFile.EditGroup;
    ASSERT_EQ(ReadNameList(again), 0) << name;
    fromFile.NameListUnread = false;  // the lists as written are ours
    ExpectSameTables(again, fromFile, name + ": written and read back");
  }
}

}  // namespace
}  // namespace slop

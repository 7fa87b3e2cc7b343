// Path syntax check and the two file-system probes.
#include <gtest/gtest.h>

#include <cerrno>

#include "support/fakes.h"
#include "ui/kit.h"

namespace slop {
namespace {

TEST(ValidPathName, AcceptsAndRejects) {
  for (const char* ok :
       {"DERBY/slopster.lst", "/home/op/DERBY/slopster.lst", "/slopster.lst", "A.B/C.D", "races-2026", "\xE9t\xE9/x"})
    EXPECT_TRUE(ValidPathName(ok)) << ok;
  for (const char* bad : {"",    "../A", ".A",  "A/.B", "A.B.C", "A//B", "A/",  "A B",  "A+B",  "A\\B", "C:DERBY",
                          "A;B", "A,B",  "A=B", "A*",   "A?",    "A|B",  "A<B", "A\"B", "A[1]", "A\tB"})
    EXPECT_FALSE(ValidPathName(bad)) << bad;
  EXPECT_TRUE(ValidPathName(std::string(4000, 'a')));
  EXPECT_FALSE(ValidPathName(std::string(5000, 'a')));
}

TEST(FileExists, FilesOnlyAndMakeDirectoryAnswersWhyItFailed) {
  test::TempDir dir;
  EXPECT_FALSE(FileExists(dir.path()));
  EXPECT_FALSE(FileExists(""));
  test::WriteFile(dir / "a.#01", "x");
  EXPECT_TRUE(FileExists(dir / "a.#01"));
  EXPECT_TRUE(FileExists(dir / "*.#*"));
  EXPECT_FALSE(FileExists(dir / "*.txt"));
  EXPECT_EQ(MakeDirectory(dir / "sub"), 0);
  EXPECT_EQ(MakeDirectory(dir / "sub"), EEXIST);  // the start-up goes on: a directory is there
  EXPECT_EQ(MakeDirectory(dir / "missing/parent"), ENOENT);
  EXPECT_FALSE(FileExists(dir / "sub"));
}

}  // namespace
}  // namespace slop

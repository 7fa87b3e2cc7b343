// The file service: the reading rules, the bound on a whole read, renaming without
// replacing, and a directory held open for listing and removing.
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "support/fakes.h"

namespace slop {
namespace {

TEST(ReadWholeFile, OrdinaryFilesOnlyAndNothingThatCanHang) {
  test::TempDir dir;
  test::WriteFile(dir / "plain", "abc\r\n");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0700), 0);
  // A link is never read through, whatever it points at; a link among the
  // directories above the file is followed.
  ASSERT_EQ(::symlink((dir / "plain").c_str(), (dir / "link").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "gone").c_str(), (dir / "dangling").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "link").c_str(), (dir / "chain").c_str()), 0);
  ASSERT_EQ(::symlink(dir.path().c_str(), (dir / "up").c_str()), 0);
  const struct {
    std::string name;
    int err;
  } cases[] = {{"plain", 0},  {"fifo", kNotOrdinaryFile},     {"sub", EISDIR},
               {"none", ENOENT}, {"link", kNotOrdinaryFile}, {"dangling", kNotOrdinaryFile},
               {"chain", kNotOrdinaryFile}, {"up/plain", 0}};
  for (const auto& c : cases) {
    std::string out = "old";
    EXPECT_EQ(ReadWholeFile(dir / c.name, out), c.err) << c.name;
    EXPECT_EQ(out, c.err == 0 ? "abc\r\n" : "") << c.name;
  }
  std::string out;
  EXPECT_EQ(ReadWholeFile(dir / "link", out, 100, {.followLinks = true}), 0);
  EXPECT_EQ(out, "abc\r\n");
  EXPECT_EQ(FileErrorText(kNotOrdinaryFile), "not an ordinary file");
  EXPECT_EQ(FileErrorText(ENOENT), "No such file or directory");
}

TEST(ReadWholeFile, StopsInWholePiecesOnceTheBoundIsReached) {
  test::TempDir dir;
  test::WriteFile(dir / "big", std::string(20000, 'x'));
  std::string out;
  ASSERT_EQ(ReadWholeFile(dir / "big", out, 5000), 0);
  EXPECT_EQ(out.size(), 8192u);  // two pieces of 4 KiB
  ASSERT_EQ(ReadWholeFile(dir / "big", out), 0);
  EXPECT_EQ(out.size(), 20000u);
}

TEST(ReplaceFile, AnswersTheErrorNumberAndLeavesNoTemporaryBehind) {
  test::TempDir dir;
  EXPECT_EQ(ReplaceFile(dir / "f", "one"), 0);
  EXPECT_EQ(ReplaceFile(dir / "f", "two"), 0);
  EXPECT_EQ(test::ReadFile(dir / "f"), "two");
  EXPECT_EQ(ReplaceFile(dir / "missing/f", "x"), ENOENT);
  Directory d;
  ASSERT_EQ(d.Open(dir.path()), 0);
  std::vector<std::string> names;
  ASSERT_EQ(d.Names(names), 0);
  EXPECT_EQ(names, std::vector<std::string>{"f"});
}

TEST(RenameWithoutReplacing, NeverOverAnotherFile) {
  test::TempDir dir;
  test::WriteFile(dir / "a", "A");
  test::WriteFile(dir / "b", "B");
  EXPECT_EQ(RenameWithoutReplacing(dir / "a", dir / "b"), EEXIST);
  EXPECT_EQ(test::ReadFile(dir / "b"), "B");
  EXPECT_EQ(RenameWithoutReplacing(dir / "a", dir / "c"), 0);
  EXPECT_EQ(test::ReadFile(dir / "c"), "A");
  EXPECT_EQ(RenameWithoutReplacing(dir / "a", dir / "d"), ENOENT);
}

TEST(Directory, ListsAndRemovesInsideItselfWithoutFollowingLinks) {
  test::TempDir dir;
  test::WriteFile(dir / "file", "x");
  ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0700), 0);
  test::WriteFile(dir / "sub/kept", "x");
  ASSERT_EQ(::symlink((dir / "sub/kept").c_str(), (dir / "link").c_str()), 0);
  Directory d;
  ASSERT_EQ(d.Open(dir.path()), 0);
  std::vector<std::string> names;
  ASSERT_EQ(d.Names(names), 0);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"file", "link", "sub"}));
  EXPECT_EQ(d.KindOf("file"), FileKind::Regular);
  EXPECT_EQ(d.KindOf("link"), FileKind::Link);
  EXPECT_EQ(d.KindOf("sub"), FileKind::Directory);
  EXPECT_EQ(d.KindOf("gone"), FileKind::None);
  EXPECT_EQ(d.Remove("link"), 0);
  EXPECT_EQ(d.Remove("link"), ENOENT);
  EXPECT_EQ(test::ReadFile(dir / "sub/kept"), "x");  // the link's target stays
  // Listed again from the start, without what was removed.
  ASSERT_EQ(d.Names(names), 0);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"file", "sub"}));
  Directory none;
  EXPECT_EQ(none.Open(dir / "file"), ENOTDIR);
}

TEST(FileKindAt, NothingThereIsNoError) {
  test::TempDir dir;
  FileKind kind = FileKind::Other;
  EXPECT_EQ(FileKindAt(dir / "none", kind), 0);
  EXPECT_EQ(kind, FileKind::None);
  test::WriteFile(dir / "f", "");
  EXPECT_EQ(FileKindAt(dir / "f/below", kind), 0);  // ENOTDIR
  EXPECT_EQ(kind, FileKind::None);
  EXPECT_EQ(CreateEmptyFile(dir / "f"), EEXIST);
  EXPECT_EQ(CreateEmptyFile(dir / "g"), 0);
  EXPECT_EQ(FileKindAt(dir / "g", kind), 0);
  EXPECT_EQ(kind, FileKind::Regular);
}

}  // namespace
}  // namespace slop

// The file service: the reading rules, the bound on a whole read, renaming without
// replacing, and a directory held open for listing and removing.
#include "platform/files/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "support/failcalls.h"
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
  } cases[] = {{"plain", 0},
               {"fifo", kNotOrdinaryFile},
               {"sub", EISDIR},
               {"none", ENOENT},
               {"link", kNotOrdinaryFile},
               {"dangling", kNotOrdinaryFile},
               {"chain", kNotOrdinaryFile},
               {"up/plain", 0}};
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

// A replacement whose last step fails (a directory has the name) takes its temporary
// away with it; one for a name as long as a name may be still finds room for its
// temporary, which is named after the file it was to become.
TEST(ReplaceFile, ATemporaryGoesWhenTheRenameFailsAndFitsBesideALongName) {
  test::TempDir dir;
  ASSERT_EQ(::mkdir((dir / "taken").c_str(), 0700), 0);
  test::WriteFile(dir / "taken/inside", "x");
  EXPECT_EQ(ReplaceFile(dir / "taken", "new"), EISDIR);
  Directory d;
  ASSERT_EQ(d.Open(dir.path()), 0);
  std::vector<std::string> names;
  ASSERT_EQ(d.Names(names), 0);
  EXPECT_EQ(names, std::vector<std::string>{"taken"});

  const std::string longest(255, 'L');
  EXPECT_EQ(ReplaceFile(dir / longest, "x"), 0);
  EXPECT_EQ(test::ReadFile(dir / longest), "x");
  EXPECT_TRUE(IsTemporaryNameOf("." + longest.substr(0, 200) + ".~slopster~Ab12Cd", longest));
  EXPECT_TRUE(IsTemporaryNameOf(".DERBY.txt.~slopster~Ab12Cd", "DERBY.txt"));
  EXPECT_TRUE(IsTemporaryName(".DERBY.txt.~slopster~Ab12Cd"));
  for (const char* other : {".RACES.txt.~slopster~Ab12Cd", ".DERBY.txt.~slopster~Ab12C", "DERBY.txt.~slopster~Ab12Cd",
                            ".DERBY.txt.~slopster~Ab12C-", ".DERBY.txt~slopster~Ab12Cd"})
    EXPECT_FALSE(IsTemporaryNameOf(other, "DERBY.txt")) << other;
  for (const char* other : {".slopster-backup", ".slopster-Ab12Cd", "..~slopster~Ab12Cd", "x.~slopster~Ab12Cd"})
    EXPECT_FALSE(IsTemporaryName(other)) << other;
}

// The one rule, on every kind of file system: where renames cannot refuse to replace
// (renameat2 answers EINVAL) the file gets its new name as a link first, and where
// there are no links either (EPERM, as on FAT) the new name is looked at first. None
// ever replaces another file.
TEST(RenameWithoutReplacing, NeverOverAnotherFile) {
  const struct {
    const char* fileSystem;
    std::vector<std::pair<long, int>> missing;
  } kinds[] = {{"with no-replace renames", {}},
               {"without them", {{__NR_renameat2, EINVAL}}},
               {"without links either", {{__NR_renameat2, EINVAL}, {__NR_linkat, EPERM}}}};
  for (const auto& kind : kinds) {
    test::TempDir dir;
    EXPECT_EQ(test::InChild([&]() -> std::string {
                for (const auto& [nr, err] : kind.missing)
                  if (!test::FailCalls(nr, err)) return "no seccomp";
                test::WriteFile(dir / "a", "A");
                test::WriteFile(dir / "b", "B");
                if (RenameWithoutReplacing(dir / "a", dir / "b") != EEXIST) return "replaced b";
                if (test::ReadFile(dir / "b") != "B") return "b changed";
                if (RenameWithoutReplacing(dir / "a", dir / "c") != 0) return "a not renamed";
                if (test::ReadFile(dir / "c") != "A") return "c is not a";
                if (RenameWithoutReplacing(dir / "a", dir / "d") != ENOENT) return "a still there";
                Directory d;
                if (d.Open(dir.path()) != 0) return "no directory";
                if (d.Rename("c", "b") != EEXIST || d.Rename("c", "e") != 0) return "inside the directory";
                std::vector<std::string> names;
                d.Names(names);
                std::sort(names.begin(), names.end());
                if (names != std::vector<std::string>{"b", "e"})
                  return "left " + std::to_string(names.size()) + " names";
                return {};
              }),
              "")
        << kind.fileSystem;
  }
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

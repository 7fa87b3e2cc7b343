// The heat record file: its name, its six lines, and how reading and writing fail.
#include "model/heatrecord.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/files/files.h"
#include "support/fakes.h"

namespace slop {
namespace {

Field8 RawField(const std::string& bytes) {
  Field8 f;
  f.fill(' ');
  for (std::size_t i = 0; i < f.size() && i < bytes.size(); ++i) f[i] = bytes[i];
  return f;
}

TEST(HeatRecordName, PlainAndHostileGroupNames) {
  struct Case {
    std::string group;
    int heat;
    std::string name;
  } cases[] = {
      {"CUBS", 5, "CUBS____.#05"},
      {"", 12, "________.#12"},
      {"TIGER CB", 50, "TIGER_CB.#50"},
      {"A\\B*?[]", 9, "A\\B*?[]_.#09"},  // odd but harmless on this file system
      {"\x8E"
       "DCHEN",
       44,
       "\x8E"
       "DCHEN__.#44"},  // a CP437 letter stays a byte
      {"../../x", 1, "..%2F..%2Fx_.#01"},
      {"/etc", 2, "%2Fetc____.#02"},
      {"..", 3, "..______.#03"},
      {std::string("A\0B", 3), 4, "A%00B_____.#04"},
      {"a\r\nb\x7f", 6, "a%0D%0Ab%7F___.#06"},
      {"50%", 7, "50%25_____.#07"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HeatRecordName(RawField(c.group), c.heat), c.name) << "group [" << c.group << "]";
    EXPECT_EQ(HeatRecordName(RawField(c.group), c.heat).find('/'), std::string::npos);
    // A save's journal names these, and the next start must take them for records
    // (and for records kept aside), or it would refuse a journal of its own.
    EXPECT_TRUE(IsGroupHeatRecordName(c.name)) << c.name;
    for (int n : {1, 2, 99}) EXPECT_TRUE(IsKeptAsideName(KeptAsideName(c.name, n))) << c.name << " " << n;
  }
}

// Nothing else is: the files beside the records, names a little off the form, and the
// parking names of a save.
TEST(HeatRecordName, OnlyTheNamesOfRecordsAreTakenForThem) {
  for (const char* name : {"slopster.lst", "slopster.lock", "slopster.jnl", "CUBS.#01", "CUBS____.#1", "CUBS_____.#01",
                           "CUBS____.#01x", "CUBS____#01", "%41______.#01", "%2f______.#01", "CUBS%2____.#01",
                           ".~slopster~move-0.#", "CUBS ___.#01", "../CUBS_.#01"})
    EXPECT_FALSE(IsGroupHeatRecordName(name)) << name;
  for (const char* name : {"CUBS____.#01.kept1", "CUBS____.#01.kept100", "CUBS____.#01.kept0", "CUBS____.#01.keep",
                           "CUBS____.#01", "notes.kept", "CUBS.#01.kept"})
    EXPECT_FALSE(IsKeptAsideName(name)) << name;
}

TEST(HeatRecordName, EncodedNamesDoNotCollideWithPlainOnes) {
  EXPECT_NE(HeatRecordName(RawField("A/B"), 1), HeatRecordName(RawField("A%2FB"), 1));
}

TEST(HeatRecordPath, JoinsDataDirectoryAndName) {
  DerbyData d;
  d.DataDir = "/tmp/DERBY";
  d.GroupName(3) = MakeField("CUBS");
  EXPECT_EQ(HeatRecordPath(d, 3, 5), "/tmp/DERBY/CUBS____.#05");
  d.GroupName(3) = MakeField("../x");
  EXPECT_EQ(HeatRecordPath(d, 3, 44), "/tmp/DERBY/..%2Fx____.#44");
}

TEST(HeatRecordParse, LinesInOrderMissingOnesEmpty) {
  struct Case {
    std::string bytes;
    HeatRecord want;
  } cases[] = {
      {"A\r\nB\r\nA\r\nB\r\n 2.345\r\n290.6\r\n", {{"A", "B", "A", "B", " 2.345", "290.6"}}},
      {"A\nB\nB\nA\n .000\n     \n", {{"A", "B", "B", "A", " .000", "     "}}},
      {"A\r\nB\r\nA", {{"A", "B", "A", "", "", ""}}},
      {"", {}},
      {"\r\n\r\nX\r\n", {{"", "", "X", "", "", ""}}},
      {"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n", {{"1", "2", "3", "4", "5", "6"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseHeatRecord(c.bytes), c.want) << c.bytes;
}

TEST(HeatRecordFile, WriteThenReadBack) {
  test::TempDir dir;
  const std::string path = dir / "CUBS____.#05";
  const HeatRecord r{{"JOE SMITH", "ANN LEE", "ANN LEE", "JOE SMITH", " 2.345", "290.6"}};
  ASSERT_EQ(SaveHeatRecord(path, r), 0);
  EXPECT_EQ(test::ReadFile(path), "JOE SMITH\r\nANN LEE\r\nANN LEE\r\nJOE SMITH\r\n 2.345\r\n290.6\r\n");
  HeatRecord back;
  int error = 0;
  EXPECT_EQ(ReadHeatRecord(path, back, error), RecordState::Found);
  EXPECT_EQ(back, r);
  EXPECT_EQ(DeleteHeatRecord(path), 0);
  EXPECT_EQ(ReadHeatRecord(path, back, error), RecordState::Missing);
  EXPECT_EQ(back, HeatRecord{});
  EXPECT_EQ(DeleteHeatRecord(path), 0);  // already gone is fine
}

TEST(HeatRecordFile, FailuresAreReported) {
  test::TempDir dir;
  HeatRecord back;
  int error = 0;
  // A missing data directory.
  EXPECT_NE(SaveHeatRecord(dir / "nodir/CUBS____.#05", HeatRecord{}), 0);
  EXPECT_EQ(ReadHeatRecord(dir / "nodir/CUBS____.#05", back, error), RecordState::Missing);
  // A directory where the record should be is no record, and cannot be replaced.
  const std::string blocked = dir / "CUBS____.#06";
  std::filesystem::create_directory(blocked);
  EXPECT_EQ(ReadHeatRecord(blocked, back, error), RecordState::Missing);
  EXPECT_NE(SaveHeatRecord(blocked, HeatRecord{}), 0);
  EXPECT_NE(DeleteHeatRecord(blocked), 0);
  EXPECT_TRUE(std::filesystem::is_directory(blocked));
  // A data directory that is a file.
  test::WriteFile(dir / "plain", "x");
  EXPECT_NE(SaveHeatRecord(dir / "plain/CUBS____.#05", HeatRecord{}), 0);
  EXPECT_EQ(ReadHeatRecord(dir / "plain/CUBS____.#05", back, error), RecordState::Missing);
}

// Whatever stands in a record's place that is not an ordinary file is left unread and
// taken for no record; the reader says so, so that the board can count them.
TEST(HeatRecordFile, OnlyOrdinaryFilesAreRead) {
  test::TempDir dir;
  const HeatRecord saved{{"AMY", "BEN", "AMY", "BEN", " 2.000", "300.0"}};
  ASSERT_EQ(SaveHeatRecord(dir / "target", saved), 0);
  ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "CUBS____.#10").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "CUBS____.#11").c_str(), 0600), 0);  // nobody writes: must not block
  std::filesystem::create_directory(dir / "CUBS____.#12");
  for (const char* name : {"CUBS____.#10", "CUBS____.#11", "CUBS____.#12"}) {
    HeatRecord back;
    int error = 0;
    EXPECT_EQ(ReadHeatRecord(dir / name, back, error), RecordState::Missing) << name;
    EXPECT_EQ(error, kNotOrdinaryFile) << name;
    EXPECT_EQ(back, HeatRecord{}) << name;
  }
  HeatRecord back;
  int error = -5;
  EXPECT_EQ(ReadHeatRecord(dir / "CUBS____.#13", back, error), RecordState::Missing);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(ReadHeatRecord(dir / "target", back, error), RecordState::Found);
  EXPECT_EQ(back, saved);
}

}  // namespace
}  // namespace slop

// A whole derby night on real files with the disk failing under it: each failed save is
// told to the operator, the file from before stays byte for byte, no half-written
// temporary file is left, and the program goes on to the next task.
#include <gtest/gtest.h>

#include <filesystem>

#include "entrants/namefile.h"
#include "fault/faultkit.h"
#include "model/heatrecord.h"

namespace slop {
namespace {

using namespace test::shows;
using test::Night;

constexpr const char* kOldConfig = " 250 \r\n";
constexpr const char* kOldResults = "results of last week\r\n";

// CUBS with ANN and BOB in the list file, a timing factor of 250, last week's results.
void LastWeek(const Night& n) {
  std::filesystem::create_directory(n.root + "/DERBY");
  DerbyData d;
  d.DataDir = n.root + "/DERBY";
  d.GroupName(1) = MakeField("CUBS");
  d.NameLine(1, 1, 1) = MakeField("ANN");
  d.NameLine(1, 2, 1) = MakeField("BOB");
  test::TestKit quiet;
  if (!WriteNameList(quiet.kit, d).empty()) throw std::runtime_error("list not written");
  test::WriteFile(n.Config(), kOldConfig);
  test::WriteFile(n.Results(), kOldResults);
}

// How the disk refuses: full to the last byte, or a file-size limit of 0.
struct DiskFault {
  const char* name;
  const char* message;  // as the system words it
};
const DiskFault kFull{"FullDisk", "No space left on device"};
const DiskFault kLimit{"FileSizeLimit", "File too large"};
std::string FaultName(const ::testing::TestParamInfo<DiskFault>& p) { return p.param.name; }
void PrintTo(const DiskFault& f, std::ostream* os) { *os << f.name; }

class DiskFails : public ::testing::TestWithParam<DiskFault> {};

TEST_P(DiskFails, EverySaveIsToldKeepsTheOldFileAndTheNightGoesOn) {
  const DiskFault& fault = GetParam();
  test::TempDir dir;
  test::SmallDisk disk;
  test::FileSizeLimit limit;
  const bool full = std::string(fault.name) == kFull.name;
  if (full && !disk.Mount(dir.path(), 256)) GTEST_SKIP() << "tmpfs cannot be mounted here";

  // One race heat, then the calibration heat.
  Night n(dir.path(), "B 2.345\nB 10.000\n");
  LastWeek(n);
  const std::string oldList = test::ReadFile(n.List());
  auto breakDisk = [&] { full ? disk.Fill() : limit.Impose(0); };
  auto mendDisk = [&] { full ? disk.Free() : limit.Lift(); };
  // At every failure message: nothing on the disk has changed.
  auto stillWhole = [&] {
    EXPECT_EQ(test::ReadFile(n.List()), oldList);
    EXPECT_EQ(test::ReadFile(n.Config()), kOldConfig);
    EXPECT_EQ(test::ReadFile(n.Results()), kOldResults);
    EXPECT_FALSE(FileExists(HeatRecordPath(n.derby->data, 1, 1)));
    EXPECT_EQ(test::LeftoverTemporaries(dir.path()), std::vector<std::string>{});
  };
  const std::string why = fault.message;

  n.keys
      .Choose(kMainMenu, 2, breakDisk)  // Run Derby
      .At(kReviewOk, {key::Space})
      .At(kAfterHeat, {key::Space})
      .Choose("Heat results NOT saved: " + why, 1, stillWhole)  // Retry Save
      .Choose("Heat results NOT saved: " + why, 2)              // End Race
      .Choose(kEndRace, 2)
      .Choose(kMainMenu, 3)  // Print
      .Choose(kPrint, 3)     // Generate Result File
      .At("Print Error", {key::Enter}, stillWhole)
      .Choose(kMainMenu, 4)  // Utilities
      .Choose(kUtilities, 2)
      .Choose(kRecalibrate, 1)
      .At("Timing factor not saved: " + why, {key::Enter}, stillWhole)
      .Choose(kProceed, 1)   // after Esc at the idle start line
      .Choose(kMainMenu, 1)  // Edit Name Lists
      .At(kGrid, {key::Enter, key::Enter, 'Z', 'E', 'D', key::Esc})
      .At("Name list not saved: " + why, {key::Enter}, stillWhole)
      .At(kGrid, {key::Esc}, mendDisk)  // space freed: leaving saves
      .Choose(kMainMenu, 5)
      .Choose(kExit, 1);
  n.Run();

  EXPECT_EQ(n.derby->race.TimingFactor, 100) << "the calibration holds for this run";
  EXPECT_EQ(test::ReadFile(n.Config()), kOldConfig);
  EXPECT_EQ(test::ReadFile(n.Results()), kOldResults);
  DerbyData back;
  back.DataDir = n.derby->data.DataDir;
  test::TestKit quiet;
  ASSERT_TRUE(LoadNameList(quiet.kit, back));
  EXPECT_EQ(FullName(back, 1, 3), "ZED");
  EXPECT_EQ(FullName(back, 1, 1), "ANN");
  EXPECT_EQ(test::LeftoverTemporaries(dir.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Faults, DiskFails, ::testing::Values(kFull, kLimit), FaultName);

// The data directory goes away, turns into a file or is write-protected while the
// program runs (a stick pulled out, a slip at another terminal): the heat and the lists
// wait in memory until it is back, and nothing that was in it is touched.
struct DirectoryFault {
  const char* name;
  const char* message;
  void (*spoil)(const std::string& dataDir);
  void (*mend)(const std::string& dataDir);
};
const DirectoryFault kDirectoryFaults[] = {
    {"Vanished", "No such file or directory", [](const std::string& d) { std::filesystem::rename(d, d + ".away"); },
     [](const std::string& d) { std::filesystem::rename(d + ".away", d); }},
    {"TurnedIntoAFile", "Not a directory",
     [](const std::string& d) {
       std::filesystem::rename(d, d + ".away");
       test::WriteFile(d, "not a directory");
     },
     [](const std::string& d) {
       EXPECT_EQ(test::ReadFile(d), "not a directory");
       std::filesystem::remove(d);
       std::filesystem::rename(d + ".away", d);
     }},
    {"WriteProtected", "Permission denied", [](const std::string& d) { ::chmod(d.c_str(), 0555); },
     [](const std::string& d) { ::chmod(d.c_str(), 0777); }},
};
std::string DirectoryFaultName(const ::testing::TestParamInfo<DirectoryFault>& p) { return p.param.name; }
void PrintTo(const DirectoryFault& f, std::ostream* os) { *os << f.name; }

class DataDirectoryFails : public ::testing::TestWithParam<DirectoryFault> {};

TEST_P(DataDirectoryFails, TheHeatAndTheListsWaitUntilItIsBack) {
  const DirectoryFault& fault = GetParam();
  test::TempDir dir;
  Night n(dir.path(), "B 2.345\n");
  LastWeek(n);
  test::OrdinaryUser::OpenUp(dir.path());
  test::OrdinaryUser::OpenUp(n.derby->data.DataDir);
  test::OrdinaryUser user;
  const std::string data = n.derby->data.DataDir;
  const std::string oldList = test::ReadFile(n.List());
  const std::string why = fault.message;
  auto spoil = [&] { user.AsOwner([&] { fault.spoil(data); }); };
  auto mend = [&] { user.AsOwner([&] { fault.mend(data); }); };
  auto untouched = [&] {
    const std::string list = std::filesystem::exists(data + ".away") ? data + ".away/slopster.lst" : n.List();
    EXPECT_EQ(test::ReadFile(list), oldList);
    EXPECT_EQ(test::LeftoverTemporaries(dir.path()), std::vector<std::string>{});
  };

  n.keys.Choose(kMainMenu, 2, spoil)
      .At(kReviewOk, {key::Space})
      .At(kAfterHeat, {key::Space})
      .Choose("Heat results NOT saved: " + why, 1, untouched)                           // Retry Save
      .Choose("Heat results NOT saved: " + why, 1, mend)                                // Retry Save, now it is back
      .Choose(kHeatAbort, 4, [&] { EXPECT_EQ(test::HeatRecordsIn(data).size(), 1u); })  // Esc at the next heat
      .Choose(kEndRace, 2)
      .Choose(kMainMenu, 1, spoil)
      .At(kGrid, {key::Enter, key::Enter, 'Z', 'E', 'D', key::Esc})
      .At("Name list not saved: " + why, {key::Enter}, untouched)
      .At(kGrid, {key::Esc}, mend)
      .Choose(kMainMenu, 5)
      .Choose(kExit, 1);
  n.Run();

  const auto records = test::HeatRecordsIn(data);
  ASSERT_EQ(records.size(), 1u);
  HeatRecord saved;
  int error = 0;
  ASSERT_EQ(ReadHeatRecord(records[0], saved, error), RecordState::Found);
  EXPECT_TRUE(saved.Winner() == "ANN" || saved.Winner() == "BOB") << saved.Winner();
  EXPECT_EQ(saved.Time(), " 2.345");
  DerbyData back;
  back.DataDir = data;
  test::TestKit quiet;
  ASSERT_TRUE(LoadNameList(quiet.kit, back));
  EXPECT_EQ(FullName(back, 1, 3), "ZED");
  EXPECT_EQ(test::LeftoverTemporaries(dir.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Faults, DataDirectoryFails, ::testing::ValuesIn(kDirectoryFaults), DirectoryFaultName);

// The results file cannot be made: Print Error, back to the menu, no report printed,
// and whatever is in the way stays as it was.
TEST(ResultsFileFails, PrintErrorAndBackToTheMenu) {
  struct Case {
    const char* what;
    void (*spoil)(const std::string& root);
  } cases[] = {
      {"a directory in its place",
       [](const std::string& root) {
         std::filesystem::remove(root + "/DERBY.txt");
         std::filesystem::create_directory(root + "/DERBY.txt");
         test::WriteFile(root + "/DERBY.txt/keep", "keep");
       }},
      {"a write-protected folder", [](const std::string& root) { ::chmod(root.c_str(), 0555); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    Night n(dir.path(), "");
    LastWeek(n);
    test::OrdinaryUser::OpenUp(dir.path());
    c.spoil(dir.path());
    test::OrdinaryUser user;
    n.keys.Choose(kMainMenu, 3)
        .Choose(kPrint, 3)  // Generate Result File
        .At("Print Error", {key::Enter})
        .Choose(kMainMenu, 3)
        .Choose(kPrint, 2)  // Print Results
        .At("Print Error", {key::Enter})
        .Choose(kMainMenu, 5)
        .Choose(kExit, 1);
    n.Run();
    EXPECT_EQ(n.printer.opens, 0);
    if (std::filesystem::is_directory(n.Results()))
      EXPECT_EQ(test::ReadFile(n.Results() + "/keep"), "keep");
    else
      EXPECT_EQ(test::ReadFile(n.Results()), kOldResults);
    EXPECT_EQ(test::LeftoverTemporaries(dir.path()), std::vector<std::string>{});
  }
}

// A list file that is there but cannot be read is reported at start-up; the lists
// typed afterwards are saved without destroying it, and the next start reads them.
TEST(UnreadNameList, IsKeptAsideWhenTheEditorSaves) {
  struct Case {
    const char* what;
    const char* message;
    void (*spoil)(const std::string& list);
    void (*check)(const std::string& kept);
  } cases[] = {
      {"a directory", "Is a directory",
       [](const std::string& list) {
         std::filesystem::create_directory(list);
         test::WriteFile(list + "/inside", "kept");
       },
       [](const std::string& kept) { EXPECT_EQ(test::ReadFile(kept + "/inside"), "kept"); }},
      {"a file without read permission", "Permission denied",
       [](const std::string& list) {
         test::WriteFile(list, "lists of last year\r\n");
         ::chmod(list.c_str(), 0);
       },
       [](const std::string& kept) {
         ::chmod(kept.c_str(), 0600);
         EXPECT_EQ(test::ReadFile(kept), "lists of last year\r\n");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    Night n(dir.path(), "");
    test::WriteFile(n.Config(), kOldConfig);
    std::filesystem::create_directory(n.derby->data.DataDir);
    test::OrdinaryUser::OpenUp(dir.path());
    test::OrdinaryUser::OpenUp(n.derby->data.DataDir);
    c.spoil(n.List());
    {
      test::OrdinaryUser user;
      n.keys.At(std::string("Name list not read: ") + c.message, {key::Enter})
          .Choose(kMainMenu, 1)
          .At("Enter a unique name for this group", {'C', 'U', 'B', 'S', key::Enter})
          .At(kGrid, {'A', 'N', 'N', key::Esc})
          .At("The name list that could not be read is kept as slopster.lst.unread", {key::Enter})
          .Choose(kMainMenu, 5)
          .Choose(kExit, 1);
      n.Run();
    }
    c.check(n.List() + ".unread");

    Night next(dir.path(), "");  // the next start reads the new lists without a word
    next.keys.Choose(kMainMenu, 5).Choose(kExit, 1);
    next.Run();
    EXPECT_EQ(FieldText(next.derby->data.GroupName(1)), "CUBS    ");
    EXPECT_EQ(FullName(next.derby->data, 1, 1), "ANN");
  }
}

}  // namespace
}  // namespace slop

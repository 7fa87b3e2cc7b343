// Start-up and the main menu, driven with scripted keys on the cell model.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "derby/derby.h"
#include "entrants/namefile.h"
#include "shell/startup.h"
#include "shell/title.h"
#include "support/fakes.h"
#include "support/ordinaryuser.h"

namespace slop {
namespace {

// A derby on test doubles whose configuration file lies in a temporary directory.
struct Fixture {
  test::TempDir dir;
  test::TestKit t;
  doubles::IdleTrack track;
  doubles::NullPrinter printer;
  Random rng;
  Derby d{t.kit, track, printer, rng};
  Fixture() {
    d.configPath = dir / "slopster.cfg";
    test::WriteFile(d.configPath, " 250 \r\n");
  }
};

bool IsDirectory(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(TitleScreen, LettersFrameAndBlankRows) {
  test::TestKit t;
  TitleScreen(t.kit, false);
  const Kit& k = t.kit;
  EXPECT_EQ(k.screen.at(1, 1).ch, 0xDA);
  EXPECT_EQ(k.screen.at(1, 1).attr, 127);
  EXPECT_EQ(k.screen.at(24, 80).ch, 0xD9);
  EXPECT_EQ(k.screen.at(24, 80).attr, 112);
  EXPECT_EQ(test::RowText(k, 25), " SLOPSTER 1.0 Slopster Derby Manager" + std::string(44, ' '));
  EXPECT_EQ(k.screen.at(25, 1).attr, 116);
  // S at column 7: its top row is four lower half blocks, in 116
  EXPECT_EQ(test::RowText(k, 2, 7, 10), "\xDC\xDC\xDC\xDC");
  EXPECT_EQ(k.screen.at(2, 7).attr, 116);
  EXPECT_EQ(test::RowText(k, 2, 51, 54), "\xDC\xDC\xDC\x20");  // D
  EXPECT_EQ(k.screen.at(18, 4).attr, 113);                     // banner
  for (int r = 7; r <= 17; ++r) {
    EXPECT_EQ(test::RowText(k, r, 2, 79), std::string(78, ' ')) << r;
    EXPECT_EQ(test::RowAttrs(k, r, 2, 79), std::vector<int>(78, 112)) << r;
  }
  EXPECT_EQ(test::RowText(k, 23, 2, 79), std::string(78, ' '));
  const ScreenModel once = k.screen;
  TitleScreen(t.kit, false);
  EXPECT_EQ(k.screen, once);
  TitleScreen(t.kit, true);
  EXPECT_NE(test::RowText(k, 23).find("Simulated track"), std::string::npos);
  TitleScreen(t.kit, false, "GPIO track gpiochip0, lines 17,27,22: kernel edge times, tie 0.1 ms");
  EXPECT_EQ(test::RowText(k, 23, 2, 79),
            "     GPIO track gpiochip0, lines 17,27,22: kernel edge times, tie 0.1 ms      ");
  // The script track names its file; a long path gives way at its start.
  TitleScreen(t.kit, true, ScriptTrackNotice("heats.txt"));
  EXPECT_EQ(test::RowText(k, 23, 2, 79),
            "              Script track heats.txt - no track sensors are read              ");
  TitleScreen(t.kit, true, ScriptTrackNotice("/home/pack/derbies/" + std::string(40, 'x') + "/heats.txt"));
  EXPECT_EQ(test::RowText(k, 23, 2, 79),
            "Script track ..." + std::string(24, 'x') + "/heats.txt - no track sensors are read");
  // A device named in UTF-8 shows in the page's own characters: É is CP437 0x90.
  TitleScreen(t.kit, false, "Timer on /dev/serial/by-id/usb-CAF\xC3\x89 (basic, 9600 baud)");
  EXPECT_EQ(test::RowText(k, 23, 2, 79),
            "            Timer on /dev/serial/by-id/usb-CAF\x90 (basic, 9600 baud)            ");
}

TEST(Startup, FirstStartCreatesDirectoryAndShowsNewDatabaseMessage) {
  Fixture f;
  f.d.data.DataDir = f.dir / "RACES";
  f.t.keys.Type({key::Enter,              // OK on the new-database message
                 key::Esc, key::Enter});  // Esc at the menu, then "Yes"
  EXPECT_EQ(RunProgram(f.d, {}), ProgramEnd::Exit);
  EXPECT_TRUE(IsDirectory(f.dir / "RACES"));
  EXPECT_FALSE(FileExists(f.dir / "RACES/slopster.lst"));
  const ScreenModel& msg = f.t.SeenAt(0);
  const std::string title = "New name database created under " + f.d.data.DataDir + ".";
  EXPECT_EQ(test::RowText(msg, 10).find(title), (80 - title.size() - 2) / 2 + 1);
  const ScreenModel& menu = f.t.SeenAt(1);
  EXPECT_NE(test::RowText(menu, 10).find("What would you like to do?"), std::string::npos);
  EXPECT_NE(test::RowText(menu, 13).find(" Edit Name Lists "), std::string::npos);
  EXPECT_NE(test::RowText(menu, 13).find(" Exit "), std::string::npos);
  EXPECT_NE(test::RowText(f.t.SeenAt(2), 10).find("Are you sure you want to exit?"), std::string::npos);
  EXPECT_EQ(f.d.race.TimingFactor, 250);
  EXPECT_EQ(f.t.kit.screen.cursor, CursorShape::Hidden);
}

TEST(Startup, ExitConfirmationNoOrEscReturnsToTheMenu) {
  Fixture f;
  f.d.data.DataDir = f.dir / "D";
  f.t.keys.Type({key::Enter, key::Left, key::Enter,  // "Exit" chosen by wrapping left from button 1
                 key::Right, key::Enter,             // "No"
                 key::Esc, key::Esc,                 // Esc, then Esc at the question
                 key::Esc, key::Enter});             // Esc, "Yes"
  EXPECT_EQ(RunProgram(f.d, {}), ProgramEnd::Exit);
  EXPECT_EQ(f.t.keys.Left(), 0u);
}

TEST(Startup, LoadsAnExistingListAndReportsAnUnreadableOne) {
  Fixture f;
  f.d.data.DataDir = f.dir / "D";
  MakeDirectory(f.d.data.DataDir);
  {
    DerbyData saved;
    saved.DataDir = f.d.data.DataDir;
    saved.GroupName(1) = MakeField("CUBS");
    saved.NameLine(1, 1, 1) = MakeField("ANN");
    ASSERT_EQ(WriteNameList(f.t.kit, saved), "");
  }
  f.t.keys.Type({key::Esc, key::Enter});  // straight to the menu: no new-database message
  EXPECT_EQ(RunProgram(f.d, {}), ProgramEnd::Exit);
  EXPECT_EQ(f.d.data.GroupCount, 1);
  EXPECT_EQ(FullName(f.d.data, 1, 1), "ANN");
  EXPECT_NE(test::RowText(f.t.SeenAt(0), 10).find("What would you like to do?"), std::string::npos);

  // A directory where the list should be is reported, not taken for a new database.
  Fixture g;
  g.d.data.DataDir = g.dir / "E";
  MakeDirectory(g.d.data.DataDir);
  MakeDirectory(g.d.data.DataDir + "/slopster.lst");
  g.t.keys.Type({key::Enter, key::Esc, key::Enter});
  EXPECT_EQ(RunProgram(g.d, {}), ProgramEnd::Exit);
  EXPECT_EQ(test::RowText(g.t.SeenAt(0), 10).find("New name database"), std::string::npos);
  EXPECT_EQ(g.d.data.GroupCount, 0);
}

// A list that arrives with two groups whose heats share record files (a hand-edited
// "A_B" beside "A B") is loaded as it is and the operator is told; Run Derby refuses
// it, so neither group's heats are raced into the other's files.
TEST(Startup, GroupsSharingRecordFilesAreAnnouncedAndNotRaced) {
  // "A B" and a hand-edited "A_B"; "Cubs" and "CUBS", one file where case is ignored.
  for (const auto& [first, second] : {std::pair{"A B", "A_B"}, std::pair{"Cubs", "CUBS"}}) {
    SCOPED_TRACE(second);
    Fixture f;
    f.d.data.DataDir = f.dir / "D";
    MakeDirectory(f.d.data.DataDir);
    {
      DerbyData saved;
      saved.DataDir = f.d.data.DataDir;
      saved.GroupName(1) = MakeField(first);
      saved.NameLine(1, 1, 1) = MakeField("ANN");
      saved.NameLine(1, 2, 1) = MakeField("BOB");
      saved.GroupName(2) = MakeField(second);
      saved.NameLine(2, 1, 1) = MakeField("CAT");
      saved.NameLine(2, 2, 1) = MakeField("DAN");
      ASSERT_EQ(WriteNameList(f.t.kit, saved), "");
    }
    f.t.keys.Type({key::Enter,              // OK on the note
                   key::Right, key::Enter,  // Run Derby
                   key::Enter,              // any key at the review: refused
                   key::Esc, key::Enter});  // Esc at the menu, then "Yes"
    EXPECT_EQ(RunProgram(f.d, {}), ProgramEnd::Exit);
    EXPECT_EQ(f.t.keys.Left(), 0u);
    EXPECT_NE(test::RowText(f.t.SeenAt(0), 10).find("Groups 1 and 2 share heat record files"), std::string::npos)
        << test::RowText(f.t.SeenAt(0), 10);
    EXPECT_EQ(FieldTrimRight(f.d.data.GroupName(1)), first);
    EXPECT_EQ(FieldTrimRight(f.d.data.GroupName(2)), second);
    const ScreenModel& review = f.t.SeenAt(3);
    EXPECT_EQ(test::RowText(review, 6, 4, 37), "ERROR [" + FieldText(MakeField(first)) + ": 2 entrants] ERROR");
    EXPECT_EQ(test::RowText(review, 6, 44, 77), "ERROR [" + FieldText(MakeField(second)) + ": 2 entrants] ERROR");
    EXPECT_EQ(test::RowText(review, 9, 27, 64), "Groups 1 and 2 share heat record files");
    EXPECT_EQ(f.d.data.RaceMode, 0);
    EXPECT_FALSE(FileExists(f.d.data.DataDir + "/" + HeatRecordName(MakeField(second), 9)));
  }
}

// A new database in a directory that cannot be written: the operator learns at once
// that nothing typed in will be saved. A writable one gets no warning.
TEST(Startup, ANewDatabaseInAReadOnlyDirectoryIsWarnedAbout) {
  for (const bool readOnly : {true, false}) {
    SCOPED_TRACE(readOnly ? "read-only" : "writable");
    Fixture f;
    f.d.data.DataDir = f.dir / "RO";
    test::OrdinaryUser::OpenUp(f.dir.path());
    ASSERT_EQ(::mkdir(f.d.data.DataDir.c_str(), readOnly ? 0555 : 0777), 0);
    ::chmod(f.d.data.DataDir.c_str(), readOnly ? 0555 : 0777);
    const test::OrdinaryUser user;  // root could write there anyway
    if (readOnly) f.t.keys.Type(key::Enter);
    f.t.keys.Type({key::Enter, key::Esc, key::Enter});
    EXPECT_EQ(RunProgram(f.d, {}), ProgramEnd::Exit);
    EXPECT_EQ(f.t.keys.Left(), 0u);
    EXPECT_NE(test::RowText(f.t.SeenAt(0), 10).find("New name database created under "), std::string::npos);
    const std::string next = test::RowText(f.t.SeenAt(1), 10);
    EXPECT_EQ(next.find("is read-only: nothing can be saved there.") != std::string::npos, readOnly) << next;
  }
}

// A data directory that is a link to nothing is told as that, not as a file in its way.
TEST(Startup, ADanglingLinkForTheDataDirectoryIsToldAsSuch) {
  Fixture f;
  f.d.data.DataDir = f.dir / "D";
  ASSERT_EQ(::symlink((f.dir / "gone").c_str(), f.d.data.DataDir.c_str()), 0);
  std::string message;
  EXPECT_EQ(RunProgram(f.d, {}, &message), ProgramEnd::NoDirectory);
  EXPECT_EQ(message, "The data directory " + f.d.data.DataDir + " is a link to something that does not exist.");
  EXPECT_FALSE(FileExists(f.dir / "gone"));
}

TEST(Startup, InvalidPathCreatesNothing) {
  Fixture f;
  f.d.data.DataDir = f.dir / "my races";
  ::unlink(f.d.configPath.c_str());
  EXPECT_EQ(RunProgram(f.d, {}), ProgramEnd::InvalidPath);
  EXPECT_FALSE(IsDirectory(f.dir / "my races"));
  EXPECT_FALSE(FileExists(f.d.configPath));
  EXPECT_EQ(test::RowText(f.t.kit, 1, 1, 12), "Invalid Path");
  EXPECT_EQ(f.t.keys.reads, 0);
}

}  // namespace
}  // namespace slop

// Closing the terminal window while names are being typed: the tmux session is killed
// with the editor open and a name typed but not saved. Its shell and the kernel each
// send SIGHUP, and the terminal then reads end-of-file; the lists must be on the disk
// every time, whole.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "entrants/namefile.h"
#include "support/fakes.h"
#include "tmuxharness.h"

namespace slop {
namespace {

// The program the pane's shell started (its only child).
pid_t ProgramPid(vt::TmuxSession& t) {
  std::string shell = t.Format("#{pane_pid}");
  while (!shell.empty() && shell.back() == '\n') shell.pop_back();
  std::ifstream in("/proc/" + shell + "/task/" + shell + "/children");
  pid_t pid = 0;
  in >> pid;
  return pid;
}

// Gone, or a zombie nobody reaps yet: either way it runs no more.
bool Ended(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  if (!in) return true;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto paren = text.rfind(')');
  return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'Z';
}

TEST(HangUpInTmux, ClosingTheSessionKeepsTheTypedName) {
  constexpr int kTries = 10;
  for (int attempt = 1; attempt <= kTries; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    test::TempDir dir;
    test::WriteFile(dir / "slopster.cfg", " 100 \r\n");
    test::WriteFile(dir / "empty.trk", "");
    vt::PtyOptions options;
    options.cwd = dir.path();
    vt::TmuxSession t({SLOPSTER_BINARY, "--track=script:empty.trk", "--sound=off", "--seed=1", "DERBY"}, options);
    if (!t.Available()) GTEST_SKIP() << t.Error();
    ASSERT_TRUE(t.WaitForText("New name database created")) << t.Dump();
    // The program drops keys typed ahead of a dialog: each waits for a settled screen.
    t.WaitStable();
    t.SendKeys({"Enter"});
    ASSERT_TRUE(t.WaitForText("What would you like to do?")) << t.Dump();
    t.WaitStable();
    t.SendKeys({"Enter"});
    ASSERT_TRUE(t.WaitForText("Enter a unique name for this group")) << t.Dump();
    for (const char* key : {"C", "U", "B", "S", "Enter"}) {
      t.WaitStable();
      t.SendKeys({key});
    }
    ASSERT_TRUE(t.WaitForText("Press Esc when finished.")) << t.Dump();
    for (const char* key : {"Z", "E", "D"}) {
      t.WaitStable();
      t.SendKeys({key});
    }
    ASSERT_TRUE(t.WaitForText("ZED")) << t.Dump();
    const pid_t program = ProgramPid(t);
    ASSERT_GT(program, 0);

    t.KillSession();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Ended(program) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(Ended(program)) << "the program still runs after the hang-up";

    test::TestKit quiet;
    DerbyData back;
    back.DataDir = dir / "DERBY";
    ASSERT_TRUE(LoadNameList(quiet.kit, back));
    EXPECT_EQ(FieldTrimRight(back.GroupName(1)), "CUBS");
    EXPECT_EQ(FullName(back, 1, 1), "ZED");
    for (const auto& e : std::filesystem::directory_iterator(back.DataDir))
      EXPECT_EQ(e.path().filename().string().find("~slopster~"), std::string::npos) << e.path();
  }
}

}  // namespace
}  // namespace slop
